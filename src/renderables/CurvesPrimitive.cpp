/*
 * Draws curves as GL lines or as ribbons, straight between vertices or along a cubic basis. The
 * state and GLSL version pick one of these four forms, and both the shader set-up and the draw ask
 * for it, so that the program and the index list agree. Straight lines go through the base class's
 * set-up; the other forms get a geometry stage fed with four indices per segment. Index buffers
 * and set-ups are made on first use and then kept, so "P" and the other variables must be added
 * before the first draw. GL selection has its own path, with geometry made on the CPU.
 */
#include "VorcelGL/CurvesPrimitive.h"

#include "CurvesIndices.h"
#include "CurvesRibbons.h"
#include "GeometryStageInput.h"
#include "PassRules.h"
#include "../resources/DriverWorkarounds.h"
#include "../resources/GLScopes.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/MurmurHash.h"

#include <algorithm>

using namespace VorcelGL;

//////////////////////////////////////////////////////////////////////////
// State components. They register before the primitive's own type.
//////////////////////////////////////////////////////////////////////////

namespace VorcelGL
{

VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_CURVESPRIMITIVE_STATECOMPONENTS, CurvesPrimitive )

} // namespace VorcelGL

VORCEL_DEFINE_RUNTIMETYPED( CurvesPrimitive )

//////////////////////////////////////////////////////////////////////////
// MemberData
//////////////////////////////////////////////////////////////////////////

struct CurvesPrimitive::MemberData : public Vorcel::RefCounted
{

	// The counts are copied, so later edits of the caller's list do not reach this primitive, and
	// a null list becomes an empty one that draws nothing.
	MemberData( const Vorcel::CubicBasisf &basis, bool periodic, Vorcel::ConstIntVectorDataPtr vertsPerCurve, float width )
		:	basis( basis ), periodic( periodic ),
			vertsPerCurve( new Vorcel::IntVectorData( vertsPerCurve ? vertsPerCurve->readable() : std::vector<int>() ) ),
			width( width ), numVertices( 0 )
	{
		// Negative counts add nothing, as in the index lists: counts of 4, -1 and 3 claim 7
		// vertices.
		for( int n : this->vertsPerCurve->readable() )
		{
			numVertices += std::max( n, 0 );
		}
	}

	// Empty until "P" brings points.
	Imath::Box3f bound;
	Vorcel::CubicBasisf basis;
	bool periodic;
	Vorcel::ConstIntVectorDataPtr vertsPerCurve;
	float width;
	// What the counts claim: every vertex attribute but "P" must hold as many values. "P" itself
	// may hold fewer, and the index lists then stop at its end.
	size_t numVertices;
	// Null until a "P" of V3f vector type is added; numPoints() then gives 0 and the index lists
	// come out empty.
	Vorcel::ConstV3fVectorDataPtr points;

	// An index list as a buffer, made at the first draw that needs it: for GL lines, for cubic
	// segments and for linear segments.
	struct IndexBuffer
	{
		ConstBufferPtr buffer;
		unsigned count = 0;
		// Kept apart from the buffer pointer, so that a list that gave no usable buffer is not
		// made again at every draw.
		bool built = false;
	};
	IndexBuffer vertIds;
	IndexBuffer adjacencyVertIds;
	IndexBuffer linearAdjacencyVertIds;

	struct GeometrySetup
	{
		// The shader that was asked for, which serves as the search key. The set-up may hold
		// another one, with a built-in geometry stage added.
		ConstShaderPtr shader;
		Shader::SetupPtr setup;
		bool linear;
		bool ribbons;
		// The set-up holds the shader component's parameter values, so two components of one
		// shader but different values must not share it.
		Vorcel::MurmurHash shaderComponentHash;
	};
	std::vector<GeometrySetup> geometrySetups;

	// GL selection on Mesa takes no notice of geometry stages: it would hit the adjacency
	// primitives' control points as lines. In that mode cubic lines are drawn as GL lines along the
	// curve, and ribbons as triangles of their full width, both made here as the stages make them
	// and fed to the selection shader from client memory. One set-up per shader, holding nothing
	// but the program.
	std::vector<Imath::V3f> selectionLines;
	bool selectionLinesBuilt = false;
	struct SelectionSetup
	{
		ConstShaderPtr shader;
		Shader::SetupPtr setup;
	};
	std::vector<SelectionSetup> selectionSetups;

	// The shader of the selection set-up whose program is current, or null when the program is
	// another (a host shader's own geometry stage, which takes the adjacency primitives).
	const Shader *boundSelectionShader() const
	{
		// Spares the GL query when no selection set-up was ever made.
		if( selectionSetups.empty() )
		{
			return nullptr;
		}
		GLint program = 0;
		glGetIntegerv( GL_CURRENT_PROGRAM, &program );
		for( const SelectionSetup &s : selectionSetups )
		{
			if( s.shader->program() == GLuint( program ) )
			{
				return s.shader.get();
			}
		}
		return nullptr;
	}

	// The cubic segments as GL_LINES pairs, ten points along each segment as the cubic stages draw
	// it. They do not depend on the view, so they are made once.
	const std::vector<Imath::V3f> &ensureSelectionLines()
	{
		if( selectionLinesBuilt )
		{
			return selectionLines;
		}
		selectionLinesBuilt = true;
		// Without points this list is empty, so the loop below never touches the null `points`.
		const std::vector<unsigned> indices = Detail::curvesAdjacencyIndices( vertsPerCurve->readable(), basis, periodic, numPoints() );
		for( size_t i = 0; i + 3 < indices.size(); i += 4 )
		{
			const std::vector<Imath::V3f> &p = points->readable();
			Imath::V3f previous;
			// t runs from 0 to 1 in steps of 1/9, the same values as in
			// cubicLinesGeometrySource(), so change both together. Ten points give nine lines,
			// hence 18 vertices per segment.
			for( int j = 0; j < 10; ++j )
			{
				const Imath::V3f current = basis( j / 9.0f, p[indices[i]], p[indices[i + 1]], p[indices[i + 2]], p[indices[i + 3]] );
				// The first point has no predecessor to join to.
				if( j )
				{
					selectionLines.push_back( previous );
					selectionLines.push_back( current );
				}
				previous = current;
			}
		}
		return selectionLines;
	}

	// Ribbons face the eye, so their triangles are made afresh for the view of every draw.
	std::vector<Imath::V3f> selectionRibbons( bool linear, const Detail::RibbonView &view ) const
	{
		// Needed here because the points are dereferenced below even when the index list is empty.
		if( !points )
		{
			return {};
		}
		const std::vector<int> &counts = vertsPerCurve->readable();
		if( linear )
		{
			// Each form needs its own index list: the linear one holds a segment's end points
			// between their neighbours, the cubic one its four control points. Both have four
			// indices per segment, so a mix-up would draw wrong shapes and raise no error.
			return Detail::linearRibbonTriangles( points->readable(), Detail::curvesLinearAdjacencyIndices( counts, basis, periodic, numPoints() ), width, view );
		}
		return Detail::cubicRibbonTriangles( points->readable(), Detail::curvesAdjacencyIndices( counts, basis, periodic, numPoints() ), basis, width, view );
	}

	size_t numPoints() const
	{
		return points ? points->readable().size() : 0;
	}

	// Turns the list that `makeIndices` makes into a buffer through the shared cache, so equal
	// lists share one, unless that was done before.
	template<typename MakeIndices>
	void ensure( IndexBuffer &indexBuffer, MakeIndices makeIndices )
	{
		if( indexBuffer.built )
		{
			return;
		}
		// `makeIndices` runs only on this path, so later draws do not pay for the list.
		Vorcel::UIntVectorDataPtr data = new Vorcel::UIntVectorData( makeIndices() );
		Vorcel::RunTimeTypedPtr converted = CachedConverter::defaultCachedConverter()->convert( data.get() );
		// A conversion result that is no Buffer becomes null here, and the draws then skip it.
		indexBuffer.buffer = Vorcel::runTimeCast<const Buffer>( Vorcel::ConstRunTimeTypedPtr( converted ) );
		indexBuffer.count = data->readable().size();
		// Set last: if the conversion throws, the next draw tries again.
		indexBuffer.built = true;
	}

	void drawElements( const IndexBuffer &indexBuffer, GLenum mode ) const
	{
		// An empty list, a failed conversion or a program that does not take this kind of
		// primitive draws nothing.
		if( !indexBuffer.buffer || !indexBuffer.count || !Detail::currentProgramTakes( mode ) )
		{
			return;
		}
		// The null pointer in the draw call is an offset into the bound element buffer, so the
		// binding must last until the call is done.
		Buffer::ScopedBinding binding( *indexBuffer.buffer, GL_ELEMENT_ARRAY_BUFFER );
		glDrawElements( mode, indexBuffer.count, GL_UNSIGNED_INT, nullptr );
	}

};

//////////////////////////////////////////////////////////////////////////
// CurvesPrimitive
//////////////////////////////////////////////////////////////////////////

CurvesPrimitive::CurvesPrimitive( const Vorcel::CubicBasisf &basis, bool periodic, Vorcel::ConstIntVectorDataPtr vertsPerCurve, float width )
	:	m_memberData( new MemberData( basis, periodic, vertsPerCurve, width ) )
{
}

CurvesPrimitive::~CurvesPrimitive()
{
}

Imath::Box3f CurvesPrimitive::bound() const
{
	return m_memberData->bound;
}

void CurvesPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	if( name == "P" )
	{
		Vorcel::ConstV3fVectorDataPtr points = Vorcel::runTimeCast<const Vorcel::V3fVectorData>( Vorcel::ConstDataPtr( primVar.expandedData() ) );
		if( points )
		{
			// A copy of its own, for the index limits and the CPU selection geometry; the GL
			// attribute comes from the base class call below.
			m_memberData->points = new Vorcel::V3fVectorData( points->readable() );
			for( const Imath::V3f &p : points->readable() )
			{
				m_memberData->bound.extendBy( p );
			}
		}
		else
		{
			// A "P" of another type leaves no points to index, so nothing is drawn.
			m_memberData->points = nullptr;
		}
		// Goes straight to the base class, past the check against numVertices, because "P" may be
		// shorter than the counts claim.
		Primitive::addPrimitiveVariable( name, primVar );
		return;
	}
	addDrawnPrimitiveVariable( name, primVar, m_memberData->numVertices, "CurvesPrimitive::addPrimitiveVariable" );
}

void CurvesPrimitive::renderMode( const State *state, bool &linear, bool &ribbons ) const
{
	if( glslVersion() < 150 )
	{
		// No geometry stages: everything is a GL line between consecutive vertices.
		linear = true;
		ribbons = false;
		return;
	}

	// A linear basis settles the matter without asking the state; IgnoreBasis only matters for
	// cubic ones, which it draws straight from vertex to vertex.
	if( m_memberData->basis == Vorcel::CubicBasisf::linear() )
	{
		linear = true;
	}
	else
	{
		linear = Detail::stateValue<IgnoreBasis>( state );
	}
	ribbons = !Detail::stateValue<UseGLLines>( state );
}

namespace
{

bool pickingWithGLSelect()
{
	const Selector *selector = Selector::currentSelector();
	return selector && selector->mode() == Selector::GLSelect;
}

bool perspectiveProjection()
{
	// glGetFloatv writes columns one after another, so [2][3] is the element that takes -z into w:
	// -1 after glFrustum, 0 after glOrtho.
	Imath::M44f projection;
	glGetFloatv( GL_PROJECTION_MATRIX, projection.getValue() );
	return projection[2][3] != 0.0f;
}

void renderForGLSelection( CurvesPrimitive::MemberData &d, const Shader &selectionShader, bool linear, bool ribbons )
{
	// A selection shader without this attribute has nowhere to take positions from, so nothing is
	// drawn or hit.
	const Shader::Parameter *position = selectionShader.vertexAttribute( "vertexP" );
	if( !position )
	{
		return;
	}
	if( !ribbons )
	{
		// Only cubic lines come here: linear ones have no geometry stage to stand in for.
		const std::vector<Imath::V3f> &lines = d.ensureSelectionLines();
		if( !lines.empty() )
		{
			Detail::ScopedClientPositions positions( position->location, lines );
			glDrawArrays( GL_LINES, 0, GLsizei( lines.size() ) );
		}
		return;
	}

	Detail::workaround( Detail::Workaround::SelectionRibbonsMadeOnTheCPU );
	// Stays alive to the end of the function, so it covers both the making of the triangles and
	// their draw.
	Detail::ScopedCameraSpace cameraSpace;
	const std::vector<Imath::V3f> triangles = d.selectionRibbons( linear, { cameraSpace.modelView(), perspectiveProjection() } );
	if( !triangles.empty() )
	{
		Detail::ScopedClientPositions positions( position->location, triangles );
		glDrawArrays( GL_TRIANGLES, 0, GLsizei( triangles.size() ) );
	}
}

} // namespace

// Returns a pointer owned by this primitive or its base class. The lists below hold
// reference-counted pointers, so a set-up stays where it is when they grow.
const Shader::Setup *CurvesPrimitive::shaderSetup( const Shader *shader, State *state ) const
{
	bool linear, ribbons;
	renderMode( state, linear, ribbons );
	// The one form that needs no geometry stage.
	if( linear && !ribbons )
	{
		return Primitive::shaderSetup( shader, state );
	}

	MemberData &d = *m_memberData;
	// A shader with its own geometry stage is left to the ordinary path, and render() then finds
	// no selection program bound and draws the adjacency primitives.
	if( pickingWithGLSelect() && shader->geometrySource().empty() )
	{
		Detail::workaround( Detail::Workaround::SelectionIgnoresGeometryStages );
		Detail::workaround( Detail::Workaround::SelectionRibbonsMadeOnTheCPU );
		for( const MemberData::SelectionSetup &s : d.selectionSetups )
		{
			if( s.shader.get() == shader )
			{
				return s.setup.get();
			}
		}
		// The bare shader, without primitive variables: renderForGLSelection() feeds the positions
		// itself.
		Shader::SetupPtr setup = new Shader::Setup( shader );
		d.selectionSetups.push_back( { shader, setup } );
		return setup.get();
	}

	const ShaderStateComponent *shaderComponent = Detail::stateComponent<ShaderStateComponent>( state );
	const Vorcel::MurmurHash componentHash = shaderComponent->hash();

	for( const MemberData::GeometrySetup &s : d.geometrySetups )
	{
		// All four must match. The same shader drawn first as cubic lines and then as cubic
		// ribbons needs two programs, and so two entries.
		if( s.shader.get() == shader && s.linear == linear && s.ribbons == ribbons && s.shaderComponentHash == componentHash )
		{
			return s.setup.get();
		}
	}

	ConstShaderPtr geometryShader = shader;
	// A geometry stage supplied by the host is kept as it is; a built-in one is put in only where
	// there is none.
	if( shader->geometrySource().empty() )
	{
		if( !ribbons )
		{
			// Lines fall back on the constant fragment source when the shader brings none of its
			// own.
			const std::string &fragmentSource = shader->fragmentSource().empty() ? Shader::constantFragmentSource() : shader->fragmentSource();
			geometryShader = shaderComponent->shaderLoader()->create( shader->vertexSource(), cubicLinesGeometrySource(), fragmentSource );
		}
		else
		{
			const std::string &geometrySource = linear ? linearRibbonsGeometrySource() : cubicRibbonsGeometrySource();
			geometryShader = shaderComponent->shaderLoader()->create( shader->vertexSource(), geometrySource, shader->fragmentSource() );
		}
	}

	Shader::SetupPtr setup = new Shader::Setup( geometryShader );
	shaderComponent->addParametersToShaderSetup( setup.get() );
	addPrimitiveVariablesToShaderSetup( setup.get(), "vertex", 0 );
	setup->addUniformParameter( "basis", new Vorcel::M44fData( d.basis.matrix ) );
	const float w = d.width;
	setup->addUniformParameter( "width", new Vorcel::M44fData( Imath::M44f( w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w ) ) );

	// Filed under the shader passed in, not `geometryShader`, or the search above would never find
	// it again.
	d.geometrySetups.push_back( { shader, setup, linear, ribbons, componentHash } );
	return setup.get();
}

void CurvesPrimitive::render( const State *currentState, Vorcel::TypeId style ) const
{
	// Must give the same answer as in shaderSetup(), so both need the same state; otherwise the
	// bound program would not fit the indices drawn here.
	bool linear, ribbons;
	renderMode( currentState, linear, ribbons );

	if( !ribbons )
	{
		// Ribbons skip this, being triangles with a width of their own. A false result means that
		// this pass draws no lines.
		if( !Detail::sizeGLPointsOrLinesForPass<GLLineWidth>( currentState, style, glLineWidth ) )
		{
			return;
		}
		if( linear )
		{
			renderInstances( 1 );
			return;
		}
	}

	if( pickingWithGLSelect() )
	{
		Detail::workaround( Detail::Workaround::SelectionIgnoresGeometryStages );
		// Null when a host shader's own geometry stage is bound; the draw then goes on to the
		// adjacency primitives below.
		if( const Shader *selectionShader = m_memberData->boundSelectionShader() )
		{
			renderForGLSelection( *m_memberData, *selectionShader, linear, ribbons );
			return;
		}
	}

	if( linear )
	{
		ensureLinearAdjacencyVertIds();
		m_memberData->drawElements( m_memberData->linearAdjacencyVertIds, GL_LINES_ADJACENCY );
	}
	else
	{
		ensureAdjacencyVertIds();
		m_memberData->drawElements( m_memberData->adjacencyVertIds, GL_LINES_ADJACENCY );
	}
}

// Draws straight GL lines between vertices whatever renderMode() says, so instances show neither
// ribbons nor the cubic basis.
void CurvesPrimitive::renderInstances( size_t numInstances ) const
{
	ensureVertIds();
	const MemberData::IndexBuffer &lines = m_memberData->vertIds;
	if( !lines.buffer || !lines.count || !Detail::currentProgramTakes( GL_LINES ) )
	{
		return;
	}
	Buffer::ScopedBinding binding( *lines.buffer, GL_ELEMENT_ARRAY_BUFFER );
	glDrawElementsInstancedARB( GL_LINES, lines.count, GL_UNSIGNED_INT, nullptr, numInstances );
}

// This and the two functions below can be const because they change only what m_memberData points
// to. The lambda may hold `d` by reference, since ensure() calls it before returning.
void CurvesPrimitive::ensureVertIds() const
{
	MemberData &d = *m_memberData;
	d.ensure( d.vertIds, [&d] { return Detail::curvesLineIndices( d.vertsPerCurve->readable(), d.periodic, d.numPoints() ); } );
}

void CurvesPrimitive::ensureAdjacencyVertIds() const
{
	MemberData &d = *m_memberData;
	d.ensure( d.adjacencyVertIds, [&d] { return Detail::curvesAdjacencyIndices( d.vertsPerCurve->readable(), d.basis, d.periodic, d.numPoints() ); } );
}

void CurvesPrimitive::ensureLinearAdjacencyVertIds() const
{
	MemberData &d = *m_memberData;
	d.ensure( d.linearAdjacencyVertIds, [&d] { return Detail::curvesLinearAdjacencyIndices( d.vertsPerCurve->readable(), d.basis, d.periodic, d.numPoints() ); } );
}

//////////////////////////////////////////////////////////////////////////
// Built-in geometry stages
//////////////////////////////////////////////////////////////////////////

const std::string &CurvesPrimitive::cubicLinesGeometrySource()
{
	// One strip of ten vertices per segment. The string is built at the first call and lives as
	// long as the process, so the reference returned stays valid.
	static const std::string g_source = R"glsl(#version 150 compatibility
#include "VorcelGL/CurvesPrimitive.h"
VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_LINES_PARAMETERS
void main()
{
	for( int i = 0; i < 10; i++ )
	{
		float t = i / 9.0;
		vec4 coeffs = VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t );
		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs )
		gl_Position = VORCELGL_CURVESPRIMITIVE_POSITION( coeffs );
		EmitVertex();
	}
})glsl";
	return g_source;
}

const std::string &CurvesPrimitive::cubicRibbonsGeometrySource()
{
	// Two vertices for each of ten values of t, one to either side of the curve: a strip of 20.
	// The second vertex of a pair repeats all its outputs because GLSL leaves them undefined after
	// EmitVertex(). The u coordinate is 0 on one edge and 1 on the other, and v is t, so v starts
	// again at 0 in every segment.
	static const std::string g_source = R"glsl(#version 150 compatibility

#include "VorcelGL/CurvesPrimitive.h"

VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_RIBBONS_PARAMETERS

void main()
{
	for( int i = 0; i < 10; i++ )
	{
		float t = float( i ) / 9.0;

		vec4 coeffs = VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t );
		vec4 derivCoeffs = VORCELGL_CURVESPRIMITIVE_DERIVATIVE_COEFFICIENTS( t );

		vec4 p;
		vec4 n;
		vec4 uTangent;
		vec4 vTangent;

		VORCELGL_CURVESPRIMITIVE_CUBICFRAME( coeffs, derivCoeffs, p, n, uTangent, vTangent );

		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs );
		fragmentN = n.xyz;
		fragmentI = -n.xyz;
		fragmentuv = vec2( 0.0, t );
		gl_Position = p + width * uTangent;
		EmitVertex();

		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs );
		fragmentN = n.xyz;
		fragmentI = -n.xyz;
		fragmentuv = vec2( 1.0, t );
		gl_Position = p - width * uTangent;
		EmitVertex();
	}
}
)glsl";
	return g_source;
}

const std::string &CurvesPrimitive::linearRibbonsGeometrySource()
{
	// A segment is one quad here: i is 0 for its start and 1 for its end, with two vertices each,
	// so the strip has four. Outputs are assigned again before each EmitVertex() for the same
	// reason as in the cubic stage.
	static const std::string g_source = R"glsl(#version 150 compatibility

#include "VorcelGL/CurvesPrimitive.h"

VORCELGL_CURVESPRIMITIVE_DECLARE_LINEAR_RIBBONS_PARAMETERS

void main()
{
	for( int i = 0; i < 2; i++ )
	{
		vec4 p; vec4 n; vec4 uTangent; vec4 vTangent;
		VORCELGL_CURVESPRIMITIVE_LINEARFRAME( i, p, n, uTangent, vTangent );
		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i );
		fragmentN = n.xyz;
		fragmentI = -n.xyz;
		gl_Position = p + width * uTangent;
		EmitVertex();
		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i );
		fragmentN = n.xyz;
		fragmentI = -n.xyz;
		gl_Position = p - width * uTangent;
		EmitVertex();
	}
}
)glsl";
	return g_source;
}
