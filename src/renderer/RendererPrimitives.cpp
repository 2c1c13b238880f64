#include "VorcelGL/Renderer.h"

#include "DrawableShaders.h"
#include "ImmediateRendererImplementation.h"
#include "RendererMemberData.h"
#include "RendererImplementation.h"

#include "../resources/CachedConverterDetail.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/DiskPrimitive.h"
#include "VorcelGL/Font.h"
#include "VorcelGL/FontLoader.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/QuadPrimitive.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/TextPrimitive.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/CurvesPrimitive.h"
#include "VorcelScene/MeshPrimitive.h"
#include "VorcelScene/PointsPrimitive.h"
#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include "Imath/ImathBoxAlgo.h"

#include "boost/format.hpp"

#include <exception>
#include <mutex>
#include <utility>

using namespace VorcelGL;

namespace
{

typedef Renderer::MemberData MemberData;

/// True when a geometry call may go on: in a world, and while an instance is recorded for the calls
/// that instances take.
bool acceptsGeometry( const MemberData *data, const char *call, bool insideInstances )
{
	return ( insideInstances && data->currentInstance ) || !data->refuseOutsideWorld( call, MemberData::OperationCall );
}

void addPrimVarsToPrimitive( PrimitivePtr primitive, const VorcelScene::PrimitiveVariableMap &primVars )
{
	for( const auto &variable : primVars )
	{
		try
		{
			primitive->addPrimitiveVariable( variable.first, variable.second );
		}
		catch( const std::exception &e )
		{
			Vorcel::msg(
				Vorcel::Msg::Error, "Renderer::addPrimitive",
				boost::format( "Failed to add primitive variable %s (%s)." ) % variable.first % e.what()
			);
		}
	}
}

const std::string &imageFragmentShader()
{
	static const std::string shaderCode = R"glsl(uniform sampler2D texture;
varying vec2 fragmentuv;

void main()
{
	gl_FragColor = texture2D( texture, fragmentuv );
}
)glsl";
	return shaderCode;
}

/// Runs one framework-primitive call, reporting what goes wrong under its context: a bad
/// description must cost the host a warning, never the rest of the world.
template<typename F>
void reportingFailures( const char *context, F &&f )
{
	try
	{
		f();
	}
	catch( const std::exception &e )
	{
		Vorcel::msg( Vorcel::Msg::Warning, context, e.what() );
	}
}

std::mutex &fontsMutex()
{
	static std::mutex mutex;
	return mutex;
}

/// The loader for text described before any world: the loaders are chosen at worldBegin, so an
/// instance recorded first picks one by the same rule.
FontLoaderPtr fontLoaderForDescription( const MemberData *data )
{
	if( data->inWorld && data->fontLoader )
	{
		return data->fontLoader;
	}
	return data->options.chooseFontLoader();
}

} // namespace

std::string VorcelGL::parameterValue( const char *name, const Vorcel::CompoundDataMap &parameters, const std::string &defaultValue )
{
	const auto it = parameters.find( name );
	if( it != parameters.end() )
	{
		if( const Vorcel::StringData *s = Vorcel::runTimeCast<const Vorcel::StringData>( it->second.get() ) )
		{
			return s->readable();
		}
	}
	return defaultValue;
}

// Culling and adding
// ==================

bool Renderer::MemberData::checkCulling( const Imath::Box3f &bound ) const
{
	const Imath::Box3f &cullingBox = currentValue<CullingBoxStateComponent>();
	if( cullingBox.isEmpty() )
	{
		return true;
	}

	const Imath::Box3f &noBound = VorcelScene::Renderer::Procedural::noBound;
	if( bound.min == noBound.min && bound.max == noBound.max )
	{
		return true;
	}

	Imath::Box3f b = bound;
	switch( currentValue<CullingSpaceStateComponent>() )
	{
		case ObjectSpace :
			break;
		case WorldSpace :
			b = Imath::transform( bound, implementation->getTransform() );
			break;
		default :
			Vorcel::msg( Vorcel::Msg::Warning, "Renderer::checkCulling", "Unnexpected culling space!" );
			return true;
	}

	// Written as "disjoint" tests so that a NaN on either side lets the bound through.
	if(
		cullingBox.min.x > b.max.x || b.min.x > cullingBox.max.x ||
		cullingBox.min.y > b.max.y || b.min.y > cullingBox.max.y ||
		cullingBox.min.z > b.max.z || b.min.z > cullingBox.max.z
	)
	{
		return false;
	}
	return true;
}

void Renderer::MemberData::addPrimitive( ConstPrimitivePtr primitive )
{
	if( currentInstance )
	{
		GroupPtr group = new Group;
		group->setTransform( transformStack.back() );
		group->addChild( boost::const_pointer_cast<Primitive>( primitive ) );
		currentInstance->addChild( group );
		return;
	}

	// Without a culling box every bound passes: the bound is not asked for, since a mesh's bound
	// is its own data, one more memory fetch for each of a world's many small meshes.
	if( currentValue<CullingBoxStateComponent>().isEmpty() || checkCulling( primitive->bound() ) )
	{
		// Handed on rather than counted once more: every count is an atomic operation.
		implementation->addPrimitive( std::move( primitive ) );
	}
}

namespace
{

/// Adds what converting a framework primitive of the type named gave, when it is a primitive.
void addConverted( MemberData *data, Vorcel::RunTimeTypedPtr converted, const char *typeName )
{
	if( !Vorcel::runTimeCast<const Primitive>( converted.get() ) )
	{
		Vorcel::msg(
			Vorcel::Msg::Error, "Renderer::addPrimitive",
			boost::format( "Conversion of \"%s\" gave no primitive." ) % typeName
		);
		return;
	}
	data->addPrimitive( boost::static_pointer_cast<const Primitive>( std::move( converted ) ) );
}

} // namespace

void Renderer::MemberData::addPrimitive( const VorcelScene::Primitive *primitive )
{
	Vorcel::RunTimeTypedPtr converted;
	if( currentValue<AutomaticInstancingStateComponent>() )
	{
		converted = cachedConverter->convert( primitive );
	}
	else if( ToGLConverterPtr converter = ToGLConverter::create( primitive, Primitive::staticTypeId() ) )
	{
		converted = converter->convert();
	}
	else
	{
		Vorcel::msg(
			Vorcel::Msg::Error, "Renderer::addPrimitive",
			boost::format( "No converter for \"%s\"." ) % primitive->typeName()
		);
		return;
	}
	addConverted( this, std::move( converted ), primitive->typeName() );
}

// Framework primitives
// ====================

void Renderer::mesh( Vorcel::ConstIntVectorDataPtr verticesPerFace, Vorcel::ConstIntVectorDataPtr vertexIds, const std::string &interpolation, const VorcelScene::PrimitiveVariableMap &primVars )
{
	MemberData *data = m_data.get();
	if( !acceptsGeometry( data, "mesh", true ) )
	{
		return;
	}

	reportingFailures( "Renderer::mesh", [&] {
		const auto p = primVars.find( "P" );
		if( p == primVars.end() )
		{
			throw Vorcel::Exception( "Trying to render a mesh without \"P\"" );
		}
		const Vorcel::V3fVectorData *points = Vorcel::runTimeCast<const Vorcel::V3fVectorData>( p->second.data.get() );
		if( !points )
		{
			throw Vorcel::Exception( "Mesh \"P\" variable has incorrect type" );
		}
		const size_t numVertices = points->readable().size();
		// The converters index the variables by the topology, so a host's inconsistent
		// description must stop here rather than read out of bounds there.
		VorcelScene::MeshPrimitive::validateDescription( verticesPerFace.get(), vertexIds.get(), numVertices, primVars );

		const auto makeMesh = [&] {
			VorcelScene::MeshPrimitivePtr mesh = new VorcelScene::MeshPrimitive;
			mesh->setTopologyUnchecked( verticesPerFace, vertexIds, numVertices, interpolation );
			mesh->variables = primVars;
			return mesh;
		};
		if( data->currentValue<AutomaticInstancingStateComponent>() )
		{
			// The mesh's hash comes from the description itself, and the mesh is built only for
			// content the cache has not converted yet: a world drawn again builds none.
			const Vorcel::MurmurHash hash = VorcelScene::MeshPrimitive::describedHash(
				verticesPerFace.get(), vertexIds.get(), numVertices, interpolation, primVars
			);
			const auto make = [&]() -> Vorcel::ConstObjectPtr { return makeMesh(); };
			RendererImplementation *implementation = data->implementation.get();
			if( data->inWorld && !data->currentInstance && implementation->typeId() == ImmediateRendererImplementation::staticTypeId() )
			{
				// A world drawn again calls in the same order: the last world's call at this place
				// tells where this content's record probably is, and this call tells the next
				// world's, while it asks for the memory of the call after it.
				Detail::CacheHint hint = data->meshPrefetcher.begin( implementation );
				Vorcel::RunTimeTypedPtr converted = Detail::convertDescribed( *data->cachedConverter, hash, make, &hint );
				data->meshPrefetcher.end( { points, points->readable().data(), hint, converted.get(), sizeof( MeshPrimitive ) } );
				addConverted( data, std::move( converted ), VorcelScene::MeshPrimitive::staticTypeName() );
			}
			else
			{
				addConverted( data, Detail::convertDescribed( *data->cachedConverter, hash, make ), VorcelScene::MeshPrimitive::staticTypeName() );
			}
		}
		else
		{
			data->addPrimitive( makeMesh().get() );
		}
	} );
}

void Renderer::points( size_t numPoints, const VorcelScene::PrimitiveVariableMap &primVars )
{
	MemberData *data = m_data.get();
	if( !acceptsGeometry( data, "points", true ) )
	{
		return;
	}

	reportingFailures( "Renderer::points", [&] {
		VorcelScene::PointsPrimitivePtr points = new VorcelScene::PointsPrimitive( numPoints );
		points->variables = primVars;
		data->addPrimitive( points.get() );
	} );
}

void Renderer::curves( const Vorcel::CubicBasisf &basis, bool periodic, Vorcel::ConstIntVectorDataPtr numVertices, const VorcelScene::PrimitiveVariableMap &primVars )
{
	MemberData *data = m_data.get();
	if( !acceptsGeometry( data, "curves", true ) )
	{
		return;
	}

	reportingFailures( "Renderer::curves", [&] {
		VorcelScene::CurvesPrimitivePtr curves = new VorcelScene::CurvesPrimitive( numVertices, basis, periodic );
		curves->variables = primVars;
		data->addPrimitive( curves.get() );
	} );
}

// GL primitives
// =============

void Renderer::disk( float radius, float z, float thetaMax, const VorcelScene::PrimitiveVariableMap &primVars )
{
	MemberData *data = m_data.get();
	if( !acceptsGeometry( data, "disk", true ) )
	{
		return;
	}

	PrimitivePtr primitive = new DiskPrimitive( radius, z, thetaMax );
	addPrimVarsToPrimitive( primitive, primVars );
	data->addPrimitive( primitive );
}

void Renderer::sphere( float radius, float zMin, float zMax, float thetaMax, const VorcelScene::PrimitiveVariableMap &primVars )
{
	MemberData *data = m_data.get();
	if( !acceptsGeometry( data, "sphere", true ) )
	{
		return;
	}

	PrimitivePtr primitive = new SpherePrimitive( radius, zMin, zMax, thetaMax );
	addPrimVarsToPrimitive( primitive, primVars );
	data->addPrimitive( primitive );
}

void Renderer::text( const std::string &font, const std::string &text, float kerning, const VorcelScene::PrimitiveVariableMap &primVars )
{
	MemberData *data = m_data.get();
	if( !acceptsGeometry( data, "text", true ) )
	{
		return;
	}

	PrimitivePtr primitive;
	{
		// A loader shares each font with every renderer that uses it, and the kerning set here is
		// the font's: it must not change between being set and being read into the text's bound
		// by another renderer's text, on whatever thread.
		std::lock_guard<std::mutex> lock( fontsMutex() );
		FontLoaderPtr loader = fontLoaderForDescription( data );
		FontPtr f = loader->load( font );
		if( !f )
		{
			Vorcel::msg( Vorcel::Msg::Warning, "Renderer::text", boost::format( "Font \"%s\" not found." ) % font );
			return;
		}
		f->coreFont()->setKerning( kerning );
		primitive = new TextPrimitive( text, f );
	}
	addPrimVarsToPrimitive( primitive, primVars );
	data->addPrimitive( primitive );
}

// Images
// ======

void Renderer::image( const Imath::Box2i &dataWindow, const Imath::Box2i &displayWindow, const VorcelScene::PrimitiveVariableMap &primVars )
{
	MemberData *data = m_data.get();
	if( data->currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::image", "Images currently not supported inside instances." );
		return;
	}
	if( !acceptsGeometry( data, "image", false ) )
	{
		return;
	}

	VorcelImage::ImagePrimitivePtr image = new VorcelImage::ImagePrimitive( dataWindow, displayWindow );

	const Imath::V2f centre(
		( displayWindow.min.x + ( displayWindow.max.x + 1 ) ) * 0.5f,
		( displayWindow.min.y + ( displayWindow.max.y + 1 ) ) * 0.5f
	);
	// Tested where it is centred, not where it is drawn: callers rely on this.
	const Imath::Box3f bound(
		Imath::V3f( displayWindow.min.x - centre.x, displayWindow.min.y - centre.y, 0.0f ),
		Imath::V3f( displayWindow.max.x + 1 - centre.x, displayWindow.max.y + 1 - centre.y, 0.0f )
	);
	if( !data->checkCulling( bound ) )
	{
		return;
	}

	for( const auto &variable : primVars )
	{
		switch( variable.second.interpolation )
		{
			case VorcelScene::PrimitiveVariable::Vertex :
			case VorcelScene::PrimitiveVariable::Varying :
			case VorcelScene::PrimitiveVariable::FaceVarying :
				image->channels[variable.first] = variable.second.data;
				break;
			default :
				break;
		}
	}

	Vorcel::CompoundObjectPtr parameters = new Vorcel::CompoundObject;
	parameters->members()["texture"] = image;

	ShaderStateComponentPtr shader = new ShaderStateComponent(
		data->shaderLoader, data->textureLoader, "", "", imageFragmentShader(), parameters
	);

	// Making the shader's set-up turns the image into a texture. On the GL thread that is done
	// here, so that an image that cannot be one is refused at the call with nothing added; what
	// procedural tasks describe is tried with the rest of the scene at the world's end, and left
	// out there.
	RendererImplementation *implementation = data->implementation.get();
	if( implementation->onHostThread() )
	{
		if( !makeShaderSetup( shader.get(), "Renderer::image" ) )
		{
			return;
		}
	}
	else
	{
		implementation->reportShaderAs( shader.get(), "Renderer::image" );
	}

	const Imath::V3f size = bound.size();
	Imath::M44f scale;
	scale.setScale( Imath::V3f( size.x, size.y, 1.0f ) );
	Imath::M44f translate;
	translate.setTranslation( Imath::V3f( centre.x, centre.y, 0.0f ) );

	// The call's own blocks end on every path, so that the host goes on where it was.
	implementation->transformBegin();
	try
	{
		implementation->concatTransform( scale * translate );
		implementation->attributeBegin();
		try
		{
			implementation->addState( shader );
			implementation->addPrimitive( new QuadPrimitive( 1.0f, 1.0f ) );
		}
		catch( ... )
		{
			implementation->attributeEnd();
			throw;
		}
		implementation->attributeEnd();
	}
	catch( ... )
	{
		implementation->transformEnd();
		throw;
	}
	implementation->transformEnd();
}

// Coordinate systems
// ==================

void Renderer::coordinateSystem( const std::string &name )
{
	MemberData *data = m_data.get();
	if( !data->options.drawCoordinateSystems || !acceptsGeometry( data, "coordinateSystem", false ) )
	{
		return;
	}

	Vorcel::IntVectorDataPtr verticesPerCurve = new Vorcel::IntVectorData( std::vector<int>( 3, 2 ) );
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData( {
		Imath::V3f( 0, 0, 0 ), Imath::V3f( 1, 0, 0 ),
		Imath::V3f( 0, 0, 0 ), Imath::V3f( 0, 1, 0 ),
		Imath::V3f( 0, 0, 0 ), Imath::V3f( 0, 0, 1 ),
	} );
	VorcelScene::PrimitiveVariableMap primVars;
	primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, p );

	attributeBegin();
	setAttribute( "name", new Vorcel::StringData( "coordinateSystem:" + name ) );
	setAttribute( "gl:curvesPrimitive:useGLLines", new Vorcel::BoolData( true ) );
	setAttribute( "gl:curvesPrimitive:glLineWidth", new Vorcel::FloatData( 2.0f ) );
	curves( Vorcel::CubicBasisf::linear(), false, verticesPerCurve, primVars );
	attributeEnd();
}

// Shaders
// =======

void Renderer::shader( const std::string &type, const std::string &name, const Vorcel::CompoundDataMap &parameters )
{
	MemberData *data = m_data.get();
	if( data->refuseOutsideWorld( "shader", MemberData::OperationCall ) )
	{
		return;
	}

	if( type != "surface" && type != "gl:surface" )
	{
		if( isOwnName( type ) )
		{
			Vorcel::msg( Vorcel::Msg::Warning, "Renderer::shader", boost::format( "Unsupported shader type \"%s\"." ) % type );
		}
		return;
	}

	static const char *vertexSourceName = "gl:vertexSource";
	static const char *geometrySourceName = "gl:geometrySource";
	static const char *fragmentSourceName = "gl:fragmentSource";

	std::string vertexSource = parameterValue( vertexSourceName, parameters, "" );
	std::string geometrySource = parameterValue( geometrySourceName, parameters, "" );
	std::string fragmentSource = parameterValue( fragmentSourceName, parameters, "" );

	if( vertexSource.empty() && geometrySource.empty() && fragmentSource.empty() )
	{
		data->shaderLoader->loadSource( name, vertexSource, geometrySource, fragmentSource );
	}

	Vorcel::CompoundObjectPtr parameterValues = new Vorcel::CompoundObject;
	for( const auto &parameter : parameters )
	{
		const std::string &parameterName = parameter.first.string();
		if( parameterName == vertexSourceName || parameterName == geometrySourceName || parameterName == fragmentSourceName )
		{
			continue;
		}
		parameterValues->members()[parameter.first] = parameter.second;
	}

	data->implementation->addState(
		new ShaderStateComponent( data->shaderLoader, data->textureLoader, vertexSource, geometrySource, fragmentSource, parameterValues )
	);
}

// Calls this renderer does not implement
// ======================================

namespace
{

void notImplemented( const char *call )
{
	Vorcel::msg( Vorcel::Msg::Warning, std::string( "Renderer::" ) + call, "Not implemented" );
}

} // namespace

void Renderer::editBegin( const std::string &editType, const Vorcel::CompoundDataMap &parameters )
{
	notImplemented( "editBegin" );
}

void Renderer::editEnd()
{
	notImplemented( "editEnd" );
}

void Renderer::setTransform( const std::string &coordinateSystem )
{
	notImplemented( "setTransform" );
}

Imath::M44f Renderer::getTransform( const std::string &coordinateSystem ) const
{
	notImplemented( "getTransform" );
	return Imath::M44f();
}

void Renderer::nurbs( int uOrder, Vorcel::ConstFloatVectorDataPtr uKnot, float uMin, float uMax, int vOrder, Vorcel::ConstFloatVectorDataPtr vKnot, float vMin, float vMax, const VorcelScene::PrimitiveVariableMap &primVars )
{
	notImplemented( "nurbs" );
}

void Renderer::patchMesh( const Vorcel::CubicBasisf &uBasis, const Vorcel::CubicBasisf &vBasis, int nu, bool uPeriodic, int nv, bool vPeriodic, const VorcelScene::PrimitiveVariableMap &primVars )
{
	notImplemented( "patchMesh" );
}

void Renderer::motionBegin( const std::set<float> &times )
{
	notImplemented( "motionBegin" );
}

void Renderer::motionEnd()
{
	notImplemented( "motionEnd" );
}

void Renderer::light( const std::string &name, const std::string &handle, const Vorcel::CompoundDataMap &parameters )
{
	notImplemented( "light" );
}

void Renderer::illuminate( const std::string &lightHandle, bool on )
{
	notImplemented( "illuminate" );
}

void Renderer::geometry( const std::string &type, const Vorcel::CompoundDataMap &topology, const VorcelScene::PrimitiveVariableMap &primVars )
{
	Vorcel::msg( Vorcel::Msg::Warning, "Renderer::geometry", boost::format( "Geometry type \"%s\" not implemented." ) % type );
}
