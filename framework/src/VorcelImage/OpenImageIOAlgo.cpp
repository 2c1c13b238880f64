/*
 * Guesses whether a file's pixels are linear or sRGB, first from its format name and then from its
 * data types. An empty name means linear.
 */
#include "VorcelImage/OpenImageIOAlgo.h"

#include "OpenImageIO/imageio.h"

#include "boost/algorithm/string/case_conv.hpp"

using namespace VorcelImage;

namespace
{

const char *g_linear = "linear";
const char *g_sRGB = "sRGB";

bool isFloatingPoint( const OIIO::TypeDesc &type )
{
	return type.basetype == OIIO::TypeDesc::HALF || type.basetype == OIIO::TypeDesc::FLOAT || type.basetype == OIIO::TypeDesc::DOUBLE;
}

} // namespace

std::string OpenImageIOAlgo::colorSpace( const std::string &fileFormatName, const OIIO::ImageSpec &spec )
{
	if( fileFormatName.empty() )
	{
		return g_linear;
	}

	// File extensions are accepted alongside OpenImageIO's format names.
	const std::string format = boost::algorithm::to_lower_copy( fileFormatName );
	if( format == "openexr" || format == "exr" || format == "hdr" )
	{
		return g_linear;
	}

	// One floating point channel makes the whole file linear: a TIFF of 8-bit colour with a float
	// Z is linear, while 8-bit colour alone is sRGB.
	bool floatingPoint = isFloatingPoint( spec.format );
	for( const auto &channelFormat : spec.channelformats )
	{
		floatingPoint = floatingPoint || isFloatingPoint( channelFormat );
	}
	return floatingPoint ? g_linear : g_sRGB;
}
