#include "VorcelGL/Primitive.h"

#include "PassRules.h"
#include "VertexValueCount.h"

#include "../shading/DeferredGLState.h"
#include "../shading/WorldUniforms.h"
#include "../resources/DriverWorkarounds.h"
#include "../resources/GLScopes.h"
#include "../shading/KeptPrograms.h"

#include "VorcelGL/DiskPrimitive.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/QuadPrimitive.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/MurmurHash.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <typeinfo>

using namespace VorcelGL;

//////////////////////////////////////////////////////////////////////////
// The state components that steer the passes. Their registrations run at load in this order,
// before the primitive type's own.
//////////////////////////////////////////////////////////////////////////

namespace VorcelGL
{

VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_PRIMITIVE_STATECOMPONENTS, Primitive )

} // namespace VorcelGL

VORCEL_DEFINE_RUNTIMETYPED( Primitive )

//////////////////////////////////////////////////////////////////////////
// Helpers
//////////////////////////////////////////////////////////////////////////

namespace
{

const GLbitfield g_passAttributes = GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_POINT_BIT;

/// An ID is no colour to blend a coverage into: smoothing would spoil the IDs along the edges, and
/// Mesa's llvmpipe (22.3) crashes compiling smooth lines for the integer ID target. The pass
/// attributes keep all three switches.
void disableSmoothing()
{
	Detail::workaround( Detail::Workaround::SmoothLinesCrashOnIntegerTargets );
	glDisable( GL_POINT_SMOOTH );
	glDisable( GL_LINE_SMOOTH );
	glDisable( GL_POLYGON_SMOOTH );
}

/// Inside a scene the colour is recorded in its deferred state, for a "Cs" of three components.
void setCs( const Shader *currentShader, const Imath::Color4f &color, Detail::DeferredGLState *deferred )
{
	if( const Shader::Parameter *cs = currentShader->csParameter() )
	{
		if( deferred && cs->type == GL_FLOAT_VEC3 && cs->size == 1 )
		{
			deferred->want( deferred->uniformSlot( currentShader->program(), cs->location, Detail::DeferredGLState::UniformKind::Float, 3, 0 ), color.getValue() );
			return;
		}
		if( deferred )
		{
			deferred->issueProgram();
		}
		glUniform3fv( cs->location, 1, color.getValue() );
	}
}

/// The primitive classes whose one-pass draw issues nothing but the draw itself (and a scoped index
/// buffer): their draws read no uniforms of other programs, and leave GL as they found it.
bool drawsOnly( const Primitive &primitive )
{
	// By address, as the scene's deferred state compares them.
	const std::type_info *type = &typeid( primitive );
	return type == &typeid( MeshPrimitive ) || type == &typeid( SpherePrimitive ) || type == &typeid( DiskPrimitive ) || type == &typeid( QuadPrimitive );
}

/// Makes GL hold what a scene's deferred state records before a pass draws, and keeps the state
/// suspended meanwhile, so that what the pass binds itself goes to GL at once.
class ScopedPassDraw : boost::noncopyable
{

	public :

		ScopedPassDraw( Detail::DeferredGLState *deferred, bool drawsOnly )
			:	m_deferred( deferred ), m_drawsOnly( drawsOnly )
		{
			if( m_deferred )
			{
				m_drawsOnly ? m_deferred->issueForDraw() : m_deferred->issueAll();
				m_suspension.emplace( *m_deferred );
			}
		}

		~ScopedPassDraw()
		{
			if( m_deferred )
			{
				m_suspension.reset();
				if( !m_drawsOnly )
				{
					m_deferred->forget( false );
				}
			}
		}

	private :

		Detail::DeferredGLState *m_deferred;
		bool m_drawsOnly;
		std::optional<Detail::DeferredGLState::Suspension> m_suspension;

};

/// The depth mask for the length of a solid pass drawn alone in a scene: recorded in its deferred
/// state rather than kept on the attribute stack, which the pass has no other use for.
class ScopedDeferredDepthMask : boost::noncopyable
{

	public :

		ScopedDeferredDepthMask( Detail::DeferredGLState &deferred, bool mask )
			:	m_deferred( deferred ), m_previous( deferred.depthMask() )
		{
			m_deferred.depthMask( mask );
		}

		~ScopedDeferredDepthMask()
		{
			m_deferred.depthMask( m_previous );
		}

	private :

		Detail::DeferredGLState &m_deferred;
		bool m_previous;

};

/// The depth mask for the length of a scope, given back as it was; set only where it differs.
class ScopedDepthMask : boost::noncopyable
{

	public :

		explicit ScopedDepthMask( bool mask )
			:	m_mask( mask ), m_previous( GL_TRUE )
		{
			glGetBooleanv( GL_DEPTH_WRITEMASK, &m_previous );
			if( bool( m_previous ) != m_mask )
			{
				glDepthMask( m_mask ? GL_TRUE : GL_FALSE );
			}
		}

		~ScopedDepthMask()
		{
			if( bool( m_previous ) != m_mask )
			{
				glDepthMask( m_previous );
			}
		}

	private :

		const bool m_mask;
		GLboolean m_previous;

};

/// A pass that draws the primitive's edges or points over its surface with the flat set-up: in its
/// polygon mode, moved by a polygon offset and at a line width or point size, the offset's factor
/// and the size being its own multiples of the pass's width component, and in its own colour.
struct PolygonModePass
{
	/// The type id of the component that asks for the pass.
	Vorcel::TypeId style;
	const bool &(*requested)( const State * );
	const float &(*width)( const State * );
	const Imath::Color4f &(*color)( const State * );
	GLenum polygonMode;
	GLenum polygonOffset;
	float offsetFactor;
	float offsetUnits;
	void (GLAPIENTRY *setSize)( GLfloat );
	float sizeFactor;
};

template<typename Requested, typename Width, typename Colour>
PolygonModePass polygonModePass( GLenum polygonMode, GLenum polygonOffset, float offsetFactor, float offsetUnits, void (GLAPIENTRY *setSize)( GLfloat ), float sizeFactor )
{
	return {
		Requested::staticTypeId(), &Detail::stateValue<Requested>, &Detail::stateValue<Width>, &Detail::stateValue<Colour>,
		polygonMode, polygonOffset, offsetFactor, offsetUnits, setSize, sizeFactor
	};
}

/// In the order in which they run. Wireframe and points are pulled forward onto the surface; the
/// outline is pushed behind it and drawn twice as wide, so that only the silhouette shows. Polygon
/// mode and offsets are not reset between passes: the pass attributes put them all back.
const PolygonModePass g_polygonModePasses[] = {
	// The components that ask for the pass, give its width and its colour; then its polygon mode,
	// the offset it enables, the offset's factor and units, and how it sets its size, with factor.
	polygonModePass<Primitive::DrawWireframe, Primitive::WireframeWidth, WireframeColorStateComponent>(
		GL_LINE,  GL_POLYGON_OFFSET_LINE,  -1, -1, glLineWidth, 1 ),
	polygonModePass<Primitive::DrawPoints, Primitive::PointWidth, PointColorStateComponent>(
		GL_POINT, GL_POLYGON_OFFSET_POINT, -2, -1, glPointSize, 1 ),
	polygonModePass<Primitive::DrawOutline, Primitive::OutlineWidth, OutlineColorStateComponent>(
		GL_LINE,  GL_POLYGON_OFFSET_LINE,   4,  1, glLineWidth, 2 ),
};

struct FlatConstant
{
	Vorcel::MurmurHash key;
	Shader::SetupPtr setup;
};

bool operator<( const FlatConstant &entry, const Vorcel::MurmurHash &key )
{
	return entry.key < key;
}

/// The state shader's vertex and geometry stages with a flat-colour fragment stage, or the ID
/// fragment stage when `id` is true, shared by every primitive drawn under shader components of
/// equal content.
const Shader::Setup *flatConstantShaderSetup( State *state, bool id )
{
	static const std::string g_flatFragmentSource = "uniform vec3 Cs;void main(){\tgl_FragColor = vec4( Cs, 1 );}";
	// Never destroyed: the set-ups own programs and buffers, and at process exit the context
	// they belong to may already be gone.
	static std::vector<FlatConstant> *g_flatConstants = new std::vector<FlatConstant>;

	ShaderStateComponent *shaderComponent = Detail::stateComponent<ShaderStateComponent>( state );
	Vorcel::MurmurHash key = shaderComponent->hash();
	key.append( id );

	std::vector<FlatConstant>::iterator it = std::lower_bound( g_flatConstants->begin(), g_flatConstants->end(), key );
	if( it != g_flatConstants->end() && it->key == key )
	{
		return it->setup.get();
	}

	const std::string &fragmentSource = id ? Selector::defaultIDShader()->fragmentSource() : g_flatFragmentSource;
	const Shader *stateShader = shaderComponent->shaderSetup()->shader();
	ShaderPtr shader = shaderComponent->shaderLoader()->create( stateShader->vertexSource(), stateShader->geometrySource(), fragmentSource );
	Shader::SetupPtr setup = new Shader::Setup( shader );
	shaderComponent->addParametersToShaderSetup( setup.get() );

	// Entered only once built: a shader that fails leaves nothing, so the next draw tries again.
	g_flatConstants->insert( it, FlatConstant{ key, setup } );
	Detail::keptForProcess( shader );
	return setup.get();
}

/// A draw would read past the end of a variable that holds fewer values than it needs.
void warnTooFewValues( const char *context, const std::string &name, size_t values, size_t needed )
{
	Vorcel::msg(
		Vorcel::Msg::Warning, context,
		boost::format( "Primitive variable \"%s\" has %d of the %d values it needs; it is ignored." ) % name % values % needed
	);
}

/// The caller may change or drop its data afterwards.
Vorcel::ConstDataPtr ownCopy( const Vorcel::ConstDataPtr &data )
{
	if( !data )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::Primitive : null data" );
	}
	return boost::static_pointer_cast<const Vorcel::Data>( data->copy() );
}

/// The twelve edges of a box as 24 line ends.
Vorcel::V3fVectorDataPtr boxEdges( const Imath::Box3f &b )
{
	Vorcel::V3fVectorDataPtr result = new Vorcel::V3fVectorData;
	std::vector<Imath::V3f> &p = result->writable();
	p.reserve( 24 );
	const Imath::V2f corners[4] = {
		Imath::V2f( b.min.x, b.min.y ), Imath::V2f( b.max.x, b.min.y ),
		Imath::V2f( b.max.x, b.max.y ), Imath::V2f( b.min.x, b.max.y )
	};
	for( float z : { b.min.z, b.max.z } )
	{
		for( int i = 0; i < 4; ++i )
		{
			const Imath::V2f &c0 = corners[i];
			const Imath::V2f &c1 = corners[(i + 1) % 4];
			p.push_back( Imath::V3f( c0.x, c0.y, z ) );
			p.push_back( Imath::V3f( c1.x, c1.y, z ) );
		}
	}
	for( const Imath::V2f &c : corners )
	{
		p.push_back( Imath::V3f( c.x, c.y, b.min.z ) );
		p.push_back( Imath::V3f( c.x, c.y, b.max.z ) );
	}
	return result;
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Primitive
//////////////////////////////////////////////////////////////////////////

Primitive::Primitive()
	:	m_firstShader( nullptr ), m_firstSetup( nullptr )
{
}

Primitive::~Primitive()
{
}

void Primitive::prefetchFirstSetup() const
{
	// A world of many primitives reaches each once: the set-up's cache lines are fetched while the
	// state is read, rather than when the binding needs them.
	if( const Shader::Setup *setup = m_firstSetup )
	{
		// Every line the set-up lies on: it need not start on one.
		const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>( setup );
		for( std::uintptr_t line = begin & ~std::uintptr_t( 63 ); line < begin + sizeof( Shader::Setup ); line += 64 )
		{
			__builtin_prefetch( reinterpret_cast<const void *>( line ) );
		}
	}
}

void Primitive::render( State *state ) const
{
	prefetchFirstSetup();
	// An immediate world's uniforms serve the solid pass drawn alone of a primitive that only
	// draws. Any other drawing has them issued first, and binds as it would without them.
	Detail::WorldUniforms::Withdrawal worldUniforms;
	const Selector *selector = Selector::currentSelector();
	if( selector && !Detail::stateValue<Selectable>( state ) )
	{
		return;
	}

	// Null while picking: a selector's scene draws without deferral.
	Detail::DeferredGLState *deferred = selector ? nullptr : Detail::DeferredGLState::active();
	const bool drawsOnlyInPasses = deferred && drawsOnly( *this );

	const bool drawSolid = Detail::stateValue<DrawSolid>( state );
	if( selector && selector->mode() == Selector::GLSelect && drawSolid )
	{
		// GL selection records hits per name, not per pass: one solid draw is all it needs.
		worldUniforms.issueAll();
		Detail::ScopedAttributes attributes( g_passAttributes );
		const Shader::Setup *flatSetup = flatConstantShaderSetup( state, false );
		Shader::Setup::ScopedBinding flatBinding( *flatSetup );
		Shader::Setup::ScopedBinding ownBinding( *shaderSetup( flatSetup->shader(), state ) );
		render( state, DrawSolid::staticTypeId() );
		return;
	}

	bool passRuns[std::size( g_polygonModePasses )];
	bool anyPassRuns = false;
	for( size_t i = 0; i < std::size( g_polygonModePasses ); ++i )
	{
		const PolygonModePass &pass = g_polygonModePasses[i];
		passRuns[i] = pass.requested( state ) && Detail::drawsAtWidth( pass.width( state ) );
		anyPassRuns = anyPassRuns || passRuns[i];
	}
	const bool drawBound = Detail::stateValue<DrawBound>( state );

	// The solid pass: the state's set-up (or the one given for ID rendering) and the primitive's
	// own over it, with "Cs" from the state's colour where neither set-up gives it.
	const auto drawSolidPass = [&]( const Shader::Setup *stateSetup ) {
		Shader::Setup::ScopedBinding stateBinding( *stateSetup );
		const Shader::Setup *ownSetup = shaderSetup( stateSetup->shader(), state );
		Shader::Setup::ScopedBinding ownBinding( *ownSetup, stateBinding );
		if( !stateSetup->hasCsValue() && !ownSetup->hasCsValue() )
		{
			setCs( ownSetup->shader(), Detail::stateValue<Color>( state ), deferred );
		}
		if( Detail::WorldUniforms *world = Detail::WorldUniforms::offered() )
		{
			world->issueForDraw( ownSetup->shader()->program() );
		}
		ScopedPassDraw draw( deferred, drawsOnlyInPasses );
		render( state, DrawSolid::staticTypeId() );
	};

	const bool solidPassAlone = drawSolid && !anyPassRuns && !drawBound;
	// Outside a scene and picking, such a pass of a primitive that only draws.
	const bool drawnAloneInGL = solidPassAlone && !selector && !deferred && drawsOnly( *this );
	if( drawnAloneInGL )
	{
		worldUniforms.restore();
	}
	else
	{
		worldUniforms.issueAll();
	}

	if( solidPassAlone && drawsOnlyInPasses )
	{
		// A solid pass alone of a primitive whose pass only draws changes nothing the pass
		// attributes keep but the depth mask. Points and curves size their GL points and lines in
		// their passes, and keep the attribute push.
		ScopedDeferredDepthMask depthMask( *deferred, !depthSortRequested( state ) );
		drawSolidPass( Detail::stateComponent<ShaderStateComponent>( state )->shaderSetup() );
		return;
	}

	if( drawnAloneInGL )
	{
		// Of what the pass attributes keep, such a pass changes the depth mask alone: given back
		// by hand, it spares the push and the pop of four attribute groups.
		ScopedDepthMask depthMask( !depthSortRequested( state ) );
		drawSolidPass( Detail::stateComponent<ShaderStateComponent>( state )->shaderSetup() );
		return;
	}

	// What the attribute push keeps is what GL holds, not what was recorded.
	if( deferred )
	{
		deferred->issueAll();
	}
	Detail::ScopedAttributes attributes( g_passAttributes );

	const bool idRender = selector && selector->mode() == Selector::IDRender;
	if( idRender )
	{
		disableSmoothing();
	}

	if( drawSolid )
	{
		glDepthMask( depthSortRequested( state ) ? GL_FALSE : GL_TRUE );

		drawSolidPass( idRender ?
			flatConstantShaderSetup( state, true ) :
			Detail::stateComponent<ShaderStateComponent>( state )->shaderSetup()
		);
	}

	if( !anyPassRuns && !drawBound )
	{
		return;
	}

	const Shader::Setup *flatSetup = flatConstantShaderSetup( state, idRender );
	Shader::Setup::ScopedBinding flatBinding( *flatSetup );
	const Shader::Setup *ownSetup = shaderSetup( flatSetup->shader(), state );
	Shader::Setup::ScopedBinding ownBinding( *ownSetup, flatBinding );
	// The colours go to the program that is current, which is the own set-up's: for primitives
	// that derive a shader of their own it is not the flat one, and "Cs" may sit elsewhere in it.
	const Shader *currentShader = ownSetup->shader();

	for( size_t i = 0; i < std::size( g_polygonModePasses ); ++i )
	{
		if( !passRuns[i] )
		{
			continue;
		}
		const PolygonModePass &pass = g_polygonModePasses[i];
		const float width = pass.width( state );
		glPolygonMode( GL_FRONT_AND_BACK, pass.polygonMode );
		glEnable( pass.polygonOffset );
		glPolygonOffset( pass.offsetFactor * width, pass.offsetUnits );
		pass.setSize( pass.sizeFactor * width );
		setCs( currentShader, pass.color( state ), deferred );
		ScopedPassDraw draw( deferred, drawsOnlyInPasses );
		render( state, pass.style );
	}

	// An empty bound would be drawn as lines out to the largest floats.
	if( drawBound && !idRender && !bound().isEmpty() )
	{
		const Shader::Setup *setup = boundSetup();
		Shader::Setup::ScopedBinding boundBinding( *setup );
		glLineWidth( 1 );
		setCs( setup->shader(), Detail::stateValue<BoundColorStateComponent>( state ), deferred );
		ScopedPassDraw draw( deferred, true );
		glDrawArrays( GL_LINES, 0, 24 );
	}
}

void Primitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	if( primVar.interpolation == VorcelScene::PrimitiveVariable::Constant )
	{
		addUniformAttribute( name, primVar.expandedData() );
	}
	else
	{
		addVertexAttribute( name, primVar.expandedData() );
	}
}

bool Primitive::addDrawnPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar, size_t numVertices, const char *context )
{
	if( primVar.data )
	{
		// Expanded, a variable holds one value per index.
		const size_t values = primVar.indices ? primVar.indices->readable().size() : Detail::vertexValueCount( primVar.data.get() );
		const size_t needed = primVar.interpolation == VorcelScene::PrimitiveVariable::Constant ? 1 : numVertices;
		if( values < needed )
		{
			warnTooFewValues( context, name, values, needed );
			return false;
		}
	}
	Primitive::addPrimitiveVariable( name, primVar );
	return true;
}

std::vector<std::string> Primitive::forgetShortVertexAttributes( size_t numVertices, const char *context )
{
	std::vector<std::string> forgotten;
	for( AttributeMap::iterator it = m_vertexAttributes.begin(); it != m_vertexAttributes.end(); )
	{
		const size_t values = Detail::vertexValueCount( it->second.get() );
		if( values < numVertices )
		{
			warnTooFewValues( context, it->first, values, numVertices );
			forgotten.push_back( it->first );
			it = m_vertexAttributes.erase( it );
		}
		else
		{
			++it;
		}
	}
	return forgotten;
}

const Shader::Setup *Primitive::shaderSetup( const Shader *shader, State *state ) const
{
	if( shader == m_firstShader )
	{
		return m_firstSetup;
	}
	for( const Shader::SetupPtr &setup : m_shaderSetups )
	{
		if( setup->shader() == shader )
		{
			return setup.get();
		}
	}

	Shader::SetupPtr setup = new Shader::Setup( Shader::ConstPtr( shader ) );
	addPrimitiveVariablesToShaderSetup( setup.get() );
	m_shaderSetups.push_back( setup );
	if( !m_firstSetup )
	{
		m_firstShader = shader;
		m_firstSetup = setup.get();
	}
	return setup.get();
}

void Primitive::render( const State *currentState, Vorcel::TypeId style ) const
{
	renderInstances( 1 );
}

void Primitive::addPrimitiveVariablesToShaderSetup( Shader::Setup *shaderSetup, const std::string &vertexPrefix, GLuint vertexDivisor ) const
{
	for( const auto &attribute : m_vertexAttributes )
	{
		const std::string name = vertexPrefix + attribute.first;
		shaderSetup->addVertexAttribute( name, attribute.second, vertexDivisor );
		shaderSetup->addUniformParameter( name + "Active", new Vorcel::BoolData( true ) );
	}

	for( const auto &attribute : m_uniformAttributes )
	{
		shaderSetup->addUniformParameter( attribute.first, attribute.second );
	}
}

bool Primitive::depthSortRequested( const State *state ) const
{
	return Detail::stateValue<TransparencySort>( state ) && Detail::stateValue<TransparentShadingStateComponent>( state );
}

void Primitive::addVertexAttribute( const std::string &name, Vorcel::ConstDataPtr data )
{
	m_vertexAttributes[name] = ownCopy( data );
}

void Primitive::addUniformAttribute( const std::string &name, Vorcel::ConstDataPtr data )
{
	m_uniformAttributes[name] = ownCopy( data );
}

void Primitive::adoptVertexAttribute( const std::string &name, Vorcel::ConstDataPtr data )
{
	m_vertexAttributes[name] = data;
}

const Shader::Setup *Primitive::boundSetup() const
{
	if( !m_boundShaderSetup )
	{
		Shader::SetupPtr setup = new Shader::Setup( Shader::ConstPtr( Shader::constant() ) );
		setup->addVertexAttribute( "vertexP", boxEdges( bound() ) );
		m_boundShaderSetup = setup;
	}
	return m_boundShaderSetup.get();
}
