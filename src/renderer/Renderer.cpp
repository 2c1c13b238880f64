/*
 * Gathers what a host sets up before a world and passes it to the drawing mode that the world runs
 * in. Options, cameras, displays and transforms given outside a world are kept in MemberData;
 * worldBegin builds an immediate or deferred implementation from them, together with the loaders,
 * and until worldEnd transforms go straight to that implementation. The inWorld flag decides which
 * side a transform call reaches, and set-up calls are refused with a Warning while it is set.
 * Named options are looked up in one table that pairs a setter with a getter, while user options
 * live in a map of their own.
 */
#include "RendererMemberData.h"

#include "DeferredRendererImplementation.h"
#include "Display.h"
#include "ImmediateRendererImplementation.h"

#include "VorcelGL/FontLoader.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/ToGLCameraConverter.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/Camera.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/MatrixAlgo.h"
#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"

#include <cstdlib>

using namespace VorcelGL;
using namespace Imath;

VORCEL_DEFINE_RUNTIMETYPED( Renderer );

//////////////////////////////////////////////////////////////////////////
// Private data
//////////////////////////////////////////////////////////////////////////

namespace
{

// getenv gives null for an unset variable, which std::string cannot be built from. Unset therefore
// becomes an empty string and reads the same as a variable set to nothing.
std::string environment( const char *name )
{
	const char *value = std::getenv( name );
	return value ? value : "";
}

/// A loader of the renderer's own, made from the arguments, once an option has moved its search
/// paths from the environment's; otherwise the process-wide one, whose caches the host and other
/// renderers share.
template<typename Loader, typename ProcessWide, typename... Arguments>
boost::intrusive_ptr<Loader> ownOrProcessWide( bool pathsChanged, ProcessWide processWide, const Arguments &...arguments )
{
	// The callers compare the text of the paths, not whether setOption was called: setting a path
	// to the very text the environment gave keeps the shared loader.
	if( pathsChanged )
	{
		return new Loader( arguments... );
	}
	return processWide();
}

} // namespace

// Each default copies the path read just before it, so that the choose methods can tell later
// whether an option moved that path. Members are initialised in the order of their declaration, so
// a path has to stay declared ahead of its default.
Renderer::MemberData::Options::Options()
	:	mode( Immediate ),
		shutter( 0.0f, 0.0f ),
		fontSearchPath( environment( "VORCEL_FONT_PATHS" ) ),
		fontSearchPathDefault( fontSearchPath ),
		shaderSearchPath( environment( "VORCELGL_SHADER_PATHS" ) ),
		shaderSearchPathDefault( shaderSearchPath ),
		shaderIncludePath( environment( "VORCELGL_SHADER_INCLUDE_PATHS" ) ),
		shaderIncludePathDefault( shaderIncludePath ),
		textureSearchPath( environment( "VORCELGL_TEXTURE_PATHS" ) ),
		textureSearchPathDefault( textureSearchPath ),
		drawCoordinateSystems( false )
{
}

ShaderLoaderPtr Renderer::MemberData::Options::chooseShaderLoader() const
{
	// Always given, so that a loader of the renderer's own always preprocesses.
	const Vorcel::SearchPath includePath( shaderIncludePath );
	// Either path having moved is enough: a changed include path alone already leads to a separate
	// loader, which is then given both paths.
	return ownOrProcessWide<ShaderLoader>(
		shaderSearchPath != shaderSearchPathDefault || shaderIncludePath != shaderIncludePathDefault,
		&ShaderLoader::defaultShaderLoader, Vorcel::SearchPath( shaderSearchPath ), &includePath
	);
}

TextureLoaderPtr Renderer::MemberData::Options::chooseTextureLoader() const
{
	return ownOrProcessWide<TextureLoader>(
		textureSearchPath != textureSearchPathDefault, &TextureLoader::defaultTextureLoader, Vorcel::SearchPath( textureSearchPath )
	);
}

FontLoaderPtr Renderer::MemberData::Options::chooseFontLoader() const
{
	return ownOrProcessWide<FontLoader>(
		fontSearchPath != fontSearchPathDefault, &FontLoader::defaultFontLoader, Vorcel::SearchPath( fontSearchPath )
	);
}

Renderer::MemberData::MemberData()
	:	inWorld( false ),
		inEdit( false ),
		currentInstance( nullptr ),
		cachedConverter( CachedConverter::defaultCachedConverter() )
{
	// An identity matrix at the bottom of the stack, which transformEnd refuses to pop, so that
	// back() has something to return for a camera or transform call made before any
	// transformBegin.
	transformStack.push_back( M44f() );
}

Renderer::MemberData::~MemberData()
{
}

bool Renderer::MemberData::refuseDuringExpansion( const std::string &context, const std::string &text ) const
{
	// No implementation exists before the first worldBegin, nor after one that threw, so the
	// pointer is tested first and nothing is refused here in that state.
	if( implementation && implementation->expansionRunning() )
	{
		Vorcel::msg( Vorcel::Msg::Warning, context, text );
		return true;
	}
	return false;
}

bool Renderer::MemberData::refuseOutsideWorld( const char *operation, Wording wording ) const
{
	// The flag is tested rather than the implementation pointer, because worldEnd leaves that
	// pointer set and a finished world would otherwise still accept calls.
	if( inWorld )
	{
		return false;
	}
	// For "setAttribute" the text reads "Unsupported setAttribute outside world begin/end
	// blocks."; with OperationCall it reads "Unsupported setAttribute call outside world begin/end
	// blocks."
	Vorcel::msg(
		Vorcel::Msg::Warning, std::string( "Renderer::" ) + operation,
		boost::format( "Unsupported %s%s outside world begin/end blocks." ) % operation % ( wording == OperationCall ? " call" : "" )
	);
	return true;
}

// worldEnd calls this on its normal path and on its throwing one, whether or not an edit is open,
// so it must stay harmless when there is nothing to end. Clearing removedObjects gives up the
// renderer's hold on the groups that removals put there.
void Renderer::MemberData::endEdit()
{
	inEdit = false;
	editRemovals = EditRemovals();
	removedObjects.clear();
}

//////////////////////////////////////////////////////////////////////////
// Option tables
//////////////////////////////////////////////////////////////////////////

namespace
{

typedef Renderer::MemberData::Options Options;

// The name comes along so that a value of the wrong type is reported under the name the host used,
// which matters where two names share one member.
typedef void (*OptionSetter)( const std::string &name, Vorcel::ConstDataPtr value, Renderer::MemberData &memberData );
typedef Vorcel::ConstDataPtr (*OptionGetter)( const std::string &name, const Renderer::MemberData &memberData );

const char *g_setOptionContext = "Renderer::setOption";

void modeSetter( const std::string &name, Vorcel::ConstDataPtr value, Renderer::MemberData &memberData )
{
	if( const Vorcel::StringData *s = castWithWarning<Vorcel::StringData>( value.get(), name, g_setOptionContext ) )
	{
		// An unknown mode is reported and leaves the previous one in place. A new mode has no
		// effect until the next worldBegin, where the implementation is made.
		const std::string &mode = s->readable();
		if( mode == "immediate" )
		{
			memberData.options.mode = Renderer::Immediate;
		}
		else if( mode == "deferred" )
		{
			memberData.options.mode = Renderer::Deferred;
		}
		else
		{
			Vorcel::msg( Vorcel::Msg::Warning, g_setOptionContext, boost::format( "Unsuppported mode value \"%s\"." ) % mode );
		}
	}
}

Vorcel::ConstDataPtr modeGetter( const std::string &name, const Renderer::MemberData &memberData )
{
	return new Vorcel::StringData( memberData.options.mode == Renderer::Deferred ? "deferred" : "immediate" );
}

/// An option stored as the value of one typed-data class in one member of the option block.
template<typename DataType, typename DataType::ValueType Options::*Member>
void typedOptionSetter( const std::string &name, Vorcel::ConstDataPtr value, Renderer::MemberData &memberData )
{
	// Data of another type leaves the member as it was.
	if( const DataType *d = castWithWarning<DataType>( value.get(), name, g_setOptionContext ) )
	{
		memberData.options.*Member = d->readable();
	}
}

// Answers with new data holding the present value, so what a caller keeps does not follow later
// setOption calls.
template<typename DataType, typename DataType::ValueType Options::*Member>
Vorcel::ConstDataPtr typedOptionGetter( const std::string &name, const Renderer::MemberData &memberData )
{
	return new DataType( memberData.options.*Member );
}

struct Option
{
	const char *name;
	OptionSetter setter;
	OptionGetter getter;
};

// Names the member once for both directions, so a row cannot write one member and read another.
// Rows may share a member: "searchPath:shader" and "gl:searchPath:shader" both use
// shaderSearchPath, so the last one set wins and both read back the same text.
template<typename DataType, typename DataType::ValueType Options::*Member>
constexpr Option typed( const char *name )
{
	return { name, &typedOptionSetter<DataType, Member>, &typedOptionGetter<DataType, Member> };
}

// Every option the renderer understands, one row each.
const Option g_options[] = {
	{ "gl:mode", &modeSetter, &modeGetter },
	typed<Vorcel::V2fData, &Options::shutter>( "shutter" ),
	typed<Vorcel::StringData, &Options::fontSearchPath>( "searchPath:font" ),
	typed<Vorcel::StringData, &Options::shaderSearchPath>( "gl:searchPath:shader" ),
	typed<Vorcel::StringData, &Options::shaderSearchPath>( "searchPath:shader" ),
	typed<Vorcel::StringData, &Options::shaderIncludePath>( "gl:searchPath:shaderInclude" ),
	typed<Vorcel::StringData, &Options::shaderIncludePath>( "searchPath:shaderInclude" ),
	typed<Vorcel::StringData, &Options::textureSearchPath>( "gl:searchPath:texture" ),
	typed<Vorcel::StringData, &Options::textureSearchPath>( "searchPath:texture" ),
	typed<Vorcel::BoolData, &Options::drawCoordinateSystems>( "gl:drawCoordinateSystems" ),
};

/// A new component holding the opposite handedness of the one in effect, so that a mirroring
/// transform keeps front faces facing front; it belongs to the current block, whose end restores
/// the orientation too.
void flipHandedness( Renderer::MemberData &data )
{
	// Reads the value in effect and adds its negation, so a second flip cancels the first: true,
	// then false, then true again.
	data.implementation->addState( new RightHandedOrientationStateComponent( !data.currentValue<RightHandedOrientationStateComponent>() ) );
}

void followMirroring( Renderer::MemberData &data, const M44f &m )
{
	// Scaling by (-1, 1, 1) has determinant -1 and flips the orientation. Scaling by (-1, -1, 1)
	// has determinant 1 and does not, since two mirrors together make a rotation. A determinant of
	// zero leaves the orientation alone.
	if( Vorcel::determinant( m ) < 0.0f )
	{
		flipHandedness( data );
	}
}

/// A camera from the framework's defaults, made without the converter.
CameraPtr frameworkDefaultCamera()
{
	VorcelScene::ConstCameraPtr defaults = new VorcelScene::Camera();
	return new Camera(
		M44f(), defaults->getProjection() == "orthographic", defaults->getResolution(),
		defaults->frustum(), defaults->getClippingPlanes()
	);
}

CameraPtr defaultCamera()
{
	// A result that is not a Camera and a std::exception are both reported and then fall through
	// to the framework's defaults, so neither leaves the world without a camera. Anything else
	// that is thrown travels on to the catch in worldBegin.
	try
	{
		VorcelScene::ConstCameraPtr coreCamera = new VorcelScene::Camera( new Vorcel::CompoundData() );
		ToGLCameraConverterPtr converter = new ToGLCameraConverter( coreCamera );
		if( CameraPtr camera = Vorcel::runTimeCast<Camera>( converter->convert() ) )
		{
			return camera;
		}
		Vorcel::msg( Vorcel::Msg::Error, "Renderer::worldBegin", "Unable to make the default camera." );
	}
	catch( const std::exception &e )
	{
		Vorcel::msg( Vorcel::Msg::Error, "Renderer::worldBegin", boost::format( "Unable to make the default camera (%s)." ) % e.what() );
	}
	return frameworkDefaultCamera();
}

/// True, after a Warning under the context, when the host may not give cameras or displays (`what`)
/// now: they are set up before the world, and outside instance definitions.
bool refuseSetUp( const Renderer::MemberData &data, const char *context, const char *what )
{
	// Tested first so that a host calling during an expansion inside a world is told about the
	// expansion, the nearer cause, rather than about worldBegin.
	if( data.refuseDuringExpansion( context, boost::str( boost::format( "%s can not be specified during a procedural expansion." ) % what ) ) )
	{
		return true;
	}
	if( data.inWorld )
	{
		Vorcel::msg( Vorcel::Msg::Warning, context, boost::format( "%s can not be specified after worldBegin." ) % what );
		return true;
	}
	if( data.currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, context, boost::format( "%s can not be specified during instance definition." ) % what );
		return true;
	}
	return false;
}

/// Determinants are compared by sign only; a NaN one counts as negative.
bool nonNegativeDeterminant( const M44f &m )
{
	return Vorcel::determinant( m ) >= 0.0f;
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Renderer
//////////////////////////////////////////////////////////////////////////

Renderer::Renderer()
	:	m_data( new MemberData )
{
}

Renderer::~Renderer()
{
}

void Renderer::setOption( const std::string &name, Vorcel::ConstDataPtr value )
{
	if( m_data->refuseDuringExpansion( g_setOptionContext, "Cannot call setOption during a procedural expansion." ) )
	{
		return;
	}
	if( m_data->inWorld )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_setOptionContext, "Cannot call setOption after worldBegin()." );
		return;
	}

	// The table is consulted before the "user:" prefix, so a known option never lands in the user
	// map. A name that neither matches nor passes isOwnName is ignored without a message.
	const auto &setters = columnByName<g_options, &Option::setter>();
	auto it = setters.find( name );
	if( it != setters.end() )
	{
		it->second( name, value, *m_data );
	}
	else if( startsWith( name, "user:" ) )
	{
		if( !value )
		{
			// A null value cannot be copied, and storing it would hand a null to whoever asks.
			Vorcel::msg( Vorcel::Msg::Warning, g_setOptionContext, boost::format( "Null value given for option \"%s\"." ) % name );
			return;
		}
		// A copy is stored, so the host may go on changing its own data without altering the
		// option.
		m_data->options.userOptions[name] = boost::static_pointer_cast<Vorcel::Data>( value->copy() );
	}
	else if( isOwnName( name ) )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_setOptionContext, boost::format( "Unsuppported option \"%s\"." ) % name );
	}
}

Vorcel::ConstDataPtr Renderer::getOption( const std::string &name ) const
{
	const auto &getters = columnByName<g_options, &Option::getter>();
	auto it = getters.find( name );
	if( it != getters.end() )
	{
		return it->second( name, *m_data );
	}
	if( startsWith( name, "user:" ) )
	{
		auto userIt = m_data->options.userOptions.find( name );
		// A user option that was never set gives null without a warning, unlike an unknown name
		// that isOwnName accepts.
		return userIt != m_data->options.userOptions.end() ? userIt->second : nullptr;
	}
	if( isOwnName( name ) )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::getOption", boost::format( "Unsuppported option \"%s\"." ) % name );
	}
	return nullptr;
}

void Renderer::camera( const std::string &name, const Vorcel::CompoundDataMap &parameters )
{
	const char *context = "VorcelGL::Renderer::camera";
	if( refuseSetUp( *m_data, context, "Cameras" ) )
	{
		return;
	}

	try
	{
		VorcelScene::ConstCameraPtr coreCamera = new VorcelScene::Camera( new Vorcel::CompoundData( parameters ) );
		ToGLCameraConverterPtr converter = new ToGLCameraConverter( coreCamera );
		if( CameraPtr camera = Vorcel::runTimeCast<Camera>( converter->convert() ) )
		{
			// The camera is placed by the transform on top of the stack at this call, so a host
			// has to set the transform before giving the camera.
			camera->setTransform( m_data->transformStack.back() );
			// worldEnd does not empty this list, so the cameras given for one world are handed to
			// the next one too. Once it holds a camera, worldBegin no longer makes the default
			// one.
			m_data->options.cameras.push_back( camera );
		}
	}
	catch( const std::exception &e )
	{
		Vorcel::msg( Vorcel::Msg::Error, context, e.what() );
	}
}

void Renderer::display( const std::string &name, const std::string &type, const std::string &data, const Vorcel::CompoundDataMap &parameters )
{
	const char *context = "VorcelGL::Renderer::display";
	if( refuseSetUp( *m_data, context, "Displays" ) )
	{
		return;
	}
	m_data->options.displays.push_back( new Display( name, type, data, parameters ) );
}

void Renderer::worldBegin()
{
	if( m_data->refuseDuringExpansion( "Renderer::worldBegin", "Cannot call worldBegin() during a procedural expansion." ) )
	{
		return;
	}
	if( m_data->inWorld )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::worldBegin", "Cannot call worldBegin() again before worldEnd()." );
		return;
	}
	if( m_data->currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "VorcelGL::Renderer::worldBegin", "worldBegin can not be called during instance definition." );
		return;
	}

	// From here on a throw has to reach the catch below, which clears the flag again.
	m_data->inWorld = true;
	try
	{
		// Assigning replaces the implementation left by an earlier world, so scene() stops
		// returning that world's scene from this point.
		if( m_data->options.mode == Deferred )
		{
			m_data->implementation = new DeferredRendererImplementation;
		}
		else
		{
			m_data->implementation = new ImmediateRendererImplementation;
		}

		const Options &options = m_data->options;
		// Loaders are chosen anew for each world, so search paths set between two worlds take
		// effect in the second.
		m_data->shaderLoader = options.chooseShaderLoader();
		m_data->textureLoader = options.chooseTextureLoader();
		m_data->fontLoader = options.chooseFontLoader();

		if( options.cameras.empty() )
		{
			m_data->implementation->addCamera( defaultCamera() );
		}
		else
		{
			for( const auto &camera : options.cameras )
			{
				m_data->implementation->addCamera( camera );
			}
		}

		for( const auto &display : options.displays )
		{
			m_data->implementation->addDisplay( display );
		}

		// The mode begins with its cameras and displays already in hand, and the first state is
		// added only once it has begun.
		m_data->implementation->worldBegin();

		// The base shader state is built from the loaders chosen above, so it has to follow them.
		// It is still inside the try, so a throw while making it also undoes the world.
		m_data->implementation->addState(
			new ShaderStateComponent( m_data->shaderLoader, m_data->textureLoader, "", "", "", new Vorcel::CompoundObject() )
		);
	}
	catch( ... )
	{
		// A half-begun world would refuse every later worldBegin and leave the host's frame
		// buffer and GL state changed: dropping the mode undoes what its worldBegin did.
		m_data->implementation = nullptr;
		m_data->inWorld = false;
		throw;
	}
}

void Renderer::worldEnd()
{
	if( m_data->refuseDuringExpansion( "Renderer::worldEnd", "Cannot call worldEnd() during a procedural expansion." ) )
	{
		return;
	}
	if( !m_data->inWorld )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::worldEnd", "Cannot call worldEnd() before worldBegin()." );
		return;
	}
	if( m_data->currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "VorcelGL::Renderer::worldEnd", "worldEnd can not be called during instance definition." );
		return;
	}

	// Ending the world ends an edit opened in it or after it, whatever happens in the mode.
	try
	{
		m_data->implementation->worldEnd();
	}
	catch( ... )
	{
		// The mode has restored the host's bindings itself; the world is over either way, so
		// that the next one can begin.
		m_data->inWorld = false;
		m_data->endEdit();
		throw;
	}
	m_data->inWorld = false;
	m_data->endEdit();
	// Reached only when the mode ended normally; a world whose end throws leaves the converter's
	// cache as it is.
	m_data->cachedConverter->clearUnused();
}

void Renderer::transformBegin()
{
	if( m_data->inWorld )
	{
		m_data->implementation->transformBegin();
		return;
	}
	m_data->transformStack.push_back( m_data->transformStack.back() );
}

void Renderer::transformEnd()
{
	if( m_data->inWorld )
	{
		RendererImplementation *implementation = m_data->implementation.get();
		// The sign of the determinant is compared across the pop, because ending a transform block
		// restores the matrix but not the orientation. After a scale by (-1, 1, 1) inside the
		// block it goes from -1 back to 1, so the handedness flipped on the way in is flipped
		// back. Equal signs need no change.
		const bool before = nonNegativeDeterminant( implementation->getTransform() );
		implementation->transformEnd();
		const bool after = nonNegativeDeterminant( implementation->getTransform() );
		if( before != after )
		{
			flipHandedness( *m_data );
		}
		return;
	}

	// The bottom matrix stays, so an unmatched transformEnd is reported as an Error and back()
	// remains valid.
	if( m_data->transformStack.size() > 1 )
	{
		m_data->transformStack.pop_back();
	}
	else
	{
		Vorcel::msg( Vorcel::Msg::Error, "VorcelGL::Renderer::transformEnd", "Bad nesting detected." );
	}
}

void Renderer::setTransform( const M44f &m )
{
	if( m_data->inWorld )
	{
		m_data->implementation->setTransform( m );
		// Looks at m alone, not at the transform it replaces.
		followMirroring( *m_data, m );
		return;
	}
	m_data->transformStack.back() = m;
}

M44f Renderer::getTransform() const
{
	if( m_data->inWorld )
	{
		return m_data->implementation->getTransform();
	}
	return m_data->transformStack.back();
}

void Renderer::concatTransform( const M44f &m )
{
	if( m_data->inWorld )
	{
		m_data->implementation->concatTransform( m );
		followMirroring( *m_data, m );
		return;
	}
	// Imath treats points as row vectors, so with m on the left it applies first, in the local
	// space of the transform already there. Swapping the factors would apply it after that
	// transform instead.
	m_data->transformStack.back() = m * m_data->transformStack.back();
}

ScenePtr Renderer::scene()
{
	if( DeferredRendererImplementation *deferred = Vorcel::runTimeCast<DeferredRendererImplementation>( m_data->implementation.get() ) )
	{
		// worldEnd keeps the implementation, so the scene can still be fetched after the world is
		// over, until another worldBegin replaces it.
		return deferred->scene();
	}
	return nullptr;
}

ShaderLoader *Renderer::shaderLoader()
{
	// The renderer keeps ownership, and the next worldBegin may choose a different loader, so a
	// caller that needs this one for longer must take a reference of its own.
	return m_data->shaderLoader.get();
}

TextureLoader *Renderer::textureLoader()
{
	return m_data->textureLoader.get();
}
