/*
 * Renders a spline as an image in which each row has a single value, running from the start of the
 * spline's range at the top row to its end at the last. doOperation checks the resolution, builds
 * the image and picks channel names by the spline's type; render then creates those channels and
 * fills them row by row. The overloads of setRow spread a float or a colour over the channels, so
 * one template serves all three spline types.
 */
#include "VorcelImage/SplineToImage.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"

#include "boost/format.hpp"

using namespace Vorcel;
using namespace VorcelImage;

VORCEL_DEFINE_RUNTIMETYPED( SplineToImage )

namespace
{

/// The parameter range that the spline's segments cover, which is what
/// evaluation clamps to.
template<class S>
Imath::Vec2<typename S::XType> range( const S &spline )
{
	typedef typename S::XType X;
	const std::vector<typename S::Point> p( spline.points.begin(), spline.points.end() );
	if( p.empty() )
	{
		return Imath::Vec2<X>( 0 );
	}
	// Too few points for a single segment, so the ends are read directly. This also keeps size() -
	// 4 below from wrapping around.
	if( p.size() < 4 )
	{
		return Imath::Vec2<X>( p.front().first, p.back().first );
	}
	// A step of 0 would divide by zero on the next line.
	const unsigned step = spline.basis.step ? spline.basis.step : 1;
	// Index of the first point of the last whole segment. Ten points with a step of 3 give ( 6 / 3
	// ) * 3 = 6, which uses points 6 to 9; an eleventh point would still give 6 and be left out.
	const size_t last = ( ( p.size() - 4 ) / step ) * step;
	// The ends go through the basis because a curve need not touch its outer points: with
	// Catmull-Rom and points at 0, 1, 2, 3 the range is 1 to 2.
	return Imath::Vec2<X>(
		spline.basis( X( 0 ), p[0].first, p[1].first, p[2].first, p[3].first ),
		spline.basis( X( 1 ), p[last].first, p[last+1].first, p[last+2].first, p[last+3].first )
	);
}

void setRow( std::vector<float> &channel, int width, int y, float value )
{
	// Widening y before multiplying keeps the offset from overflowing int on large images. For a
	// width of 8, row 2 covers elements 16 to 23.
	std::fill( channel.begin() + size_t( y ) * width, channel.begin() + size_t( y + 1 ) * width, value );
}

void setRow( const std::vector<std::vector<float> *> &channels, int width, int y, float value )
{
	setRow( *channels[0], width, y, value );
}

void setRow( const std::vector<std::vector<float> *> &channels, int width, int y, const Imath::Color3f &value )
{
	for( int c = 0; c < 3; ++c )
	{
		setRow( *channels[c], width, y, value[c] );
	}
}

void setRow( const std::vector<std::vector<float> *> &channels, int width, int y, const Imath::Color4f &value )
{
	for( int c = 0; c < 4; ++c )
	{
		setRow( *channels[c], width, y, value[c] );
	}
}

// channelNames needs one name per component of the spline's value, since setRow indexes channels
// by component without checking.
template<class S>
void render( const S &spline, const std::vector<const char *> &channelNames, ImagePrimitive *image )
{
	std::vector<std::vector<float> *> channels;
	for( const char *name : channelNames )
	{
		channels.push_back( &image->createChannel<float>( name )->writable() );
	}

	const Imath::Box2i &window = image->getDataWindow();
	const int width = window.size().x + 1;
	const int height = window.size().y + 1;
	const Imath::V2f r = range( spline );
	for( int y = 0; y < height; ++y )
	{
		// Dividing by height - 1 puts the last row exactly on the end of the range: of 512 rows,
		// row 511 gets t = 1. A single row takes the start and avoids 0 / 0.
		const float t = height > 1 ? float( y ) / float( height - 1 ) : 0.0f;
		setRow( channels, width, y, spline( r[0] + ( r[1] - r[0] ) * t ) );
	}
}

} // namespace

SplineToImage::SplineToImage()
	:	Op( "Renders a spline into an image." )
{
	// The accepted types must match the branches in doOperation; a new spline type has to be added
	// in both places.
	m_splineParameter = new ObjectParameter(
		"spline",
		"The spline to render: float to float, float to Color3f or float to Color4f.",
		new SplineffData(),
		ObjectParameter::TypeIdList{ SplineffDataTypeId, SplinefColor3fDataTypeId, SplinefColor4fDataTypeId }
	);
	m_resolutionParameter = new V2iParameter(
		"resolution",
		"The width and height of the image, in pixels.",
		Imath::V2i( 8, 512 )
	);
	parameters()->addParameter( m_splineParameter );
	parameters()->addParameter( m_resolutionParameter );
}

SplineToImage::~SplineToImage()
{
}

ObjectParameter *SplineToImage::splineParameter()
{
	return m_splineParameter.get();
}

const ObjectParameter *SplineToImage::splineParameter() const
{
	return m_splineParameter.get();
}

V2iParameter *SplineToImage::resolutionParameter()
{
	return m_resolutionParameter.get();
}

const V2iParameter *SplineToImage::resolutionParameter() const
{
	return m_resolutionParameter.get();
}

ObjectPtr SplineToImage::doOperation( const CompoundObject *operands )
{
	const Imath::V2i resolution = operands->member<V2iData>( "resolution", true )->readable();
	if( resolution.x < 1 || resolution.y < 1 )
	{
		throw InvalidArgumentException( boost::str(
			boost::format( "SplineToImage : resolution must be at least 1 x 1, not %d x %d." ) % resolution.x % resolution.y
		) );
	}

	// The maximum corner is inclusive, so 8 x 512 becomes (0, 0) to (7, 511). A resolution of 0
	// would give an empty window, hence the check above.
	const Imath::Box2i window( Imath::V2i( 0 ), resolution - Imath::V2i( 1 ) );
	ImagePrimitivePtr result = new ImagePrimitive( window, window );

	const Object *spline = operands->member<Object>( "spline", true );
	if( auto f = runTimeCast<SplineffData>( spline ) )
	{
		render( f->readable(), { "Y" }, result.get() );
	}
	else if( auto c3 = runTimeCast<SplinefColor3fData>( spline ) )
	{
		render( c3->readable(), { "R", "G", "B" }, result.get() );
	}
	else if( auto c4 = runTimeCast<SplinefColor4fData>( spline ) )
	{
		render( c4->readable(), { "R", "G", "B", "A" }, result.get() );
	}
	else
	{
		// The parameter's validation refuses anything else.
		throw InvalidArgumentException( "SplineToImage : unsupported spline type." );
	}
	return result;
}
