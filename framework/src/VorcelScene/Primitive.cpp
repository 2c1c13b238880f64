/*
 * Implements what a primitive does with its map of named variables: checking, bounding, hashing,
 * comparing, measuring, copying and looking up. Validity rests on variableSize(), the count an
 * interpolation needs, and on Detail::variableProblem(), whose empty answer means a fit. Hashing,
 * equality, memory use and copying each treat a variable's data and indices, so a new kind of
 * content has to reach all four.
 */
#include "VorcelScene/Primitive.h"

#include "VectorDataAlgo.h"

using namespace Vorcel;

namespace VorcelScene
{

VORCEL_DEFINE_RUNTIMETYPED( Primitive )

Primitive::Primitive()
{
}

Primitive::~Primitive()
{
}

bool Primitive::isPrimitiveVariableValid( const PrimitiveVariable &variable ) const
{
	// Has to come first, because variableProblem() requires data.
	if( !variable.data )
	{
		return false;
	}
	return Detail::variableProblem( "", variable, variableSize( variable.interpolation ) ).empty();
}

bool Primitive::arePrimitiveVariablesValid() const
{
	for( const auto &v : variables )
	{
		if( !isPrimitiveVariableValid( v.second ) )
		{
			return false;
		}
	}
	return true;
}

// The box stays empty when "P" is missing or is not V3fVectorData.
Imath::Box3f Primitive::bound() const
{
	Imath::Box3f result;
	const auto it = variables.find( "P" );
	if( it == variables.end() )
	{
		return result;
	}
	// The values themselves: with indices every value in use is among them.
	if( const V3fVectorData *p = runTimeCast<const V3fVectorData>( it->second.data.get() ) )
	{
		for( const auto &point : p->readable() )
		{
			result.extendBy( point );
		}
	}
	return result;
}

void Primitive::hash( MurmurHash &h ) const
{
	HashBuffer buffer( h );
	appendTypeAndVariables( typeId(), variables, buffer );
}

void Primitive::appendTypeAndVariables( TypeId type, const PrimitiveVariableMap &variables, HashBuffer &buffer )
{
	// As `Object::hash()` begins.
	buffer.append( int( type ) );
	buffer.append( uint64_t( variables.size() ) );
	for( const auto &v : variables )
	{
		buffer.append( v.first );
		buffer.append( int( v.second.interpolation ) );
		// Presence flags keep the stream unambiguous: indices without data give false, true,
		// indices, while data without indices gives true, data, false.
		buffer.append( bool( v.second.data ) );
		if( v.second.data )
		{
			v.second.data->appendTo( buffer );
		}
		buffer.append( bool( v.second.indices ) );
		if( v.second.indices )
		{
			v.second.indices->appendTo( buffer );
		}
	}
}

bool Primitive::isEqualTo( const Object *other ) const
{
	// The cast relies on the base comparison having succeeded first.
	return Object::isEqualTo( other ) && static_cast<const Primitive *>( other )->variables == variables;
}

size_t Primitive::memoryUsage() const
{
	size_t result = Object::memoryUsage() + sizeof( variables );
	for( const auto &v : variables )
	{
		// A map node: the key, the variable and the tree's links.
		result += sizeof( v ) + 4 * sizeof( void * ) + v.first.capacity();
		// Data held by two variables is counted twice.
		if( v.second.data )
		{
			result += v.second.data->memoryUsage();
		}
		if( v.second.indices )
		{
			result += v.second.indices->memoryUsage();
		}
	}
	return result;
}

void Primitive::copyVariablesFrom( const Primitive *other )
{
	// Clearing comes first, so `other` must be a different primitive.
	variables.clear();
	for( const auto &v : other->variables )
	{
		variables.emplace( v.first, PrimitiveVariable( v.second, /* deepCopy = */ true ) );
	}
}

const PrimitiveVariable *Primitive::findVariable( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation ) const
{
	const auto it = variables.find( name );
	if( it == variables.end() )
	{
		return nullptr;
	}
	// Invalid acts as a wildcard that accepts whatever interpolation is stored.
	if( requiredInterpolation != PrimitiveVariable::Invalid && it->second.interpolation != requiredInterpolation )
	{
		return nullptr;
	}
	// Points into the map, so it dangles once the entry is erased.
	return &it->second;
}

} // namespace VorcelScene
