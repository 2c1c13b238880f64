/*
 * A set of curves sharing one basis and one periodic flag, given by a vertex count per curve. The
 * counts are copied and checked on construction, and the sizes that primitive variables must have
 * are totalled then, so variableSize() only looks them up. numSegments() is the one place that
 * knows how vertices turn into segments, and the Varying total rests on it. Copying, hashing and
 * comparing use the counts, basis and flag and leave out the totals, which follow from them.
 */
#include "VorcelScene/CurvesPrimitive.h"

#include "VorcelScene/Renderer.h"

#include "boost/format.hpp"

using namespace Vorcel;
using namespace Imath;

namespace VorcelScene
{

VORCEL_DEFINE_RUNTIMETYPED( CurvesPrimitive )

struct CurvesPrimitive::MemberData
{
	// Throws on a negative count, which would otherwise wrap around when added to the unsigned
	// total.
	MemberData( IntVectorDataPtr verticesPerCurve, const CubicBasisf &basis, bool periodic )
		:	verticesPerCurve( verticesPerCurve ), basis( basis ), periodic( periodic ), numVertices( 0 ), numVarying( 0 )
	{
		for( size_t i = 0; i < verticesPerCurve->readable().size(); ++i )
		{
			const int n = verticesPerCurve->readable()[i];
			if( n < 0 )
			{
				throw InvalidArgumentException( boost::str( boost::format( "CurvesPrimitive : Curve %d has %d vertices." ) % i % n ) );
			}
			numVertices += n;
			// A value at each end of every segment; a closed curve's last end is its first.
			const int segments = CurvesPrimitive::numSegments( basis, periodic, n );
			// A curve too short for a segment adds its vertices but no Varying values. An open
			// Bezier curve (step 3) of 7 vertices has 2 segments and so 3 values; a closed one of
			// 6 vertices has 2 segments and 2 values.
			if( segments > 0 )
			{
				numVarying += segments + ( periodic ? 0 : 1 );
			}
		}
	}

	IntVectorDataPtr verticesPerCurve;
	CubicBasisf basis;
	bool periodic;
	size_t numVertices;
	size_t numVarying;
};

CurvesPrimitive::CurvesPrimitive()
	:	CurvesPrimitive( nullptr )
{
}

// The counts are copied so that later edits to the caller's data can't put them out of step with
// the totals. Null stands for no curves.
CurvesPrimitive::CurvesPrimitive( ConstIntVectorDataPtr verticesPerCurve, const CubicBasisf &basis, bool periodic, V3fVectorDataPtr p )
	:	m_data(
			new MemberData(
				verticesPerCurve ? new IntVectorData( verticesPerCurve->readable() ) : new IntVectorData,
				basis, periodic
			)
		)
{
	if( p )
	{
		variables["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, p );
	}
}

CurvesPrimitive::~CurvesPrimitive()
{
}

const IntVectorData *CurvesPrimitive::verticesPerCurve() const
{
	return m_data->verticesPerCurve.get();
}

const CubicBasisf &CurvesPrimitive::basis() const
{
	return m_data->basis;
}

bool CurvesPrimitive::periodic() const
{
	return m_data->periodic;
}

size_t CurvesPrimitive::numCurves() const
{
	return m_data->verticesPerCurve->readable().size();
}

size_t CurvesPrimitive::variableSize( PrimitiveVariable::Interpolation interpolation ) const
{
	switch( interpolation )
	{
		case PrimitiveVariable::Constant :
			return 1;
		case PrimitiveVariable::Uniform :
			return numCurves();
		case PrimitiveVariable::Vertex :
			return m_data->numVertices;
		// Curves have no corners apart from their segment ends, so FaceVarying is sized like
		// Varying.
		case PrimitiveVariable::Varying :
		case PrimitiveVariable::FaceVarying :
			return m_data->numVarying;
		default :
			return 0;
	}
}

int CurvesPrimitive::numSegments( const CubicBasisf &basis, bool periodic, int numVertices )
{
	// Linear curves need two vertices per segment rather than four, so the cubic formula below
	// would give 0 for a plain two-point line.
	if( basis == CubicBasisf::linear() )
	{
		if( numVertices < 2 )
		{
			return 0;
		}
		// Closing the curve adds the segment from the last vertex back to the first: 4 vertices
		// make 4 segments closed and 3 open.
		return periodic ? numVertices : numVertices - 1;
	}

	// The step is unsigned: dividing a negative count by it would wrap around.
	const int step = int( basis.step );
	if( step <= 0 || numVertices <= 0 )
	{
		return 0;
	}
	if( periodic )
	{
		return numVertices / step;
	}
	// The first segment takes 4 vertices and each further one takes step more; leftovers are
	// ignored. With a step of 3, 7 vertices give 3 / 3 + 1 = 2 and 8 or 9 still give 2.
	return numVertices < 4 ? 0 : ( numVertices - 4 ) / step + 1;
}

// Makes the box's twelve edges from 6 curves and 18 points: two runs of 5 and four uprights of 2.
// An empty box gives a primitive with no curves and an empty P.
CurvesPrimitivePtr CurvesPrimitive::createBox( const Box3f &box )
{
	IntVectorDataPtr verticesPerCurve = new IntVectorData;
	V3fVectorDataPtr p = new V3fVectorData;
	p->setInterpretation( GeometricData::Point );
	if( !box.isEmpty() )
	{
		const V3f &a = box.min;
		const V3f &b = box.max;
		const V3f corners[8] = {
			V3f( a.x, a.y, a.z ), V3f( b.x, a.y, a.z ), V3f( b.x, b.y, a.z ), V3f( a.x, b.y, a.z ),
			V3f( a.x, a.y, b.z ), V3f( b.x, a.y, b.z ), V3f( b.x, b.y, b.z ), V3f( a.x, b.y, b.z )
		};
		// Bottom and top as closed runs, then the uprights joining them.
		static const int g_runs[][5] = { { 0, 1, 2, 3, 0 }, { 4, 5, 6, 7, 4 } };
		std::vector<V3f> &points = p->writable();
		for( const auto &run : g_runs )
		{
			verticesPerCurve->writable().push_back( 5 );
			for( int corner : run )
			{
				points.push_back( corners[corner] );
			}
		}
		// Corner i + 4 lies directly above corner i in z, so each pair is one upright.
		for( int i = 0; i < 4; ++i )
		{
			verticesPerCurve->writable().push_back( 2 );
			points.push_back( corners[i] );
			points.push_back( corners[i + 4] );
		}
	}
	return new CurvesPrimitive( verticesPerCurve, CubicBasisf::linear(), false, p );
}

void CurvesPrimitive::render( Renderer *renderer ) const
{
	renderer->curves( m_data->basis, m_data->periodic, m_data->verticesPerCurve, variables );
}

ObjectPtr CurvesPrimitive::copy() const
{
	// No points are passed because P comes across with the other variables on the next line.
	CurvesPrimitivePtr result = new CurvesPrimitive( m_data->verticesPerCurve, m_data->basis, m_data->periodic );
	result->copyVariablesFrom( this );
	return result;
}

void CurvesPrimitive::hash( MurmurHash &h ) const
{
	Primitive::hash( h );
	m_data->verticesPerCurve->hash( h );
	h.append( m_data->basis.matrix );
	h.append( m_data->basis.step );
	h.append( m_data->periodic );
}

bool CurvesPrimitive::isEqualTo( const Object *other ) const
{
	// Has to pass before the cast below, which needs other to be a CurvesPrimitive.
	if( !Primitive::isEqualTo( other ) )
	{
		return false;
	}
	const MemberData *o = static_cast<const CurvesPrimitive *>( other )->m_data.get();
	return
		o->basis == m_data->basis && o->periodic == m_data->periodic &&
		o->verticesPerCurve->readable() == m_data->verticesPerCurve->readable()
	;
}

size_t CurvesPrimitive::memoryUsage() const
{
	return Primitive::memoryUsage() + sizeof( MemberData ) + m_data->verticesPerCurve->memoryUsage();
}

} // namespace VorcelScene
