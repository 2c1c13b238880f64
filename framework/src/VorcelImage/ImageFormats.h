#ifndef VORCELIMAGE_IMAGEFORMATS_H
#define VORCELIMAGE_IMAGEFORMATS_H

#include <string>
#include <vector>

namespace VorcelImage
{

namespace Detail
{

/// How a format stores pixel values.
enum class StorageType
{
	// Each channel in its own type: half, float or unsigned int.
	Native,
	// One type for all channels: theirs when they share one, otherwise float.
	Common,
	// 8-bit values of 0 to 1.
	UInt8
};

/// One row per file format that the image writer and reader register for.
struct ImageFormat
{
	// OpenImageIO's name of the format.
	std::string name;
	std::vector<std::string> extensions;
	// Keeps the data and display windows and every channel by name.
	bool keepsWindowsAndNames;
	// The channel counts it holds; empty for any.
	std::vector<size_t> channelCounts;
	StorageType storage;
};

const std::vector<ImageFormat> &imageFormats();

/// The format with that extension (with or without the dot, in any case), or null.
const ImageFormat *imageFormatForExtension( const std::string &extension );
/// The format of that OpenImageIO name, or null.
const ImageFormat *imageFormatForName( const std::string &name );

} // namespace Detail

} // namespace VorcelImage

#endif // VORCELIMAGE_IMAGEFORMATS_H
