/*
 * Turns a compound object of named attributes into a GL state. A table maps each known name to a
 * function that checks the value's type and builds one state component from it; the conversion
 * walks the members, looks up each name and adds the component it gets back. A name outside the
 * table is passed over silently, but a known name with an unusable value throws and ends the whole
 * conversion.
 */
#include "VorcelGL/ToGLStateConverter.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/TextureLoader.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/Shader.h"
#include "VorcelScene/ShaderNetwork.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <map>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLStateConverter )

ToGLConverter::ConverterDescription<ToGLStateConverter> ToGLStateConverter::g_description;

namespace
{

// Functions of this type return a new component or throw; those in the table never return null, so
// the caller adds the result without a test.
typedef StateComponentPtr (*AttributeToStateFn)( const Vorcel::Object *value );
typedef std::map<Vorcel::InternedString, AttributeToStateFn> AttributeToStateMap;

// Serves the components that wrap one plain value. The data type it accepts follows from the
// component's own ValueType, so a new component of this kind needs just a table row. Number types
// are not converted: integer data for a component whose ValueType is float throws.
template<typename Component>
StateComponentPtr attributeToTypedState( const Vorcel::Object *value )
{
	typedef Vorcel::TypedData<typename Component::ValueType> DataType;
	const DataType *data = Vorcel::runTimeCast<const DataType>( value );
	if( !data )
	{
		throw Vorcel::Exception( boost::str( boost::format( "Expected data of type \"%s\"" ) % DataType::staticTypeName() ) );
	}
	return new Component( data->readable() );
}

// The value arrives as a string but the component takes an enum, so the template above cannot
// serve. The comparison is exact: "forall" or an empty string throws instead of falling back to a
// default.
StateComponentPtr attributeToUseGLPointsState( const Vorcel::Object *value )
{
	const Vorcel::StringData *data = Vorcel::runTimeCast<const Vorcel::StringData>( value );
	if( !data )
	{
		throw Vorcel::Exception( "Expected data of type StringData" );
	}

	const std::string &s = data->readable();
	GLPointsUsage usage;
	if( s == "forGLPoints" )
	{
		usage = ForGLPoints;
	}
	else if( s == "forParticlesAndDisks" )
	{
		usage = ForParticlesAndDisks;
	}
	else if( s == "forAll" )
	{
		usage = ForAll;
	}
	else
	{
		throw Vorcel::Exception( boost::str( boost::format( "Unsupported value \"%s\"." ) % s ) );
	}
	return new PointsPrimitive::UseGLPoints( usage );
}

// Gives an empty string when the lookup finds nothing, so callers cannot tell a parameter that was
// not found from one set to "".
std::string stringParameter( const Vorcel::CompoundData *parameters, const char *name )
{
	const Vorcel::StringData *s = parameters->member<Vorcel::StringData>( name, false );
	return s ? s->readable() : std::string();
}

// Accepts a single shader or a network, of which just the output shader is used. A network whose
// output shader is null ends in the same exception as a value of the wrong type.
StateComponentPtr attributeToShaderState( const Vorcel::Object *value )
{
	const VorcelScene::Shader *shader = Vorcel::runTimeCast<const VorcelScene::Shader>( value );
	if( !shader )
	{
		if( const VorcelScene::ShaderNetwork *network = Vorcel::runTimeCast<const VorcelScene::ShaderNetwork>( value ) )
		{
			shader = network->outputShader();
		}
	}
	if( !shader )
	{
		throw Vorcel::Exception( "Expected a Shader" );
	}

	const Vorcel::CompoundData *parametersData = shader->parametersData();
	std::string vertexSource = stringParameter( parametersData, "gl:vertexSource" );
	std::string geometrySource = stringParameter( parametersData, "gl:geometrySource" );
	std::string fragmentSource = stringParameter( parametersData, "gl:fragmentSource" );
	// The loader is asked by name only when no source was given inline. One inline source is
	// enough to prevent that: with just "gl:fragmentSource" set, the vertex and geometry sources
	// go on to the component as empty strings.
	if( vertexSource.empty() && geometrySource.empty() && fragmentSource.empty() )
	{
		ShaderLoader::defaultShaderLoader()->loadSource( shader->getName(), vertexSource, geometrySource, fragmentSource );
	}

	Vorcel::CompoundObjectPtr parameters = new Vorcel::CompoundObject;
	for( const auto &parameter : shader->parameters() )
	{
		// The sources reach the component as arguments of their own, so they are kept out of the
		// parameters given to the shader.
		if( parameter.first == "gl:fragmentSource" || parameter.first == "gl:geometrySource" || parameter.first == "gl:vertexSource" )
		{
			continue;
		}
		parameters->members()[parameter.first] = parameter.second;
	}

	return new ShaderStateComponent(
		ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(),
		vertexSource, geometrySource, fragmentSource, parameters
	);
}

// Built in one step on first use, so concurrent first conversions see it whole.
const AttributeToStateMap &attributeToStateMap()
{
	// Two rows have functions of their own, for the enum and the shader; the others instantiate
	// the template. Keys must match the attribute name in full, and "doubleSided" is the one key
	// without the "gl:" prefix.
	static const AttributeToStateMap g_map = {
		{ "gl:primitive:wireframe", attributeToTypedState<Primitive::DrawWireframe> },
		{ "gl:primitive:wireframeWidth", attributeToTypedState<Primitive::WireframeWidth> },
		{ "gl:primitive:bound", attributeToTypedState<Primitive::DrawBound> },
		{ "gl:primitive:solid", attributeToTypedState<Primitive::DrawSolid> },
		{ "gl:primitive:outline", attributeToTypedState<Primitive::DrawOutline> },
		{ "gl:primitive:outlineWidth", attributeToTypedState<Primitive::OutlineWidth> },
		{ "gl:primitive:points", attributeToTypedState<Primitive::DrawPoints> },
		{ "gl:primitive:pointWidth", attributeToTypedState<Primitive::PointWidth> },
		{ "gl:primitive:wireframeColor", attributeToTypedState<WireframeColorStateComponent> },
		{ "gl:primitive:boundColor", attributeToTypedState<BoundColorStateComponent> },
		{ "gl:primitive:outlineColor", attributeToTypedState<OutlineColorStateComponent> },
		{ "gl:primitive:pointColor", attributeToTypedState<PointColorStateComponent> },
		{ "gl:pointsPrimitive:useGLPoints", attributeToUseGLPointsState },
		{ "gl:pointsPrimitive:glPointWidth", attributeToTypedState<PointsPrimitive::GLPointWidth> },
		{ "doubleSided", attributeToTypedState<DoubleSidedStateComponent> },
		{ "gl:curvesPrimitive:useGLLines", attributeToTypedState<CurvesPrimitive::UseGLLines> },
		{ "gl:curvesPrimitive:glLineWidth", attributeToTypedState<CurvesPrimitive::GLLineWidth> },
		{ "gl:curvesPrimitive:ignoreBasis", attributeToTypedState<CurvesPrimitive::IgnoreBasis> },
		{ "gl:smoothing:points", attributeToTypedState<PointSmoothingStateComponent> },
		{ "gl:smoothing:lines", attributeToTypedState<LineSmoothingStateComponent> },
		{ "gl:smoothing:polygons", attributeToTypedState<PolygonSmoothingStateComponent> },
		{ "gl:surface", attributeToShaderState },
		{ "gl:depthTest", attributeToTypedState<DepthTestStateComponent> },
	};
	return g_map;
}

} // namespace

ToGLStateConverter::ToGLStateConverter( Vorcel::ConstCompoundObjectPtr toConvert )
	:	ToGLConverter( "Converts Vorcel::CompoundObject objects to VorcelGL::State objects.", Vorcel::CompoundObject::staticTypeId() )
{
	// Constness is cast away just to store the object in the parameter; doConversion receives its
	// source as const and changes nothing in it.
	srcParameter()->setValue( boost::const_pointer_cast<Vorcel::CompoundObject>( toConvert ) );
}

ToGLStateConverter::~ToGLStateConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLStateConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	// A checked cast, so a source of another type ends in an exception before any state is made.
	const Vorcel::CompoundObject *attributes = Vorcel::runTimeCast<const Vorcel::CompoundObject>( src.get() );
	if( !attributes )
	{
		throw Vorcel::Exception( "Expected a CompoundObject" );
	}

	const AttributeToStateMap &table = attributeToStateMap();
	StatePtr state = new State( false );
	for( const auto &member : attributes->members() )
	{
		auto it = table.find( member.first );
		if( it == table.end() )
		{
			// Skipping lets attributes that mean nothing here share the object with those that do.
			// A misspelt name is skipped in the same way.
			continue;
		}
		// If the function throws, the exception leaves the loop and the partly filled state is
		// released with its pointer, so callers get a state from the whole object or none.
		state->add( it->second( member.second.get() ), false );
	}
	return state;
}
