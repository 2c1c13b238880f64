#ifndef VORCELGL_TEST_HOSTILEIMAGEFILES_H
#define VORCELGL_TEST_HOSTILEIMAGEFILES_H

// Image files of a few hundred bytes whose headers claim what their data does not hold, built byte
// by byte so that no writer can mend them on the way. Free of GL and of any image library.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VorcelGLTest
{

namespace Detail
{

inline void appendBigEndian( std::string &out, uint32_t value, int bytes )
{
	for( int i = bytes - 1; i >= 0; --i )
	{
		out.push_back( char( ( value >> ( 8 * i ) ) & 0xff ) );
	}
}

inline void appendLittleEndian( std::string &out, uint32_t value, int bytes )
{
	for( int i = 0; i < bytes; ++i )
	{
		out.push_back( char( ( value >> ( 8 * i ) ) & 0xff ) );
	}
}

inline uint32_t crc32( const std::string &bytes )
{
	uint32_t crc = 0xffffffffu;
	for( unsigned char byte : bytes )
	{
		crc ^= byte;
		for( int bit = 0; bit < 8; ++bit )
		{
			crc = ( crc >> 1 ) ^ ( 0xedb88320u & ( 0u - ( crc & 1u ) ) );
		}
	}
	return ~crc;
}

inline std::string pngChunk( const std::string &type, const std::string &data )
{
	std::string result;
	appendBigEndian( result, uint32_t( data.size() ), 4 );
	result += type + data;
	appendBigEndian( result, crc32( type + data ), 4 );
	return result;
}

} // namespace Detail

/// A zlib stream holding `bytes` in one stored (uncompressed) block: data a PNG decoder takes.
inline std::string zlibStored( const std::string &bytes )
{
	std::string result = "\x78\x01";
	result.push_back( '\x01' ); // the final block, stored
	Detail::appendLittleEndian( result, uint32_t( bytes.size() ), 2 );
	Detail::appendLittleEndian( result, uint32_t( ~bytes.size() & 0xffff ), 2 );
	result += bytes;
	uint32_t a = 1, b = 0;
	for( unsigned char byte : bytes )
	{
		a = ( a + byte ) % 65521;
		b = ( b + a ) % 65521;
	}
	Detail::appendBigEndian( result, ( b << 16 ) | a, 4 );
	return result;
}

/// A zlib stream whose only block is of the reserved type, which every decoder refuses.
inline std::string zlibCorrupt()
{
	return std::string( "\x78\x01\x07\x00\x00\x00\x00", 7 );
}

/// A PNG file of 8-bit samples claiming `width` x `height` pixels of colour type `colourType` (0 grey,
/// 2 RGB, 6 RGBA), whose one data chunk holds `data`, every checksum right.
inline std::string pngFile( uint32_t width, uint32_t height, uint8_t colourType, const std::string &data )
{
	std::string header;
	Detail::appendBigEndian( header, width, 4 );
	Detail::appendBigEndian( header, height, 4 );
	header += std::string( { char( 8 ), char( colourType ), 0, 0, 0 } );
	return "\x89PNG\r\n\x1a\n" + Detail::pngChunk( "IHDR", header ) + Detail::pngChunk( "IDAT", data ) + Detail::pngChunk( "IEND", "" );
}

/// A little-endian TIFF file claiming `width` x `height` pixels of one (grey) or three (RGB)
/// samples of `bitsPerSample` bits, in one strip holding `strip`: uncompressed, or of another
/// `compression` (8 for zlib), claiming `rowsPerStrip` rows (0 for the height).
inline std::string tiffFile(
	uint32_t width, uint32_t height, uint16_t bitsPerSample, uint16_t samplesPerPixel, const std::string &strip,
	uint16_t compression = 1, uint32_t rowsPerStrip = 0
)
{
	struct Entry
	{
		uint16_t tag;
		uint16_t type; // 3 SHORT, 4 LONG
		uint32_t count;
		uint32_t value; // or the offset of the values, when they do not fit in four bytes
	};
	const uint32_t numEntries = 10;
	const uint32_t bitsOffset = 8 + 2 + numEntries * 12 + 4;
	const bool bitsInline = samplesPerPixel == 1;
	const uint32_t stripOffset = bitsOffset + ( bitsInline ? 0 : 2 * samplesPerPixel );
	const Entry entries[numEntries] = {
		{ 256, 4, 1, width }, // ImageWidth
		{ 257, 4, 1, height }, // ImageLength
		{ 258, 3, samplesPerPixel, bitsInline ? bitsPerSample : bitsOffset }, // BitsPerSample
		{ 259, 3, 1, compression }, // Compression
		{ 262, 3, 1, bitsInline ? 1u : 2u }, // PhotometricInterpretation: grey or RGB
		{ 273, 4, 1, stripOffset }, // StripOffsets
		{ 277, 3, 1, samplesPerPixel }, // SamplesPerPixel
		{ 278, 4, 1, rowsPerStrip ? rowsPerStrip : height }, // RowsPerStrip
		{ 279, 4, 1, uint32_t( strip.size() ) }, // StripByteCounts
		{ 284, 3, 1, 1 }, // PlanarConfiguration: contiguous
	};

	std::string result( "II*\0", 4 );
	Detail::appendLittleEndian( result, 8, 4 );
	Detail::appendLittleEndian( result, numEntries, 2 );
	for( const Entry &e : entries )
	{
		Detail::appendLittleEndian( result, e.tag, 2 );
		Detail::appendLittleEndian( result, e.type, 2 );
		Detail::appendLittleEndian( result, e.count, 4 );
		// One SHORT sits in the first two bytes of the field.
		const bool oneShort = e.type == 3 && e.count == 1;
		Detail::appendLittleEndian( result, e.value, oneShort ? 2 : 4 );
		Detail::appendLittleEndian( result, 0, oneShort ? 2 : 0 );
	}
	Detail::appendLittleEndian( result, 0, 4 ); // no next directory
	for( uint16_t s = 0; !bitsInline && s < samplesPerPixel; ++s )
	{
		Detail::appendLittleEndian( result, bitsPerSample, 2 );
	}
	return result + strip;
}

/// One attribute of an OpenEXR header: its name, its type's name, its size and its value.
inline std::string exrAttribute( const std::string &name, const std::string &type, const std::string &value )
{
	std::string result = name + std::string( 1, '\0' ) + type + std::string( 1, '\0' );
	Detail::appendLittleEndian( result, uint32_t( value.size() ), 4 );
	return result + value;
}

/// A box2i value: the inclusive corners.
inline std::string exrBox( int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax )
{
	std::string result;
	for( int32_t v : { xMin, yMin, xMax, yMax } )
	{
		Detail::appendLittleEndian( result, uint32_t( v ), 4 );
	}
	return result;
}

/// A chlist value of channels (name, pixel type: 0 unsigned int, 1 half, 2 float), sampled 1 x 1.
inline std::string exrChannels( const std::vector<std::pair<std::string, int>> &channels )
{
	std::string result;
	for( const auto &channel : channels )
	{
		result += channel.first + std::string( 1, '\0' );
		Detail::appendLittleEndian( result, uint32_t( channel.second ), 4 );
		result += std::string( 4, '\0' ); // linear, reserved
		Detail::appendLittleEndian( result, 1, 4 );
		Detail::appendLittleEndian( result, 1, 4 );
	}
	return result + std::string( 1, '\0' );
}

/// The magic number, the version field (2 and `flags`), the attributes and the empty name that
/// ends the header.
inline std::string exrHeader( const std::vector<std::string> &attributes, uint32_t flags = 0 )
{
	std::string result( "\x76\x2f\x31\x01", 4 );
	Detail::appendLittleEndian( result, 2 | flags, 4 );
	for( const std::string &attribute : attributes )
	{
		result += attribute;
	}
	return result + std::string( 1, '\0' );
}

/// A scanline OpenEXR file claiming `width` x `height` pixels at the origin (data and display
/// window alike) of the channels given, compressed as `compression` says (3 ZIP, 16 lines a block;
/// an unknown number makes OpenEXR refuse the file as it opens it), whose line offset table points
/// at no data.
inline std::string exrFile( int32_t width, int32_t height, const std::vector<std::pair<std::string, int>> &channels, uint8_t compression = 3, int32_t displayX = 0 )
{
	const std::string window = exrBox( 0, 0, width - 1, height - 1 );
	std::string result = exrHeader( {
		exrAttribute( "channels", "chlist", exrChannels( channels ) ),
		exrAttribute( "compression", "compression", std::string( 1, char( compression ) ) ),
		exrAttribute( "dataWindow", "box2i", window ),
		exrAttribute( "displayWindow", "box2i", exrBox( displayX, 0, displayX + width - 1, height - 1 ) ),
		exrAttribute( "lineOrder", "lineOrder", std::string( 1, '\0' ) ),
		exrAttribute( "pixelAspectRatio", "float", std::string( "\x00\x00\x80\x3f", 4 ) ),
		exrAttribute( "screenWindowCenter", "v2f", std::string( 8, '\0' ) ),
		exrAttribute( "screenWindowWidth", "float", std::string( "\x00\x00\x80\x3f", 4 ) ),
	} );
	const int32_t linesPerBlock = compression == 3 ? 16 : 1;
	return result + std::string( 8 * size_t( ( height + linesPerBlock - 1 ) / linesPerBlock ), '\0' );
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_HOSTILEIMAGEFILES_H
