#include "VorcelGL/CurvesPrimitive.h"

#include "CurvesIndices.h"
#include "GeometryStageInput.h"
#include "../resources/DriverWorkarounds.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/MurmurHash.h"

using namespace VorcelGL;

//////////////////////////////////////////////////////////////////////////
// State components. They register before the primitive's own type.
//////////////////////////////////////////////////////////////////////////

namespace VorcelGL
{

VORCELGL_DEFINE_TYPEDSTATECOMPONENT( CurvesPrimitive::IgnoreBasis, "CurvesPrimitive::IgnoreBasis", false )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( CurvesPrimitive::UseGLLines, "CurvesPrimitive::UseGLLines", false )
VORCELGL_DEFINE_TYPEDSTATECOMPONENT( CurvesPrimitive::GLLineWidth, "CurvesPrimitive::GLLineWidth", 1.0f )

template class TypedStateComponent<bool, 105052>;
template class TypedStateComponent<bool, 105051>;
template class TypedStateComponent<float, 105050>;

} // namespace VorcelGL

VORCEL_DEFINE_RUNTIMETYPED( CurvesPrimitive )

//////////////////////////////////////////////////////////////////////////
// MemberData
//////////////////////////////////////////////////////////////////////////

struct CurvesPrimitive::MemberData : public Vorcel::RefCounted
{

	MemberData( const Vorcel::CubicBasisf &basis, bool periodic, Vorcel::ConstIntVectorDataPtr vertsPerCurve, float width )
		:	basis( basis ), periodic( periodic ),
			vertsPerCurve( new Vorcel::IntVectorData( vertsPerCurve ? vertsPerCurve->readable() : std::vector<int>() ) ),
			width( width ),
			numVertIds( 0 ), numAdjacencyVertIds( 0 ), numLinearAdjacencyVertIds( 0 ),
			vertIdsBuilt( false ), adjacencyVertIdsBuilt( false ), linearAdjacencyVertIdsBuilt( false )
	{
	}

	Imath::Box3f bound;
	Vorcel::CubicBasisf basis;
	bool periodic;
	Vorcel::ConstIntVectorDataPtr vertsPerCurve;
	float width;
	Vorcel::ConstV3fVectorDataPtr points;

	ConstBufferPtr vertIdsBuffer;
	unsigned numVertIds;
	ConstBufferPtr adjacencyVertIdsBuffer;
	unsigned numAdjacencyVertIds;
	ConstBufferPtr linearAdjacencyVertIdsBuffer;
	unsigned numLinearAdjacencyVertIds;
	bool vertIdsBuilt;
	bool adjacencyVertIdsBuilt;
	bool linearAdjacencyVertIdsBuilt;

	struct GeometrySetup
	{
		ConstShaderPtr shader;
		Shader::SetupPtr setup;
		bool linear;
		bool ribbons;
		// The set-up holds the shader component's parameter values, so two components of one
		// shader but different values must not share it.
		Vorcel::MurmurHash shaderComponentHash;
	};
	std::vector<GeometrySetup> geometrySetups;

	// GL selection on Mesa takes no notice of geometry stages: it hits the adjacency primitives'
	// control points as lines. Cubic curves are therefore picked in that mode as GL lines along the
	// curve, evaluated here, one set-up per shader holding them as the positions.
	Vorcel::V3fVectorDataPtr selectionPoints;
	struct SelectionSetup
	{
		ConstShaderPtr shader;
		Shader::SetupPtr setup;
	};
	std::vector<SelectionSetup> selectionSetups;

	// Whether the program current is one of a selection set-up, rather than a host shader's own
	// geometry stage, which takes the adjacency primitives.
	bool selectionSetupIsBound() const
	{
		if( selectionSetups.empty() )
		{
			return false;
		}
		GLint program = 0;
		glGetIntegerv( GL_CURRENT_PROGRAM, &program );
		for( const SelectionSetup &s : selectionSetups )
		{
			if( s.shader->program() == GLuint( program ) )
			{
				return true;
			}
		}
		return false;
	}

	// The cubic segments as GL_LINES pairs, ten points along each segment as the cubic stages draw it.
	const Vorcel::V3fVectorData *ensureSelectionPoints()
	{
		if( selectionPoints )
		{
			return selectionPoints.get();
		}
		selectionPoints = new Vorcel::V3fVectorData;
		std::vector<Imath::V3f> &lines = selectionPoints->writable();
		const std::vector<unsigned> indices = Detail::curvesAdjacencyIndices( vertsPerCurve->readable(), basis, periodic, numPoints() );
		for( size_t i = 0; i + 3 < indices.size(); i += 4 )
		{
			const std::vector<Imath::V3f> &p = points->readable();
			Imath::V3f previous;
			for( int j = 0; j < 10; ++j )
			{
				const Imath::V3f current = basis( j / 9.0f, p[indices[i]], p[indices[i + 1]], p[indices[i + 2]], p[indices[i + 3]] );
				if( j )
				{
					lines.push_back( previous );
					lines.push_back( current );
				}
				previous = current;
			}
		}
		return selectionPoints.get();
	}

	size_t numPoints() const
	{
		return points ? points->readable().size() : 0;
	}

	// Turns an index list into a buffer through the shared cache, so equal lists share one.
	void makeBuffer( const std::vector<unsigned> &indices, ConstBufferPtr &buffer, unsigned &count, bool &built )
	{
		Vorcel::UIntVectorDataPtr data = new Vorcel::UIntVectorData( indices );
		Vorcel::RunTimeTypedPtr converted = CachedConverter::defaultCachedConverter()->convert( data.get() );
		buffer = Vorcel::runTimeCast<const Buffer>( Vorcel::ConstRunTimeTypedPtr( converted ) );
		count = indices.size();
		built = true;
	}

	void drawElements( const ConstBufferPtr &buffer, unsigned count, GLenum mode ) const
	{
		if( !buffer || !count || !Detail::currentProgramTakes( mode ) )
		{
			return;
		}
		Buffer::ScopedBinding binding( *buffer, GL_ELEMENT_ARRAY_BUFFER );
		glDrawElements( mode, count, GL_UNSIGNED_INT, nullptr );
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
			m_memberData->points = new Vorcel::V3fVectorData( points->readable() );
			for( const Imath::V3f &p : points->readable() )
			{
				m_memberData->bound.extendBy( p );
			}
		}
		else
		{
			m_memberData->points = nullptr;
		}
	}
	Primitive::addPrimitiveVariable( name, primVar );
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

	if( m_memberData->basis == Vorcel::CubicBasisf::linear() )
	{
		linear = true;
	}
	else
	{
		linear = static_cast<const IgnoreBasis *>( state->get( IgnoreBasis::staticTypeId() ) )->value();
	}
	ribbons = !static_cast<const UseGLLines *>( state->get( UseGLLines::staticTypeId() ) )->value();
}

namespace
{

bool pickingWithGLSelect()
{
	const Selector *selector = Selector::currentSelector();
	return selector && selector->mode() == Selector::GLSelect;
}

} // namespace

const Shader::Setup *CurvesPrimitive::shaderSetup( const Shader *shader, State *state ) const
{
	bool linear, ribbons;
	renderMode( state, linear, ribbons );
	if( linear && !ribbons )
	{
		return Primitive::shaderSetup( shader, state );
	}

	MemberData &d = *m_memberData;
	if( !linear && pickingWithGLSelect() && shader->geometrySource().empty() )
	{
		Detail::workaround( Detail::Workaround::SelectionIgnoresGeometryStages );
		for( const MemberData::SelectionSetup &s : d.selectionSetups )
		{
			if( s.shader.get() == shader )
			{
				return s.setup.get();
			}
		}
		Shader::SetupPtr setup = new Shader::Setup( shader );
		setup->addVertexAttribute( "vertexP", d.ensureSelectionPoints() );
		d.selectionSetups.push_back( { shader, setup } );
		return setup.get();
	}

	const ShaderStateComponent *shaderComponent = static_cast<const ShaderStateComponent *>(
		state->get( ShaderStateComponent::staticTypeId() )
	);
	const Vorcel::MurmurHash componentHash = shaderComponent->hash();

	for( const MemberData::GeometrySetup &s : d.geometrySetups )
	{
		if( s.shader.get() == shader && s.linear == linear && s.ribbons == ribbons && s.shaderComponentHash == componentHash )
		{
			return s.setup.get();
		}
	}

	ConstShaderPtr geometryShader = shader;
	if( shader->geometrySource().empty() )
	{
		if( !ribbons )
		{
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

	d.geometrySetups.push_back( { shader, setup, linear, ribbons, componentHash } );
	return setup.get();
}

void CurvesPrimitive::render( const State *currentState, Vorcel::TypeId style ) const
{
	bool linear, ribbons;
	renderMode( currentState, linear, ribbons );

	if( !ribbons )
	{
		// Lines are what a wireframe pass draws anyway, so with wireframe on they are drawn there
		// and only there.
		if( style != Primitive::DrawWireframe::staticTypeId() &&
			static_cast<const Primitive::DrawWireframe *>( currentState->get( Primitive::DrawWireframe::staticTypeId() ) )->value() )
		{
			return;
		}
		// GL refuses a width that is not above zero, keeping the last one and leaving an error
		// pending: lines of such a width draw nothing.
		const float width = static_cast<const GLLineWidth *>( currentState->get( GLLineWidth::staticTypeId() ) )->value();
		if( !( width > 0.0f ) )
		{
			return;
		}
		glLineWidth( width );
		if( linear )
		{
			renderInstances( 1 );
			return;
		}
	}

	if( !linear && pickingWithGLSelect() && m_memberData->selectionSetupIsBound() )
	{
		Detail::workaround( Detail::Workaround::SelectionIgnoresGeometryStages );
		const GLsizei count = m_memberData->ensureSelectionPoints()->readable().size();
		if( count )
		{
			glDrawArrays( GL_LINES, 0, count );
		}
		return;
	}

	if( linear )
	{
		ensureLinearAdjacencyVertIds();
		m_memberData->drawElements( m_memberData->linearAdjacencyVertIdsBuffer, m_memberData->numLinearAdjacencyVertIds, GL_LINES_ADJACENCY );
	}
	else
	{
		ensureAdjacencyVertIds();
		m_memberData->drawElements( m_memberData->adjacencyVertIdsBuffer, m_memberData->numAdjacencyVertIds, GL_LINES_ADJACENCY );
	}
}

void CurvesPrimitive::renderInstances( size_t numInstances ) const
{
	ensureVertIds();
	const MemberData &d = *m_memberData;
	if( !d.vertIdsBuffer || !d.numVertIds || !Detail::currentProgramTakes( GL_LINES ) )
	{
		return;
	}
	Buffer::ScopedBinding binding( *d.vertIdsBuffer, GL_ELEMENT_ARRAY_BUFFER );
	glDrawElementsInstancedARB( GL_LINES, d.numVertIds, GL_UNSIGNED_INT, nullptr, numInstances );
}

void CurvesPrimitive::ensureVertIds() const
{
	MemberData &d = *m_memberData;
	if( d.vertIdsBuilt )
	{
		return;
	}
	d.makeBuffer(
		Detail::curvesLineIndices( d.vertsPerCurve->readable(), d.periodic, d.numPoints() ),
		d.vertIdsBuffer, d.numVertIds, d.vertIdsBuilt
	);
}

void CurvesPrimitive::ensureAdjacencyVertIds() const
{
	MemberData &d = *m_memberData;
	if( d.adjacencyVertIdsBuilt )
	{
		return;
	}
	d.makeBuffer(
		Detail::curvesAdjacencyIndices( d.vertsPerCurve->readable(), d.basis, d.periodic, d.numPoints() ),
		d.adjacencyVertIdsBuffer, d.numAdjacencyVertIds, d.adjacencyVertIdsBuilt
	);
}

void CurvesPrimitive::ensureLinearAdjacencyVertIds() const
{
	MemberData &d = *m_memberData;
	if( d.linearAdjacencyVertIdsBuilt )
	{
		return;
	}
	d.makeBuffer(
		Detail::curvesLinearAdjacencyIndices( d.vertsPerCurve->readable(), d.basis, d.periodic, d.numPoints() ),
		d.linearAdjacencyVertIdsBuffer, d.numLinearAdjacencyVertIds, d.linearAdjacencyVertIdsBuilt
	);
}

//////////////////////////////////////////////////////////////////////////
// Built-in geometry stages
//////////////////////////////////////////////////////////////////////////

const std::string &CurvesPrimitive::cubicLinesGeometrySource()
{
	static const std::string g_source =
		"#version 150 compatibility\n"
		"#include \"VorcelGL/CurvesPrimitive.h\"\n"
		"VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_LINES_PARAMETERS\n"
		"void main()\n"
		"{\n"
		"\tfor( int i = 0; i < 10; i++ )\n"
		"\t{\n"
		"\t\tfloat t = i / 9.0;\n"
		"\t\tvec4 coeffs = VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t );\n"
		"\t\tVORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs )\n"
		"\t\tgl_Position = VORCELGL_CURVESPRIMITIVE_POSITION( coeffs );\n"
		"\t\tEmitVertex();\n"
		"\t}\n"
		"}";
	return g_source;
}

const std::string &CurvesPrimitive::cubicRibbonsGeometrySource()
{
	static const std::string g_source =
		"#version 150 compatibility\n"
		"\n"
		"#include \"VorcelGL/CurvesPrimitive.h\"\n"
		"\n"
		"VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_RIBBONS_PARAMETERS\n"
		"\n"
		"void main()\n"
		"{\n"
		"\tfor( int i = 0; i < 10; i++ )\n"
		"\t{\n"
		"\t\tfloat t = float( i ) / 9.0;\n"
		"\n"
		"\t\tvec4 coeffs = VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t );\n"
		"\t\tvec4 derivCoeffs = VORCELGL_CURVESPRIMITIVE_DERIVATIVE_COEFFICIENTS( t );\n"
		"\n"
		"\t\tvec4 p;\n"
		"\t\tvec4 n;\n"
		"\t\tvec4 uTangent;\n"
		"\t\tvec4 vTangent;\n"
		"\n"
		"\t\tVORCELGL_CURVESPRIMITIVE_CUBICFRAME( coeffs, derivCoeffs, p, n, uTangent, vTangent );\n"
		"\n"
		"\t\tVORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs );\n"
		"\t\tfragmentN = n.xyz;\n"
		"\t\tfragmentI = -n.xyz;\n"
		"\t\tfragmentuv = vec2( 0.0, t );\n"
		"\t\tgl_Position = p + width * uTangent;\n"
		"\t\tEmitVertex();\n"
		"\n"
		"\t\tVORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs );\n"
		"\t\tfragmentN = n.xyz;\n"
		"\t\tfragmentI = -n.xyz;\n"
		"\t\tfragmentuv = vec2( 1.0, t );\n"
		"\t\tgl_Position = p - width * uTangent;\n"
		"\t\tEmitVertex();\n"
		"\t}\n"
		"}\n";
	return g_source;
}

const std::string &CurvesPrimitive::linearRibbonsGeometrySource()
{
	static const std::string g_source =
		"#version 150 compatibility\n"
		"\n"
		"#include \"VorcelGL/CurvesPrimitive.h\"\n"
		"\n"
		"VORCELGL_CURVESPRIMITIVE_DECLARE_LINEAR_RIBBONS_PARAMETERS\n"
		"\n"
		"void main()\n"
		"{\n"
		"\tfor( int i = 0; i < 2; i++ )\n"
		"\t{\n"
		"\t\tvec4 p; vec4 n; vec4 uTangent; vec4 vTangent;\n"
		"\t\tVORCELGL_CURVESPRIMITIVE_LINEARFRAME( i, p, n, uTangent, vTangent );\n"
		"\t\tVORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i );\n"
		"\t\tfragmentN = n.xyz;\n"
		"\t\tfragmentI = -n.xyz;\n"
		"\t\tgl_Position = p + width * uTangent;\n"
		"\t\tEmitVertex();\n"
		"\t\tVORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i );\n"
		"\t\tfragmentN = n.xyz;\n"
		"\t\tfragmentI = -n.xyz;\n"
		"\t\tgl_Position = p - width * uTangent;\n"
		"\t\tEmitVertex();\n"
		"\t}\n"
		"}\n";
	return g_source;
}
