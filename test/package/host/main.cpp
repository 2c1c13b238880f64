// A host built against the installed package: the library and the framework headers it brings.

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/TypedData.h"

#include <iostream>

int main()
{
	VorcelGL::init( false );
	if( VorcelGL::glslVersion() == 0 )
	{
		std::cerr << "packagehost: no GL context" << std::endl;
		return 1;
	}

	Vorcel::FloatVectorDataPtr data = new Vorcel::FloatVectorData( std::vector<float>( 3, 1.0f ) );
	auto buffer = Vorcel::runTimeCast<VorcelGL::Buffer>( VorcelGL::CachedConverter::defaultCachedConverter()->convert( data.get() ) );
	if( !buffer || buffer->size() != 12 )
	{
		std::cerr << "packagehost: conversion failed" << std::endl;
		return 1;
	}

	std::cout << "package host ok" << std::endl;
	return 0;
}
