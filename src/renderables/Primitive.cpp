#include "VorcelGL/Primitive.h"

#include "VertexValueCount.h"

#include "../resources/CurrentVertexState.h"
#include "../shading/KeptPrograms.h"

#include "VorcelGL/Selector.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/MurmurHash.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"
#include "boost/noncopyable.hpp"

#include <algorithm>

using namespace VorcelGL;

//////////////////////////////////////////////////////////////////////////
// The state components that steer the passes. Their registrations run at load in this order,
// before the primitive type's own.
//////////////////////////////////////////////////////////////////////////

namespace VorcelGL
{

VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::DrawBound, "Primitive::DrawBound", false )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::DrawWireframe, "Primitive::DrawWireframe", false )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::WireframeWidth, "Primitive::WireframeWidth", 1.0f )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::DrawSolid, "Primitive::DrawSolid", true )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::DrawOutline, "Primitive::DrawOutline", false )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::OutlineWidth, "Primitive::OutlineWidth", 1.0f )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::DrawPoints, "Primitive::DrawPoints", false )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::PointWidth, "Primitive::PointWidth", 1.0f )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::Selectable, "Primitive::Selectable", true )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( Primitive::TransparencySort, "Primitive::TransparencySort", true )

template class TypedStateComponent<bool, 105002>;
template class TypedStateComponent<bool, 105003>;
template class TypedStateComponent<float, 105020>;
template class TypedStateComponent<bool, 105004>;
template class TypedStateComponent<bool, 105005>;
template class TypedStateComponent<float, 105021>;
template class TypedStateComponent<bool, 105022>;
template class TypedStateComponent<float, 105023>;
template class TypedStateComponent<bool, 105080>;
template class TypedStateComponent<bool, 105034>;

} // namespace VorcelGL

VORCEL_DEFINE_RUNTIMETYPED( Primitive )

//////////////////////////////////////////////////////////////////////////
// Helpers
//////////////////////////////////////////////////////////////////////////

namespace
{

const GLbitfield g_passAttributes = GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_POINT_BIT;

/// Pushes the attributes the passes change and pops them however the scope is left.
class ScopedPassAttributes : boost::noncopyable
{

	public :

		ScopedPassAttributes()
		{
			// So that a colour the caller set just before still belongs to the caller's own level.
			Detail::flushCurrentVertexState();
			glPushAttrib( g_passAttributes );
		}

		~ScopedPassAttributes()
		{
			glPopAttrib();
		}

};

template<typename T>
const typename T::ValueType &value( const State *state )
{
	return static_cast<const T *>( state->get( T::staticTypeId() ) )->value();
}

/// GL refuses a line or point width that is not above zero, keeping the last one and leaving an
/// error pending: a pass of such a width (or of none, a NaN) draws nothing.
bool isWidth( float width )
{
	return width > 0.0f;
}

/// An ID is no colour to blend a coverage into: smoothing would spoil the IDs along the edges, and
/// Mesa's llvmpipe (22.3) crashes compiling smooth lines for the integer ID target. The pass
/// attributes keep all three switches.
void disableSmoothing()
{
	glDisable( GL_POINT_SMOOTH );
	glDisable( GL_LINE_SMOOTH );
	glDisable( GL_POLYGON_SMOOTH );
}

void setCs( const Shader *currentShader, const Imath::Color4f &color )
{
	if( const Shader::Parameter *cs = currentShader->csParameter() )
	{
		glUniform3fv( cs->location, 1, color.getValue() );
	}
}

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

	ShaderStateComponent *shaderComponent = static_cast<ShaderStateComponent *>( state->get( ShaderStateComponent::staticTypeId() ) );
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
{
}

Primitive::~Primitive()
{
}

void Primitive::render( State *state ) const
{
	const Selector *selector = Selector::currentSelector();
	if( selector && !value<Selectable>( state ) )
	{
		return;
	}

	ScopedPassAttributes attributes;

	const bool drawSolid = value<DrawSolid>( state );
	if( selector && selector->mode() == Selector::GLSelect && drawSolid )
	{
		// GL selection records hits per name, not per pass: one solid draw is all it needs.
		const Shader::Setup *flatSetup = flatConstantShaderSetup( state, false );
		Shader::Setup::ScopedBinding flatBinding( *flatSetup );
		Shader::Setup::ScopedBinding ownBinding( *shaderSetup( flatSetup->shader(), state ) );
		render( state, DrawSolid::staticTypeId() );
		return;
	}

	const bool idRender = selector && selector->mode() == Selector::IDRender;
	if( idRender )
	{
		disableSmoothing();
	}

	if( drawSolid )
	{
		glDepthMask( depthSortRequested( state ) ? GL_FALSE : GL_TRUE );

		const Shader::Setup *stateSetup = idRender ?
			flatConstantShaderSetup( state, true ) :
			static_cast<ShaderStateComponent *>( state->get( ShaderStateComponent::staticTypeId() ) )->shaderSetup()
		;
		Shader::Setup::ScopedBinding stateBinding( *stateSetup );
		const Shader::Setup *ownSetup = shaderSetup( stateSetup->shader(), state );
		Shader::Setup::ScopedBinding ownBinding( *ownSetup );
		if( !stateSetup->hasCsValue() && !ownSetup->hasCsValue() )
		{
			setCs( ownSetup->shader(), value<Color>( state ) );
		}
		render( state, DrawSolid::staticTypeId() );
	}

	const bool drawOutline = value<DrawOutline>( state ) && isWidth( value<OutlineWidth>( state ) );
	const bool drawWireframe = value<DrawWireframe>( state ) && isWidth( value<WireframeWidth>( state ) );
	const bool drawPoints = value<DrawPoints>( state ) && isWidth( value<PointWidth>( state ) );
	const bool drawBound = value<DrawBound>( state );
	if( !drawOutline && !drawWireframe && !drawPoints && !drawBound )
	{
		return;
	}

	const Shader::Setup *flatSetup = flatConstantShaderSetup( state, idRender );
	Shader::Setup::ScopedBinding flatBinding( *flatSetup );
	const Shader::Setup *ownSetup = shaderSetup( flatSetup->shader(), state );
	Shader::Setup::ScopedBinding ownBinding( *ownSetup );
	// The colours go to the program that is current, which is the own set-up's: for primitives
	// that derive a shader of their own it is not the flat one, and "Cs" may sit elsewhere in it.
	const Shader *currentShader = ownSetup->shader();

	if( drawWireframe )
	{
		const float width = value<WireframeWidth>( state );
		glPolygonMode( GL_FRONT_AND_BACK, GL_LINE );
		glEnable( GL_POLYGON_OFFSET_LINE );
		glPolygonOffset( -width, -1 );
		glLineWidth( width );
		setCs( currentShader, value<WireframeColorStateComponent>( state ) );
		render( state, DrawWireframe::staticTypeId() );
	}

	if( drawPoints )
	{
		const float width = value<PointWidth>( state );
		glPolygonMode( GL_FRONT_AND_BACK, GL_POINT );
		glEnable( GL_POLYGON_OFFSET_POINT );
		glPolygonOffset( -2 * width, -1 );
		glPointSize( width );
		setCs( currentShader, value<PointColorStateComponent>( state ) );
		render( state, DrawPoints::staticTypeId() );
	}

	if( drawOutline )
	{
		// Pushed behind the surface and twice as wide, so that only the silhouette shows.
		const float width = value<OutlineWidth>( state );
		glPolygonMode( GL_FRONT_AND_BACK, GL_LINE );
		glEnable( GL_POLYGON_OFFSET_LINE );
		glPolygonOffset( 4 * width, 1 );
		glLineWidth( 2 * width );
		setCs( currentShader, value<OutlineColorStateComponent>( state ) );
		render( state, DrawOutline::staticTypeId() );
	}

	// An empty bound would be drawn as lines out to the largest floats.
	if( drawBound && !idRender && !bound().isEmpty() )
	{
		const Shader::Setup *setup = boundSetup();
		Shader::Setup::ScopedBinding boundBinding( *setup );
		glLineWidth( 1 );
		setCs( setup->shader(), value<BoundColorStateComponent>( state ) );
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
	return value<TransparencySort>( state ) && value<TransparentShadingStateComponent>( state );
}

void Primitive::addVertexAttribute( const std::string &name, Vorcel::ConstDataPtr data )
{
	m_vertexAttributes[name] = ownCopy( data );
}

void Primitive::addUniformAttribute( const std::string &name, Vorcel::ConstDataPtr data )
{
	m_uniformAttributes[name] = ownCopy( data );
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
