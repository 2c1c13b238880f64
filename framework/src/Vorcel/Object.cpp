/*
 * Base behaviour for objects: equality and hashing here cover just the type id, and derived
 * classes add their contents on top.
 */
#include "Vorcel/Object.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Object )

Object::Object()
{
}

Object::~Object()
{
}

MurmurHash Object::hash() const
{
	MurmurHash h;
	hash( h );
	return h;
}

void Object::hash( MurmurHash &h ) const
{
	h.append( int( typeId() ) );
}

size_t Object::memoryUsage() const
{
	return sizeof( Object );
}

bool Object::isEqualTo( const Object *other ) const
{
	return other && other->typeId() == typeId();
}
