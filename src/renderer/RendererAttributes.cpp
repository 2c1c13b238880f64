/*
 * Turns named attribute values into state components for the current world and reads them back.
 * One table maps each name to a setter and a getter: the setter checks the data's type, makes a
 * component and adds it to the implementation, and the getter takes the component value in effect
 * and wraps it in new data. Where two attributes share one component, the setter starts from the
 * current value and replaces only its own part. Names starting with "user:" go to the
 * implementation as copied data. Attribute calls are refused outside a world.
 */
#include "VorcelGL/Renderer.h"

#include "RendererMemberData.h"
#include "RendererImplementation.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TextPrimitive.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <map>
#include <string>
#include <vector>

using namespace VorcelGL;

namespace
{

typedef Renderer::MemberData MemberData;

// The name is passed along for messages, and also because one function can serve two rows and tell
// them apart by it, as the blend factor and alpha test functions do.
typedef void (*AttributeSetter)( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data );
typedef Vorcel::ConstDataPtr (*AttributeGetter)( const std::string &name, const MemberData *data );

const char *g_setContext = "Renderer::setAttribute";
const char *g_getContext = "Renderer::getAttribute";

// The one place where setters reach the implementation. A new component is added each time rather
// than an existing one changed, so a value set in an inner block leaves the component of the outer
// block untouched.
void addComponent( MemberData *data, StateComponentPtr component )
{
	data->implementation->addState( component );
}

// Typed components
// ================

template<class T>
void typedAttributeSetter( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data )
{
	// The accepted data type follows from the component's ValueType: a component holding a float
	// takes TypedData<float>, so integer data is not converted but reported, and the state stays
	// as it was.
	typedef Vorcel::TypedData<typename T::ValueType> DataType;
	const DataType *typedValue = Vorcel::runTimeCast<const DataType>( value.get() );
	if( !typedValue )
	{
		Vorcel::msg(
			Vorcel::Msg::Warning, g_setContext,
			boost::format( "Expected data of type \"%s\" for attribute \"%s\"." ) % DataType::staticTypeName() % name
		);
		return;
	}
	addComponent( data, new T( typedValue->readable() ) );
}

template<class T>
Vorcel::ConstDataPtr typedAttributeGetter( const std::string &name, const MemberData *data )
{
	// Wraps the value in the same data type the setter accepts, so a result can be passed straight
	// back to setAttribute.
	return new Vorcel::TypedData<typename T::ValueType>( data->currentValue<T>() );
}

// Value tables of the enumerated attributes
// =========================================

struct EnumText
{
	const char *text;
	// A plain int, so that GL constants and the C++ enums of several components can share one
	// table type and one pair of lookup functions.
	int value;
};

typedef std::vector<EnumText> EnumTable;

// Serves both the source and the destination factor. The table is built on the first call and then
// shared, so returning a reference to it is fine.
const EnumTable &blendFactorTable()
{
	static const EnumTable table = {
		{ "zero", GL_ZERO },
		{ "one", GL_ONE },
		{ "srcColor", GL_SRC_COLOR },
		{ "oneMinusSrcColor", GL_ONE_MINUS_SRC_COLOR },
		{ "srcAlpha", GL_SRC_ALPHA },
		{ "oneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA },
		{ "dstAlpha", GL_DST_ALPHA },
		{ "oneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA },
		{ "dstColor", GL_DST_COLOR },
		{ "oneMinusDstColor", GL_ONE_MINUS_DST_COLOR },
		{ "constantColor", GL_CONSTANT_COLOR },
		{ "oneMinusConstantColor", GL_ONE_MINUS_CONSTANT_COLOR },
		{ "constantAlpha", GL_CONSTANT_ALPHA },
		{ "oneMinusConstantAlpha", GL_ONE_MINUS_CONSTANT_ALPHA },
	};
	return table;
}

const EnumTable &alphaFuncTable()
{
	static const EnumTable table = {
		{ "never", GL_NEVER },
		{ "less", GL_LESS },
		{ "equal", GL_EQUAL },
		{ "lequal", GL_LEQUAL },
		{ "greater", GL_GREATER },
		{ "notequal", GL_NOTEQUAL },
		{ "gequal", GL_GEQUAL },
		{ "always", GL_ALWAYS },
	};
	return table;
}

// The components whose whole value is one entry of a table.
template<class T>
const EnumTable &enumTable();

// The general enumTable is declared without a body, so using enumerated<T> in the attribute table
// for a component that lacks a specialisation like this one fails to build rather than failing at
// run time.
template<>
const EnumTable &enumTable<BlendEquationStateComponent>()
{
	static const EnumTable table = {
		{ "add", GL_FUNC_ADD },
		{ "subtract", GL_FUNC_SUBTRACT },
		{ "reverseSubtract", GL_FUNC_REVERSE_SUBTRACT },
		{ "min", GL_MIN },
		{ "max", GL_MAX },
	};
	return table;
}

template<>
const EnumTable &enumTable<PointsPrimitive::UseGLPoints>()
{
	static const EnumTable table = {
		{ "forGLPoints", ForGLPoints },
		{ "forParticlesAndDisks", ForParticlesAndDisks },
		{ "forAll", ForAll },
	};
	return table;
}

template<>
const EnumTable &enumTable<TextPrimitive::Type>()
{
	static const EnumTable table = {
		{ "mesh", TextPrimitive::Mesh },
		{ "sprite", TextPrimitive::Sprite },
	};
	return table;
}

template<>
const EnumTable &enumTable<CullingSpaceStateComponent>()
{
	static const EnumTable table = {
		{ "object", ObjectSpace },
		{ "world", WorldSpace },
	};
	return table;
}

/// The value of a text, reporting a text that is not in the table.
bool valueFromText( const EnumTable &table, const std::string &text, const std::string &attributeName, int &value )
{
	// The match is exact and case-sensitive: "add" is found in the blend equation table and "Add"
	// is not. On failure the value is left unwritten, so callers must check the result before
	// using it.
	for( const auto &entry : table )
	{
		if( text == entry.text )
		{
			value = entry.value;
			return true;
		}
	}
	Vorcel::msg(
		Vorcel::Msg::Error, g_setContext,
		boost::format( "Unsupported value \"%s\" for attribute \"%s\"." ) % text % attributeName
	);
	return false;
}

/// The text of a value, or "invalid" after reporting a value that is not in the table.
Vorcel::ConstDataPtr textFromValue( const EnumTable &table, int value, const std::string &attributeName )
{
	for( const auto &entry : table )
	{
		if( value == entry.value )
		{
			return new Vorcel::StringData( entry.text );
		}
	}
	Vorcel::msg( Vorcel::Msg::Warning, g_getContext, boost::format( "Invalid state for \"%s\"." ) % attributeName );
	// The text "invalid" is in none of the tables, so passing it back to a setter is reported as
	// an unsupported value and changes no state.
	return new Vorcel::StringData( "invalid" );
}

/// The text of a string value, or null after the type warning.
const std::string *stringValue( const Vorcel::ConstDataPtr &value, const std::string &name )
{
	const Vorcel::StringData *stringData = castWithWarning<Vorcel::StringData>( value.get(), name, g_setContext );
	// The pointer leads into the data that value holds, so it is good only while the caller keeps
	// that data alive. The setters do so by holding their own ConstDataPtr until they return.
	return stringData ? &stringData->readable() : nullptr;
}

template<class T>
void enumAttributeSetter( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data )
{
	const std::string *text = stringValue( value, name );
	int mapped = 0;
	// The null test has to come first, since the text is dereferenced for the lookup. For the
	// blend equation, "subtract" gives GL_FUNC_SUBTRACT, which the cast below turns into the
	// component's ValueType; a wrong type or an unknown text adds nothing.
	if( text && valueFromText( enumTable<T>(), *text, name, mapped ) )
	{
		addComponent( data, new T( static_cast<typename T::ValueType>( mapped ) ) );
	}
}

template<class T>
Vorcel::ConstDataPtr enumAttributeGetter( const std::string &name, const MemberData *data )
{
	return textFromValue( enumTable<T>(), static_cast<int>( data->currentValue<T>() ), name );
}

// Components of which each of two attributes sets one half
// =========================================================

bool isSourceFactor( const std::string &name )
{
	// Every other name counts as the destination factor, so a further row using these functions
	// would read and write dst unless this test were extended.
	return name == "gl:blend:srcFactor";
}

void blendFactorSetter( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data )
{
	const std::string *text = stringValue( value, name );
	int factor = 0;
	if( !text || !valueFromText( blendFactorTable(), *text, name, factor ) )
	{
		return;
	}
	// Taken by value, so that changing one half does not touch the component now in effect. With
	// source "one" and destination "zero", setting "gl:blend:dstFactor" to "one" adds a component
	// with both at "one"; without this read the source would be lost.
	BlendFactors factors = data->currentValue<BlendFuncStateComponent>();
	( isSourceFactor( name ) ? factors.src : factors.dst ) = factor;
	addComponent( data, new BlendFuncStateComponent( factors ) );
}

Vorcel::ConstDataPtr blendFactorGetter( const std::string &name, const MemberData *data )
{
	const BlendFactors &factors = data->currentValue<BlendFuncStateComponent>();
	return textFromValue( blendFactorTable(), isSourceFactor( name ) ? factors.src : factors.dst, name );
}

bool isAlphaTestMode( const std::string &name )
{
	// As with the blend factors, a name other than this one is taken to mean the second half, here
	// the reference value.
	return name == "gl:alphaTest:mode";
}

void alphaFuncSetter( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data )
{
	// Starts from the pair in effect so that mode and value can be set in either order: "greater"
	// and then 0.5, or 0.5 and then "greater", both end as the same pair. The two halves need
	// different data, a string for the mode and a float for the value.
	AlphaFunc alphaFunc = data->currentValue<AlphaFuncStateComponent>();
	if( isAlphaTestMode( name ) )
	{
		const std::string *text = stringValue( value, name );
		int mode = 0;
		if( !text || !valueFromText( alphaFuncTable(), *text, name, mode ) )
		{
			return;
		}
		alphaFunc.mode = mode;
	}
	else
	{
		const Vorcel::FloatData *floatData = castWithWarning<Vorcel::FloatData>( value.get(), name, g_setContext );
		if( !floatData )
		{
			return;
		}
		alphaFunc.value = floatData->readable();
	}
	addComponent( data, new AlphaFuncStateComponent( alphaFunc ) );
}

Vorcel::ConstDataPtr alphaFuncGetter( const std::string &name, const MemberData *data )
{
	const AlphaFunc &alphaFunc = data->currentValue<AlphaFuncStateComponent>();
	if( isAlphaTestMode( name ) )
	{
		return textFromValue( alphaFuncTable(), alphaFunc.mode, name );
	}
	return new Vorcel::FloatData( alphaFunc.value );
}

// Colour shortcuts and the name
// =============================

void colorAttributeSetter( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data )
{
	const Vorcel::Color3fData *colorData = castWithWarning<Vorcel::Color3fData>( value.get(), name, g_setContext );
	if( !colorData )
	{
		return;
	}
	const Imath::Color3f &c = colorData->readable();
	// The component holds all four channels while "color" carries three, so alpha is taken over
	// from the current colour. With (1, 1, 1, 0.5) in effect, setting (1, 0, 0) gives (1, 0, 0,
	// 0.5).
	const Imath::Color4f &current = data->currentValue<Color>();
	addComponent( data, new Color( Imath::Color4f( c[0], c[1], c[2], current.a ) ) );
}

Vorcel::ConstDataPtr colorAttributeGetter( const std::string &name, const MemberData *data )
{
	const Imath::Color4f &c = data->currentValue<Color>();
	// Alpha is left out here; it is read through "opacity", or together with the colour through
	// "gl:color".
	return new Vorcel::Color3fData( Imath::Color3f( c.r, c.g, c.b ) );
}

void opacityAttributeSetter( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data )
{
	const Vorcel::Color3fData *opacityData = castWithWarning<Vorcel::Color3fData>( value.get(), name, g_setContext );
	if( !opacityData )
	{
		return;
	}
	const Imath::Color3f &o = opacityData->readable();
	const Imath::Color4f &current = data->currentValue<Color>();
	// Opacity arrives per channel but there is only one alpha, so the mean is used: (0.2, 0.4,
	// 0.6) gives 0.4. Red, green and blue stay as they are, so "color" and "opacity" can be set in
	// either order.
	addComponent( data, new Color( Imath::Color4f( current.r, current.g, current.b, ( o[0] + o[1] + o[2] ) / 3.0f ) ) );
}

Vorcel::ConstDataPtr opacityAttributeGetter( const std::string &name, const MemberData *data )
{
	// The one alpha is repeated in each channel, so an opacity set as (0.2, 0.4, 0.6) reads back
	// as (0.4, 0.4, 0.4).
	const float a = data->currentValue<Color>().a;
	return new Vorcel::Color3fData( Imath::Color3f( a, a, a ) );
}

void nameSetter( const std::string &name, Vorcel::ConstDataPtr value, MemberData *data )
{
	if( const std::string *text = stringValue( value, name ) )
	{
		// The name is a state component like the others, so it belongs to the current attribute
		// block and the end of that block brings back the enclosing name.
		addComponent( data, new NameStateComponent( *text ) );
	}
}

Vorcel::ConstDataPtr nameGetter( const std::string &name, const MemberData *data )
{
	return new Vorcel::StringData( data->currentComponent<NameStateComponent>()->name() );
}

// The table
// =========

struct Attribute
{
	const char *name;
	AttributeSetter setter;
	AttributeGetter getter;
};

// Fills both functions from one component type, so a row cannot set one component and read
// another. Two rows may use the same type, as "automaticInstancing" and "gl:automaticInstancing"
// do, and either name then reads what the other set.
template<class T>
constexpr Attribute typed( const char *name )
{
	return { name, &typedAttributeSetter<T>, &typedAttributeGetter<T> };
}

// For components whose data is text rather than their own ValueType. The component type also
// selects the table of accepted texts, through enumTable<T>.
template<class T>
constexpr Attribute enumerated( const char *name )
{
	return { name, &enumAttributeSetter<T>, &enumAttributeGetter<T> };
}

// Every attribute the renderer understands, one row each.
const Attribute g_attributes[] = {
	typed<Primitive::DrawWireframe>( "gl:primitive:wireframe" ),
	typed<Primitive::WireframeWidth>( "gl:primitive:wireframeWidth" ),
	typed<Primitive::DrawBound>( "gl:primitive:bound" ),
	typed<Primitive::DrawSolid>( "gl:primitive:solid" ),
	typed<Primitive::DrawOutline>( "gl:primitive:outline" ),
	typed<Primitive::OutlineWidth>( "gl:primitive:outlineWidth" ),
	typed<Primitive::DrawPoints>( "gl:primitive:points" ),
	typed<Primitive::PointWidth>( "gl:primitive:pointWidth" ),
	typed<Primitive::TransparencySort>( "gl:primitive:sortForTransparency" ),
	typed<WireframeColorStateComponent>( "gl:primitive:wireframeColor" ),
	typed<BoundColorStateComponent>( "gl:primitive:boundColor" ),
	typed<OutlineColorStateComponent>( "gl:primitive:outlineColor" ),
	typed<PointColorStateComponent>( "gl:primitive:pointColor" ),
	typed<Primitive::Selectable>( "gl:primitive:selectable" ),
	typed<Color>( "gl:color" ),
	{ "color", &colorAttributeSetter, &colorAttributeGetter },
	{ "opacity", &opacityAttributeSetter, &opacityAttributeGetter },
	typed<BlendColorStateComponent>( "gl:blend:color" ),
	{ "gl:blend:srcFactor", &blendFactorSetter, &blendFactorGetter },
	{ "gl:blend:dstFactor", &blendFactorSetter, &blendFactorGetter },
	enumerated<BlendEquationStateComponent>( "gl:blend:equation" ),
	typed<TransparentShadingStateComponent>( "gl:shade:transparent" ),
	enumerated<PointsPrimitive::UseGLPoints>( "gl:pointsPrimitive:useGLPoints" ),
	typed<PointsPrimitive::GLPointWidth>( "gl:pointsPrimitive:glPointWidth" ),
	{ "name", &nameSetter, &nameGetter },
	typed<DoubleSidedStateComponent>( "doubleSided" ),
	typed<RightHandedOrientationStateComponent>( "rightHandedOrientation" ),
	typed<CurvesPrimitive::UseGLLines>( "gl:curvesPrimitive:useGLLines" ),
	typed<CurvesPrimitive::GLLineWidth>( "gl:curvesPrimitive:glLineWidth" ),
	typed<CurvesPrimitive::IgnoreBasis>( "gl:curvesPrimitive:ignoreBasis" ),
	typed<PointSmoothingStateComponent>( "gl:smoothing:points" ),
	typed<LineSmoothingStateComponent>( "gl:smoothing:lines" ),
	typed<PolygonSmoothingStateComponent>( "gl:smoothing:polygons" ),
	enumerated<TextPrimitive::Type>( "gl:textPrimitive:type" ),
	enumerated<CullingSpaceStateComponent>( "gl:cullingSpace" ),
	typed<CullingBoxStateComponent>( "gl:cullingBox" ),
	typed<ProceduralThreadingStateComponent>( "gl:procedural:reentrant" ),
	typed<CameraVisibilityStateComponent>( "gl:visibility:camera" ),
	typed<DepthTestStateComponent>( "gl:depthTest" ),
	typed<DepthMaskStateComponent>( "gl:depthMask" ),
	typed<AlphaTestStateComponent>( "gl:alphaTest" ),
	{ "gl:alphaTest:mode", &alphaFuncSetter, &alphaFuncGetter },
	{ "gl:alphaTest:value", &alphaFuncSetter, &alphaFuncGetter },
	typed<AutomaticInstancingStateComponent>( "automaticInstancing" ),
	typed<AutomaticInstancingStateComponent>( "gl:automaticInstancing" ),
};

} // namespace

void Renderer::setAttribute( const std::string &name, Vorcel::ConstDataPtr value )
{
	MemberData *data = m_data.get();
	// Has to come before any setter or getter runs, since those use the implementation without
	// testing it, and there is none before the first worldBegin.
	if( data->refuseOutsideWorld( "setAttribute", MemberData::OperationName ) )
	{
		return;
	}

	// Known names are tried first, then the "user:" prefix. Of the rest, only names that
	// isPlainName accepts are reported, and the others are ignored silently.
	const auto &setters = columnByName<g_attributes, &Attribute::setter>();
	const auto it = setters.find( name );
	if( it != setters.end() )
	{
		it->second( name, value, data );
	}
	else if( startsWith( name, "user:" ) )
	{
		// A null value has nothing to copy; storing null would make the attribute read as unset
		// while hiding the value of an enclosing block.
		if( !value )
		{
			Vorcel::msg( Vorcel::Msg::Warning, g_setContext, boost::format( "No value given for attribute \"%s\"." ) % name );
			return;
		}
		// The copy cuts the attribute off from the host's data, which may change later. The cast
		// is needed because copy() returns a pointer to a more general type.
		data->implementation->addUserAttribute( Vorcel::InternedString( name ), boost::static_pointer_cast<Vorcel::Data>( value->copy() ) );
	}
	else if( isPlainName( name ) )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_setContext, boost::format( "Unsupported attribute \"%s\"." ) % name );
	}
}

Vorcel::ConstDataPtr Renderer::getAttribute( const std::string &name ) const
{
	const MemberData *data = m_data.get();
	// A null result has several meanings: a call outside a world or an unsupported plain name,
	// both with a Warning, or a name that is passed over silently.
	if( data->refuseOutsideWorld( "getAttribute", MemberData::OperationName ) )
	{
		return nullptr;
	}

	const auto &getters = columnByName<g_attributes, &Attribute::getter>();
	const auto it = getters.find( name );
	if( it != getters.end() )
	{
		return it->second( name, data );
	}
	if( startsWith( name, "user:" ) )
	{
		return data->implementation->getUserAttribute( Vorcel::InternedString( name ) );
	}
	if( isPlainName( name ) )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_getContext, boost::format( "Unsupported attribute \"%s\"." ) % name );
	}
	return nullptr;
}

void Renderer::attributeBegin()
{
	// worldEnd leaves the old implementation in place, so without this check a block could be
	// opened on a world that is already over.
	if( m_data->refuseOutsideWorld( "attributeBegin", MemberData::OperationName ) )
	{
		return;
	}
	m_data->implementation->attributeBegin();
}

void Renderer::attributeEnd()
{
	// Only the world is checked here; whether a matching attributeBegin came before is left to the
	// implementation.
	if( m_data->refuseOutsideWorld( "attributeEnd", MemberData::OperationName ) )
	{
		return;
	}
	// Orientation flips are components of the block's state, so ending the block restores them too.
	m_data->implementation->attributeEnd();
}
