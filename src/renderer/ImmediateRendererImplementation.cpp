#include "ImmediateRendererImplementation.h"

#include "Display.h"

#include "../resources/DriverWorkarounds.h"
#include "../resources/GLScopes.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/MessageHandler.h"

#include "boost/format.hpp"

#include <optional>

using namespace VorcelGL;
using namespace Imath;

/// What worldBegin takes from the host and worldEnd gives back: the attribute groups, and around
/// them what their push does not keep (the current program and the two matrices the camera loads)
/// or their pop does not give back (the active texture unit and the current colour, which the
/// shader set-ups change inside the primitives' own attribute levels and a procedural may set
/// inside levels of its own). Given back in the reverse order of the members.
struct ImmediateRendererImplementation::HostState
{

	HostState()
	{
		Detail::workaround( Detail::Workaround::OuterPopMissesInnerLevelChanges );
		attributes.emplace( Detail::allAttributeGroups );
	}

	Detail::ScopedCurrentVertexState currentVertex;
	Detail::ScopedActiveTexture activeTexture;
	Detail::ScopedMatrices matrices;
	Detail::ScopedProgram program;
	// Popped before the displays are written, the rest once they are.
	std::optional<Detail::ScopedAttributes> attributes;

};

ImmediateRendererImplementation::ImmediateRendererImplementation()
	:	m_expansions( 0 ), m_blockFloor( 0 ), m_worldProgram( 0 )
{
	m_stateStack.push_back( new State( true ) );
}

ImmediateRendererImplementation::~ImmediateRendererImplementation()
{
	restoreHostState();
}

void ImmediateRendererImplementation::addCamera( CameraPtr camera )
{
	m_camera = camera;
}

void ImmediateRendererImplementation::addDisplay( ConstDisplayPtr display )
{
	m_displays.push_back( display );
}

void ImmediateRendererImplementation::worldBegin()
{
	const V2i resolution = m_camera->getResolution();
	const unsigned int width = resolution.x;
	const unsigned int height = resolution.y;

	try
	{
		m_frameBuffer = new FrameBuffer;
		m_frameBuffer->setColor( new ColorTexture( width, height ), 0 );
		Exception::throwIfError();
		m_frameBuffer->setDepth( new DepthTexture( width, height, nullptr ) );
		Exception::throwIfError();
		m_frameBuffer->validate();
		m_frameBufferBinding.reset( new FrameBuffer::ScopedBinding( *m_frameBuffer, GL_FRAMEBUFFER ) );
	}
	catch( const std::exception &e )
	{
		Vorcel::msg( Vorcel::Msg::Error, "Renderer::worldBegin", boost::format( "Unable to make framebuffer (%s)." ) % e.what() );
		m_frameBufferBinding.reset();
		m_frameBuffer = nullptr;
	}

	m_hostState.reset( new HostState );
	m_worldProgram = 0;

	try
	{
		// The host's own settings must not mask or clip the world: the attribute push above
		// gives them back at worldEnd.
		glDisable( GL_SCISSOR_TEST );
		glDisable( GL_STENCIL_TEST );
		glDisable( GL_COLOR_LOGIC_OP );
		glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
		glDepthMask( GL_TRUE );
		glDepthFunc( GL_LESS );
		glPolygonMode( GL_FRONT_AND_BACK, GL_FILL );

		m_camera->render( m_stateStack.back().get() );

		glViewport( 0, 0, width, height );
		glClearColor( 0, 0, 0, 0 );
		glClearDepth( 1.0 );
		glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );

		m_stateStack.push_back( new State( *m_stateStack.back() ) );
		State::bindBaseState();
		m_stateStack.back()->bind();
	}
	catch( ... )
	{
		restoreHostState();
		throw;
	}
}

void ImmediateRendererImplementation::worldEnd()
{
	if( !m_hostState )
	{
		return;
	}

	popWorldAttributes();
	try
	{
		// Read back while the frame buffer is still bound.
		if( m_frameBuffer )
		{
			for( const auto &display : m_displays )
			{
				display->display( m_frameBuffer.get() );
			}
		}
	}
	catch( ... )
	{
		restoreHostState();
		throw;
	}
	restoreHostState();
}

void ImmediateRendererImplementation::popWorldAttributes()
{
	if( !m_hostState || !m_hostState->attributes )
	{
		return;
	}
	// The world's program has everything back before the host gets its own.
	m_worldUniforms.setProgram( 0 );
	// Blocks left open go with the world, and so do its state entries, leaving the base entry to
	// answer getState. The host's matrices come back with the host state.
	m_blocks.clear();
	while( m_stateStack.size() > 1 )
	{
		m_stateStack.pop_back();
	}
	m_hostState->attributes.reset();
}

void ImmediateRendererImplementation::restoreHostState()
{
	if( !m_hostState )
	{
		return;
	}
	popWorldAttributes();
	m_frameBufferBinding.reset();
	m_hostState.reset();
}

void ImmediateRendererImplementation::transformBegin()
{
	m_blocks.push_back( { TransformBlock, Camera::matrix() } );
}

void ImmediateRendererImplementation::transformEnd()
{
	if( m_blocks.size() <= m_blockFloor || m_blocks.back().kind != TransformBlock )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "ImmediateRendererImplementation::transformEnd", "Bad nesting." );
		return;
	}
	glLoadMatrixf( m_blocks.back().modelView.getValue() );
	m_blocks.pop_back();
}

void ImmediateRendererImplementation::setTransform( const M44f &m )
{
	glLoadMatrixf( ( m * m_camera->getTransform().inverse() ).getValue() );
}

M44f ImmediateRendererImplementation::getTransform() const
{
	return Camera::matrix() * m_camera->getTransform();
}

void ImmediateRendererImplementation::concatTransform( const M44f &m )
{
	glMultMatrixf( m.getValue() );
}

void ImmediateRendererImplementation::attributeBegin()
{
	m_blocks.push_back( { AttributeBlock, Camera::matrix() } );
	m_stateStack.push_back( new State( *m_stateStack.back() ) );
}

void ImmediateRendererImplementation::attributeEnd()
{
	if( m_stateStack.size() <= 1 || m_blocks.size() <= m_blockFloor || m_blocks.back().kind != AttributeBlock )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "ImmediateRendererImplementation::attributeEnd", "Bad nesting." );
		return;
	}
	m_worldUniforms.issueAll();
	m_stateStack.pop_back();
	m_stateStack.back()->bind();
	glLoadMatrixf( m_blocks.back().modelView.getValue() );
	m_blocks.pop_back();
}

void ImmediateRendererImplementation::addState( StateComponentPtr component )
{
	m_stateStack.back()->add( component, false );
	m_worldUniforms.issueAll();
	component->bind();
}

const StateComponent *ImmediateRendererImplementation::getState( Vorcel::TypeId componentType ) const
{
	const State *state = m_stateStack.back().get();
	return state->get( componentType );
}

void ImmediateRendererImplementation::addUserAttribute( const Vorcel::InternedString &name, Vorcel::DataPtr value )
{
	m_stateStack.back()->userAttributes()->writable()[name] = value;
}

const Vorcel::Data *ImmediateRendererImplementation::getUserAttribute( const Vorcel::InternedString &name ) const
{
	const State *state = m_stateStack.back().get();
	const Vorcel::CompoundDataMap &attributes = state->userAttributes()->readable();
	auto it = attributes.find( name );
	return it != attributes.end() ? it->second.get() : nullptr;
}

bool ImmediateRendererImplementation::cameraVisible() const
{
	const CameraVisibilityStateComponent *visibility = getState<CameraVisibilityStateComponent>();
	return visibility && visibility->value();
}

bool ImmediateRendererImplementation::drawsNow()
{
	return cameraVisible() && m_drawableShaders.drawable( getState<ShaderStateComponent>() );
}

void ImmediateRendererImplementation::useStateProgram()
{
	// Between calls GL is the world's as much as the frame buffer is: what a call must leave as
	// it found is what the world holds, and the host gets its own program back at worldEnd.
	if( !m_hostState )
	{
		return;
	}
	const GLuint program = getState<ShaderStateComponent>()->shaderSetup()->shader()->program();
	if( program != m_worldProgram )
	{
		m_worldUniforms.setProgram( program );
		glUseProgram( program );
		m_worldProgram = program;
	}
}

void ImmediateRendererImplementation::addPrimitive( ConstPrimitivePtr primitive )
{
	if( drawsNow() )
	{
		useStateProgram();
		// Only inside a world is the program the world's.
		std::optional<Detail::WorldUniforms::Offer> offer;
		if( m_hostState )
		{
			offer.emplace( m_worldUniforms );
		}
		primitive->render( m_stateStack.back().get() );
	}
}

void ImmediateRendererImplementation::addProcedural( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer )
{
	if( !cameraVisible() )
	{
		return;
	}

	// The procedural adds to a copy of the level it begins at, so that the level can have its
	// own state back should the procedural throw; the blocks it opens go then too.
	// A procedural's own GL finds the world's program as the bindings one by one would leave it.
	m_worldUniforms.issueAll();
	const size_t blocks = m_blocks.size();
	const size_t states = m_stateStack.size();
	const M44f modelView = Camera::matrix();
	const StatePtr entryState = m_stateStack.back();
	m_stateStack.back() = new State( *entryState );

	struct ExpansionScope
	{
		ExpansionScope( int &count, size_t &floor, size_t blocks )
			:	count( count ), floor( floor ), previousFloor( floor )
		{
			++count;
			floor = blocks;
		}
		~ExpansionScope()
		{
			--count;
			floor = previousFloor;
		}
		int &count;
		size_t &floor;
		const size_t previousFloor;
	} scope( m_expansions, m_blockFloor, blocks );

	try
	{
		procedural->render( renderer );
	}
	catch( ... )
	{
		m_blocks.resize( blocks );
		m_stateStack.resize( states );
		m_stateStack.back() = entryState;
		m_worldUniforms.issueAll();
		entryState->bind();
		glLoadMatrixf( modelView.getValue() );
		throw;
	}
}

void ImmediateRendererImplementation::addInstance( GroupPtr group )
{
	if( drawsNow() )
	{
		useStateProgram();
		// A group binds in GL as outside a world, and may hold renderables of the host's.
		m_worldUniforms.issueAll();
		group->render( m_stateStack.back().get() );
	}
}

bool ImmediateRendererImplementation::expansionRunning() const
{
	return m_expansions > 0;
}

bool ImmediateRendererImplementation::onHostThread() const
{
	return true;
}

void ImmediateRendererImplementation::reportShaderAs( const ShaderStateComponent *component, const char *context )
{
	m_drawableShaders.reportAs( component, context );
}
