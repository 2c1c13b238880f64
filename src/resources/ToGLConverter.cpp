/*
 * Turns core objects into GL resources through converters looked up by type. Registrations go into
 * one shared multimap keyed by input type, which create() searches to build a converter for an
 * object. convert() then validates the parameters and hands the source and operands to the
 * subclass's doConversion().
 */
#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/ObjectParameter.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLConverter )

ToGLConverter::Registration::Registration( Vorcel::TypeId resultType, const CreatorFn &creator )
	:	resultType( resultType ), creator( creator )
{
}

ToGLConverter::ToGLConverter( const std::string &description, Vorcel::TypeId supportedType )
	:	Vorcel::FromCoreConverter( description, supportedType )
{
}

ToGLConverter::~ToGLConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLConverter::convert()
{
	Vorcel::ConstObjectPtr values = parameters()->getValidatedValue();
	Vorcel::ConstCompoundObjectPtr operands = Vorcel::runTimeCast<const Vorcel::CompoundObject>( values );
	Vorcel::ConstObjectPtr src = srcParameter()->getValue();
	return doConversion( src, operands );
}

ToGLConverterPtr ToGLConverter::create( Vorcel::ConstObjectPtr object, Vorcel::TypeId resultType )
{
	if( !object )
	{
		return nullptr;
	}

	const Registrations &r = registrations();
	// Starts at the object's own type and climbs through its bases, so a matching converter
	// registered for a derived type wins over one for its base.
	for( Vorcel::TypeId t = object->typeId(); t != Vorcel::InvalidTypeId; t = Vorcel::RunTimeTyped::baseTypeId( t ) )
	{
		auto range = r.equal_range( t );
		for( auto it = range.first; it != range.second; ++it )
		{
			const Vorcel::TypeId result = it->second.resultType;
			if( result == resultType || Vorcel::RunTimeTyped::inheritsFrom( result, resultType ) )
			{
				return it->second.creator( object );
			}
		}
	}
	return nullptr;
}

ToGLConverter::Registrations &ToGLConverter::registrations()
{
	// Made on first use, so static registration objects in other source files can add to it
	// whatever order they are initialised in.
	static Registrations g_registrations;
	return g_registrations;
}

void ToGLConverter::registerConverter( Vorcel::TypeId inputType, Vorcel::TypeId resultType, const CreatorFn &creator )
{
	// A multimap inserts after every entry of an equal key, so the first registered stays first.
	registrations().insert( Registrations::value_type( inputType, Registration( resultType, creator ) ) );
}
