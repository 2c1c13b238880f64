// A host built against the installed package: the library and the framework headers it brings.
// Run with no search-path variable set, so that the built-in shaders must find the installed GLSL
// files by themselves.

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/TypedData.h"

#include "VorcelImage/OpenImageIOAlgo.h"

#include "OpenImageIO/imageio.h"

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

	// The Lambert source includes the library's GLSL files.
	try
	{
		VorcelGL::ShaderPtr shader = VorcelGL::ShaderLoader::defaultShaderLoader()->create( "", "", VorcelGL::Shader::lambertFragmentSource() );
		if( !shader->program() )
		{
			std::cerr << "packagehost: no Lambert program" << std::endl;
			return 1;
		}
	}
	catch( const std::exception &e )
	{
		std::cerr << "packagehost: the Lambert shader failed: " << e.what() << std::endl;
		return 1;
	}

	// OpenImageIO's types in the framework's interface come with the package's targets.
	if( VorcelImage::OpenImageIOAlgo::colorSpace( "openexr", OIIO::ImageSpec( 1, 1, 4, OIIO::TypeDesc::FLOAT ) ) != "linear" )
	{
		std::cerr << "packagehost: unexpected colour space" << std::endl;
		return 1;
	}

	std::cout << "package host ok" << std::endl;
	return 0;
}
