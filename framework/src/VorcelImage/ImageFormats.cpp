/*
 * Holds the table of image formats and finds rows by extension or by name. The table is built on
 * the first call, so static initialisers such as the image reader's registration can use it, and
 * the row pointers returned stay good until static destruction.
 */
#include "ImageFormats.h"

#include "boost/algorithm/string/case_conv.hpp"

#include <algorithm>

using namespace VorcelImage::Detail;

const std::vector<ImageFormat> &VorcelImage::Detail::imageFormats()
{
	static const std::vector<ImageFormat> g_formats = {
		{ "openexr", { "exr" }, true, {}, StorageType::Native },
		{ "tiff", { "tif", "tiff" }, false, {}, StorageType::Common },
		{ "png", { "png" }, false, { 1, 2, 3, 4 }, StorageType::UInt8 },
		{ "jpeg", { "jpg", "jpeg" }, false, { 1, 3 }, StorageType::UInt8 },
	};
	return g_formats;
}

const ImageFormat *VorcelImage::Detail::imageFormatForExtension( const std::string &extension )
{
	// The table's extensions are lower case without a dot, so ".EXR" is turned into "exr" before
	// the search.
	std::string key = boost::algorithm::to_lower_copy( extension );
	if( !key.empty() && key[0] == '.' )
	{
		key.erase( 0, 1 );
	}
	for( const auto &format : imageFormats() )
	{
		if( std::find( format.extensions.begin(), format.extensions.end(), key ) != format.extensions.end() )
		{
			return &format;
		}
	}
	return nullptr;
}

const ImageFormat *VorcelImage::Detail::imageFormatForName( const std::string &name )
{
	for( const auto &format : imageFormats() )
	{
		// Names must match exactly: "PNG" finds nothing here, though it would as an extension.
		if( format.name == name )
		{
			return &format;
		}
	}
	return nullptr;
}
