#ifndef VORCELIMAGE_DETAIL_EXRHEADER_H
#define VORCELIMAGE_DETAIL_EXRHEADER_H

#include "VorcelImage/Export.h"

#include "Imath/ImathBox.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VorcelImage
{

namespace Detail
{

/// What the first header of an OpenEXR file claims, read by us before OpenImageIO opens the file:
/// opening it, OpenEXR sizes its buffers by these claims before anything else sees them, so the
/// readers of images weigh them against their budgets first. Only what they weigh is kept.
struct VORCELIMAGE_API ExrHeader
{

	enum PixelType
	{
		UInt = 0,
		Half = 1,
		Float = 2
	};

	enum LevelMode
	{
		OneLevel = 0,
		MipmapLevels = 1,
		RipmapLevels = 2
	};

	struct Channel
	{
		std::string name;
		PixelType pixelType;
		int xSampling;
		int ySampling;
	};

	/// Inclusive corners, as the file stores them; an inverted box has no pixels. A header without
	/// one has what OpenEXR then takes: 64 x 64 pixels at the origin.
	Imath::Box2i dataWindow;
	Imath::Box2i displayWindow;
	/// In the order of the file (by name).
	std::vector<Channel> channels;
	/// OpenEXR's compression number (0 none, 3 ZIP, ...), -1 when the header names none.
	int compression = -1;
	/// The version field's flags: tiles of a single-part file, several parts, deep data.
	bool tiled = false;
	bool multiPart = false;
	bool deep = false;
	/// The levels a tiled file stores, as its tile description says; one for any other.
	LevelMode levelMode = OneLevel;

	/// Of the data window, 0 when it is inverted; 64 bits, since the corners span all of int.
	int64_t width() const;
	int64_t height() const;
	/// Bytes of one pixel of all channels in their own types (2 for half, 4 for the others).
	size_t pixelBytes() const;

};

/// The four bytes every OpenEXR file starts with.
VORCELIMAGE_API bool hasExrMagic( const char *bytes, size_t size );

/// The first header in `bytes` as OpenEXR reads it, or nothing when they do not start with one that
/// reads whole and well-formed, with channels: every size is checked against what is there and
/// against caps of our own, so that an unknown answer leaves the file to OpenImageIO, whose error
/// then says what is wrong.
VORCELIMAGE_API std::optional<ExrHeader> parseExrHeader( const char *bytes, size_t size );

/// The first header of the file, reading no more of it than a header may take; nothing when the
/// file cannot be read, is no OpenEXR file, or its header is not known as above.
VORCELIMAGE_API std::optional<ExrHeader> readExrHeader( const std::string &fileName );

} // namespace Detail

} // namespace VorcelImage

#endif // VORCELIMAGE_DETAIL_EXRHEADER_H
