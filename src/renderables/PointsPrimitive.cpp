#include "VorcelGL/PointsPrimitive.h"

#include "GeometryStageInput.h"
#include "PassRules.h"

#include "VorcelGL/DiskPrimitive.h"
#include "VorcelGL/QuadPrimitive.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/State.h"

#include "Vorcel/MurmurHash.h"
#include "Vorcel/TypedData.h"

#include <cmath>
#include <vector>

using namespace VorcelGL;

namespace VorcelGL
{

VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_POINTSPRIMITIVE_STATECOMPONENTS, PointsPrimitive )

} // namespace VorcelGL

// After its two components, so that they register first.
VORCEL_DEFINE_RUNTIMETYPED( PointsPrimitive )

struct PointsPrimitive::MemberData : public Vorcel::RefCounted
{

	static constexpr float g_defaultWidth = 1.0f;
	static constexpr float g_defaultAspectRatio = 1.0f;
	static constexpr float g_defaultRotation = 0.0f;

	explicit MemberData( Type t )
		:	type( t ), recomputeBound( true )
	{
	}

	Vorcel::V3fVectorDataPtr points;
	Type type;

	// A variable that shapes the instances, kept for the bound: its expanded data, and whether it
	// is Constant, a uniform of which the shader reads the first value for every point.
	struct Shaping
	{
		Vorcel::ConstDataPtr data;
		bool constant = false;
	};
	Shaping constantWidth;
	Shaping width;
	Shaping patchAspectRatio;
	Shaping patchRotation;

	Shaping *shaping( const std::string &name )
	{
		if( name == "constantwidth" )
		{
			return &constantWidth;
		}
		if( name == "width" )
		{
			return &width;
		}
		if( name == "patchaspectratio" )
		{
			return &patchAspectRatio;
		}
		if( name == "patchrotation" )
		{
			return &patchRotation;
		}
		return nullptr;
	}

	mutable Imath::Box3f bound;
	mutable bool recomputeBound;

	struct InstancingSetup
	{
		ConstShaderPtr originalShader;
		Type type;
		// The shader component's content: components of equal sources share a shader but not
		// their parameter values, which the set-up holds.
		Vorcel::MurmurHash shaderComponentHash;
		Shader::SetupPtr shaderSetup;
	};
	mutable std::vector<InstancingSetup> instancingSetups;

	mutable ConstSpherePrimitivePtr sphere;
	mutable ConstDiskPrimitivePtr disk;
	mutable ConstQuadPrimitivePtr quad;

	const Primitive *instanceShape( Type t ) const
	{
		switch( t )
		{
			case Sphere :
				if( !sphere )
				{
					sphere = new SpherePrimitive( 0.5f, -1.0f, 1.0f, 360.0f );
				}
				return sphere.get();
			case Disk :
				if( !disk )
				{
					disk = new DiskPrimitive( 0.5f, 0.0f, 360.0f );
				}
				return disk.get();
			case Quad :
				if( !quad )
				{
					quad = new QuadPrimitive( 1.0f, 1.0f );
				}
				return quad.get();
			default :
				return nullptr;
		}
	}

	size_t numPoints() const
	{
		return points ? points->readable().size() : 0;
	}

};

namespace
{

const char *g_addContext = "PointsPrimitive::addPrimitiveVariable";

/// A value per point, as the instancing stage reads it: from a float or a Constant float vector
/// (its first value) the same for every point, from any other float vector one per point. Anything
/// else gives the default.
class PerPointValue
{

	public :

		PerPointValue( const PointsPrimitive::MemberData::Shaping &shaping, float defaultValue )
			:	m_vector( nullptr ), m_value( defaultValue )
		{
			if( const Vorcel::FloatData *f = Vorcel::runTimeCast<const Vorcel::FloatData>( shaping.data.get() ) )
			{
				m_value = f->readable();
			}
			else if( const Vorcel::FloatVectorData *v = Vorcel::runTimeCast<const Vorcel::FloatVectorData>( shaping.data.get() ) )
			{
				if( !shaping.constant )
				{
					m_vector = &v->readable();
				}
				else if( !v->readable().empty() )
				{
					m_value = v->readable()[0];
				}
			}
		}

		// Variables too short for the points are refused, so the default past the end is only a guard.
		float operator[]( size_t i ) const
		{
			if( m_vector )
			{
				return i < m_vector->size() ? (*m_vector)[i] : m_value;
			}
			return m_value;
		}

	private :

		const std::vector<float> *m_vector;
		float m_value;

};

Vorcel::BoolDataPtr boolData( bool value )
{
	return new Vorcel::BoolData( value );
}

} // namespace

PointsPrimitive::PointsPrimitive( Type type )
	:	m_memberData( new MemberData( type ) )
{
}

PointsPrimitive::~PointsPrimitive()
{
}

PointsPrimitive::Type PointsPrimitive::effectiveType( const State *state ) const
{
	switch( Detail::stateValue<UseGLPoints>( state ) )
	{
		case ForAll :
			return Point;
		case ForParticlesAndDisks :
			return m_memberData->type == Disk ? Point : m_memberData->type;
		default :
			return m_memberData->type;
	}
}

Imath::Box3f PointsPrimitive::bound() const
{
	const MemberData &d = *m_memberData;
	if( !d.recomputeBound )
	{
		return d.bound;
	}
	d.recomputeBound = false;
	d.bound.makeEmpty();
	if( !d.points )
	{
		return d.bound;
	}

	const PerPointValue constantWidth( d.constantWidth, MemberData::g_defaultWidth );
	const PerPointValue width( d.width, MemberData::g_defaultWidth );
	const PerPointValue aspectRatio( d.patchAspectRatio, MemberData::g_defaultAspectRatio );
	// A turned quad reaches out to its corners.
	const bool turnedQuads = d.type == Quad && d.patchRotation.data;

	const std::vector<Imath::V3f> &points = d.points->readable();
	for( size_t i = 0; i < points.size(); ++i )
	{
		const float w = constantWidth[i] * width[i];
		const float ratio = aspectRatio[i];
		float radius = w * 0.5f;
		if( turnedQuads )
		{
			// As tall as the instance matrix makes it: the width over any positive ratio.
			const float h = ratio > 0.0f ? w / ratio : w;
			radius = 0.5f * std::sqrt( w * w + h * h );
		}
		else if( ratio > 0.0f && ratio < 1.0f )
		{
			radius /= ratio;
		}
		d.bound.extendBy( points[i] - Imath::V3f( radius ) );
		d.bound.extendBy( points[i] + Imath::V3f( radius ) );
	}
	return d.bound;
}

void PointsPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	MemberData &d = *m_memberData;
	if( name == "P" )
	{
		d.recomputeBound = true;
		const Vorcel::V3fVectorData *points = Vorcel::runTimeCast<const Vorcel::V3fVectorData>( primVar.data.get() );
		d.points = points ? boost::static_pointer_cast<Vorcel::V3fVectorData>( points->copy() ) : nullptr;
		Primitive::addPrimitiveVariable( name, primVar );
		// The variables given before were judged against the points known then.
		for( const std::string &forgotten : forgetShortVertexAttributes( d.numPoints(), g_addContext ) )
		{
			if( MemberData::Shaping *shaping = d.shaping( forgotten ) )
			{
				*shaping = MemberData::Shaping();
			}
		}
		return;
	}

	// Every instance reads its point's value: a variable with fewer values than points is refused
	// whole, for drawing, picking and the bound alike.
	if( !addDrawnPrimitiveVariable( name, primVar, d.numPoints(), g_addContext ) )
	{
		return;
	}
	if( MemberData::Shaping *shaping = d.shaping( name ) )
	{
		d.recomputeBound = true;
		shaping->data = primVar.expandedData();
		shaping->constant = primVar.interpolation == VorcelScene::PrimitiveVariable::Constant;
	}
}

const Shader::Setup *PointsPrimitive::shaderSetup( const Shader *shader, State *state ) const
{
	const Type type = effectiveType( state );
	if( type == Point )
	{
		return Primitive::shaderSetup( shader, state );
	}

	const ShaderStateComponent *shaderComponent = Detail::stateComponent<ShaderStateComponent>( state );
	const Vorcel::MurmurHash componentHash = shaderComponent->hash();

	MemberData &d = *m_memberData;
	for( const MemberData::InstancingSetup &s : d.instancingSetups )
	{
		if( s.originalShader.get() == shader && s.type == type && s.shaderComponentHash == componentHash )
		{
			return s.shaderSetup.get();
		}
	}

	// A shader on the default vertex stage draws single vertices; shapes need the stage that
	// places each instance. A geometry stage written for the original vertex stage is dropped.
	ConstShaderPtr instancingShader = shader;
	if( shader->vertexSource().empty() )
	{
		instancingShader = shaderComponent->shaderLoader()->create( instancingVertexSource(), "", shader->fragmentSource() );
	}

	Shader::SetupPtr setup = new Shader::Setup( instancingShader );
	shaderComponent->addParametersToShaderSetup( setup.get() );
	addPrimitiveVariablesToShaderSetup( setup.get(), "vertex", 1 );
	setup->addUniformParameter( "useWidth", boolData( bool( d.width.data ) ) );
	if( !d.constantWidth.data )
	{
		setup->addUniformParameter( "constantwidth", new Vorcel::FloatData( 1.0f ) );
	}
	setup->addUniformParameter( "useAspectRatio", boolData( bool( d.patchAspectRatio.data ) ) );
	setup->addUniformParameter( "useRotation", boolData( bool( d.patchRotation.data ) ) );

	d.instanceShape( type )->addPrimitiveVariablesToShaderSetup( setup.get(), "instance", 0 );

	d.instancingSetups.push_back( { shader, type, componentHash, setup } );
	return setup.get();
}

void PointsPrimitive::render( const State *currentState, Vorcel::TypeId style ) const
{
	const MemberData &d = *m_memberData;
	if( !d.points )
	{
		return;
	}

	const Type type = effectiveType( currentState );
	if( type != Point )
	{
		d.instanceShape( type )->renderInstances( d.numPoints() );
		return;
	}

	if( Detail::sizeGLPointsOrLinesForPass<GLPointWidth>( currentState, style, glPointSize ) )
	{
		renderInstances( 1 );
	}
}

void PointsPrimitive::renderInstances( size_t numInstances ) const
{
	if( !Detail::currentProgramTakes( GL_POINTS ) )
	{
		return;
	}
	glDrawArraysInstancedARB( GL_POINTS, 0, m_memberData->numPoints(), numInstances );
}

const std::string &PointsPrimitive::instancingVertexSource()
{
	static const std::string g_source = R"glsl(#version 120

#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/VertexShader.h"

VORCELGL_POINTSPRIMITIVE_DECLAREVERTEXPARAMETERS

VORCELGL_VERTEXSHADER_IN vec3 vertexCs;
VORCELGL_VERTEXSHADER_IN vec3 instanceP;
VORCELGL_VERTEXSHADER_IN vec3 instanceN;
VORCELGL_VERTEXSHADER_IN vec2 instanceuv;

uniform bool vertexCsActive = false;
uniform vec3 Cs = vec3( 1, 1, 1 );

VORCELGL_VERTEXSHADER_OUT vec3 fragmentI;
VORCELGL_VERTEXSHADER_OUT vec3 fragmentP;
VORCELGL_VERTEXSHADER_OUT vec3 fragmentN;
VORCELGL_VERTEXSHADER_OUT vec2 fragmentuv;
VORCELGL_VERTEXSHADER_OUT vec3 fragmentCs;

void main()
{
	mat4 instanceMatrix = VORCELGL_POINTSPRIMITIVE_INSTANCEMATRIX;
	vec4 pCam = instanceMatrix * vec4( instanceP, 1 );
	gl_Position = gl_ProjectionMatrix * pCam;
	fragmentP = pCam.xyz;
	fragmentN = normalize( ( instanceMatrix * vec4( instanceN, 0.0 ) ).xyz );
	if( gl_ProjectionMatrix[2][3] != 0.0 )
	{
		fragmentI = normalize( -pCam.xyz );
	}
	else
	{
		fragmentI = vec3( 0, 0, -1 );
	}
	fragmentCs = mix( Cs, vertexCs, float( vertexCsActive ) );
	fragmentuv = instanceuv;
}
)glsl";
	return g_source;
}
