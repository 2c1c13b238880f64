#ifndef VORCELIMAGE_DETAIL_SCANLINEREADS_H
#define VORCELIMAGE_DETAIL_SCANLINEREADS_H

#include "OpenImageIO/imageio.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace VorcelImage
{

namespace Detail
{

/// How OpenImageIO 2.4 reads a file of scanlines, which the readers of images weigh before it
/// allocates: what it asks for follows the file's claims, not the image.

/// The rows of one run, read through one buffer of the run's rows in the file's own types however
/// few rows the image has: enough for 64 MB, at least 256, rounded up to the rows of a strip.
inline size_t scanlineRunRows( size_t rowBytes, int rowsPerStrip )
{
	rowBytes = std::max<size_t>( rowBytes, 1 );
	const size_t strip = size_t( std::max( rowsPerStrip, 1 ) );
	const size_t rows = std::max<size_t>( ( size_t( 1 ) << 26 ) / rowBytes, 256 );
	return ( rows + strip - 1 ) / strip * strip;
}

/// What a TIFF file's strips claim. The TIFF reader multiplies a strip's values (width x channels
/// x rows per strip) as an int: past that it wraps, and the buffer it then asks for is of
/// petabytes.
struct TiffStrips
{

	explicit TiffStrips( const OIIO::ImageSpec &spec )
		:	rows( spec.get_int_attribute( "tiff:RowsPerStrip", 0 ) ), valuesPerRow( int64_t( spec.width ) * spec.nchannels )
	{
	}

	bool overflowAnInt() const
	{
		return valuesPerRow * rows > std::numeric_limits<int>::max();
	}

	int64_t rows;
	int64_t valuesPerRow;

};

} // namespace Detail

} // namespace VorcelImage

#endif // VORCELIMAGE_DETAIL_SCANLINEREADS_H
