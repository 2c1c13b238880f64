#include "VorcelImage/Detail/ExrHeader.h"

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace VorcelImage::Detail;

namespace
{

const unsigned char g_magic[4] = { 0x76, 0x2f, 0x31, 0x01 };

// Version field: the format's version in the low byte, then flags.
const uint32_t g_versionMask = 0xff;
const uint32_t g_tiledFlag = 0x200;
const uint32_t g_longNamesFlag = 0x400;
const uint32_t g_deepFlag = 0x800;
const uint32_t g_multiPartFlag = 0x1000;
const uint32_t g_knownFlags = g_tiledFlag | g_longNamesFlag | g_deepFlag | g_multiPartFlag;

// Caps of our own on what a header may hold: far above what writers put in one, far below what
// a forged one could make us walk.
const size_t g_maxHeaderBytes = size_t( 4 ) << 20;
const int g_maxAttributes = 4096;
const int g_maxChannels = 4096;
// Names are at most 31 bytes, or 255 with the long-names flag; we take 255 either way.
const size_t g_maxNameLength = 255;

// OpenEXR reads a value of a type it knows by the type, whatever size the attribute gives, and
// goes on reading the header from where the value ended: so do we, or a forged size would show us
// another header than OpenEXR reads. Types of a fixed size, by their names:
struct FixedSizeType
{
	const char *name;
	size_t size;
};
const FixedSizeType g_fixedSizeTypes[] = {
	{ "box2i", 16 },
	{ "box2f", 16 },
	{ "chromaticities", 32 },
	{ "compression", 1 },
	{ "deepImageState", 1 },
	{ "double", 8 },
	{ "envmap", 1 },
	{ "float", 4 },
	{ "int", 4 },
	{ "keycode", 28 },
	{ "lineOrder", 1 },
	{ "m33f", 36 },
	{ "m33d", 72 },
	{ "m44f", 64 },
	{ "m44d", 128 },
	{ "rational", 8 },
	{ "tiledesc", 9 },
	{ "timecode", 8 },
	{ "v2i", 8 },
	{ "v2f", 8 },
	{ "v2d", 16 },
	{ "v3i", 12 },
	{ "v3f", 12 },
	{ "v3d", 24 },
};

const FixedSizeType *fixedSizeType( const std::string &name )
{
	for( const FixedSizeType &type : g_fixedSizeTypes )
	{
		if( name == type.name )
		{
			return &type;
		}
	}
	return nullptr;
}

// What OpenEXR takes for a header it finds no value of: a window of 64 x 64 pixels at the origin.
const Imath::Box2i g_defaultWindow( Imath::V2i( 0 ), Imath::V2i( 63 ) );

// Every read is bounded by what is left: a read past the end fails the whole header.
class Cursor
{

	public :

		Cursor( const char *bytes, size_t size )
			:	m_bytes( bytes ), m_size( size )
		{
		}

		size_t left() const
		{
			return m_size - m_offset;
		}

		bool bytes( size_t count, const char *&result )
		{
			if( count > left() )
			{
				return false;
			}
			result = m_bytes + m_offset;
			m_offset += count;
			return true;
		}

		bool uint32( uint32_t &result )
		{
			const char *b = nullptr;
			if( !bytes( 4, b ) )
			{
				return false;
			}
			result = 0;
			for( int i = 3; i >= 0; --i )
			{
				result = ( result << 8 ) | uint32_t( static_cast<unsigned char>( b[i] ) );
			}
			return true;
		}

		bool int32( int32_t &result )
		{
			uint32_t value = 0;
			if( !uint32( value ) )
			{
				return false;
			}
			std::memcpy( &result, &value, sizeof( result ) );
			return true;
		}

		bool uint8( unsigned char &result )
		{
			const char *b = nullptr;
			if( !bytes( 1, b ) )
			{
				return false;
			}
			result = static_cast<unsigned char>( *b );
			return true;
		}

		/// A name ended by a zero byte, at most `g_maxNameLength` long; empty is allowed.
		bool name( std::string &result )
		{
			const size_t limit = std::min( left(), g_maxNameLength + 1 );
			const char *start = m_bytes + m_offset;
			const void *end = std::memchr( start, '\0', limit );
			if( !end )
			{
				return false;
			}
			result.assign( start, static_cast<const char *>( end ) );
			m_offset += result.size() + 1;
			return true;
		}

	private :

		const char *m_bytes;
		size_t m_size;
		size_t m_offset = 0;

};

bool readBox( Cursor &data, Imath::Box2i &result )
{
	int32_t values[4];
	for( int32_t &v : values )
	{
		if( !data.int32( v ) )
		{
			return false;
		}
	}
	result = Imath::Box2i( Imath::V2i( values[0], values[1] ), Imath::V2i( values[2], values[3] ) );
	return true;
}

bool readChannels( Cursor &data, std::vector<ExrHeader::Channel> &result )
{
	result.clear();
	while( true )
	{
		std::string name;
		if( !data.name( name ) )
		{
			return false;
		}
		if( name.empty() )
		{
			return true;
		}
		int32_t pixelType = 0;
		const char *linearAndReserved = nullptr;
		int32_t xSampling = 0;
		int32_t ySampling = 0;
		if(
			!data.int32( pixelType ) || !data.bytes( 4, linearAndReserved ) ||
			!data.int32( xSampling ) || !data.int32( ySampling )
		)
		{
			return false;
		}
		if( pixelType < ExrHeader::UInt || pixelType > ExrHeader::Float || xSampling < 1 || ySampling < 1 || int( result.size() ) >= g_maxChannels )
		{
			return false;
		}
		result.push_back( { name, ExrHeader::PixelType( pixelType ), xSampling, ySampling } );
	}
}

// The types OpenEXR reads by their contents rather than by the attribute's size: where what they
// hold ends, as a writer puts it, at the size, we follow the size; otherwise we cannot tell where
// OpenEXR goes on reading. `data` is at the value and is left there.
bool sizeFitsContents( const std::string &type, Cursor data, size_t size )
{
	if( type == "preview" )
	{
		uint32_t width = 0, height = 0;
		return data.uint32( width ) && data.uint32( height ) && uint64_t( width ) * height * 4 + 8 == size;
	}
	if( type == "floatvector" )
	{
		return size % 4 == 0;
	}
	if( type == "stringvector" )
	{
		size_t read = 0;
		while( read < size )
		{
			uint32_t length = 0;
			const char *text = nullptr;
			if( !data.uint32( length ) || !data.bytes( length, text ) )
			{
				return false;
			}
			read += 4 + size_t( length );
		}
		return read == size;
	}
	return true;
}

int64_t extent( int min, int max )
{
	return std::max<int64_t>( int64_t( max ) - int64_t( min ) + 1, 0 );
}

} // namespace

int64_t ExrHeader::width() const
{
	return extent( dataWindow.min.x, dataWindow.max.x );
}

int64_t ExrHeader::height() const
{
	return extent( dataWindow.min.y, dataWindow.max.y );
}

size_t ExrHeader::pixelBytes() const
{
	size_t result = 0;
	for( const Channel &c : channels )
	{
		result += c.pixelType == Half ? 2 : 4;
	}
	return result;
}

bool VorcelImage::Detail::hasExrMagic( const char *bytes, size_t size )
{
	return size >= sizeof( g_magic ) && std::memcmp( bytes, g_magic, sizeof( g_magic ) ) == 0;
}

std::optional<ExrHeader> VorcelImage::Detail::parseExrHeader( const char *bytes, size_t size )
{
	if( !hasExrMagic( bytes, size ) )
	{
		return std::nullopt;
	}
	Cursor data( bytes + sizeof( g_magic ), size - sizeof( g_magic ) );
	uint32_t version = 0;
	if( !data.uint32( version ) || ( version & g_versionMask ) != 2 || ( version & ~( g_versionMask | g_knownFlags ) ) )
	{
		return std::nullopt;
	}

	ExrHeader result;
	result.tiled = version & g_tiledFlag;
	result.deep = version & g_deepFlag;
	result.multiPart = version & g_multiPartFlag;

	result.dataWindow = g_defaultWindow;
	result.displayWindow = g_defaultWindow;
	for( int count = 0; ; ++count )
	{
		std::string name;
		if( count > g_maxAttributes || !data.name( name ) )
		{
			return std::nullopt;
		}
		if( name.empty() )
		{
			break;
		}
		std::string type;
		int32_t attributeSize = 0;
		if( !data.name( type ) || type.empty() || !data.int32( attributeSize ) || attributeSize < 0 )
		{
			return std::nullopt;
		}

		// A known name of another type is not what we take it for, and OpenEXR refuses the file.
		const auto expect = [&]( const char *expected ) { return type == expected; };
		if( name == "channels" || type == "chlist" )
		{
			std::vector<ExrHeader::Channel> channels;
			if( !expect( "chlist" ) || !readChannels( data, channels ) )
			{
				return std::nullopt;
			}
			if( name == "channels" )
			{
				result.channels = channels;
			}
			continue;
		}
		if( !sizeFitsContents( type, data, size_t( attributeSize ) ) )
		{
			return std::nullopt;
		}

		const FixedSizeType *fixed = fixedSizeType( type );
		const char *value = nullptr;
		if( !data.bytes( fixed ? fixed->size : size_t( attributeSize ), value ) )
		{
			return std::nullopt;
		}
		Cursor attribute( value, fixed ? fixed->size : size_t( attributeSize ) );
		if( name == "dataWindow" || name == "displayWindow" )
		{
			if( !expect( "box2i" ) || !readBox( attribute, name == "dataWindow" ? result.dataWindow : result.displayWindow ) )
			{
				return std::nullopt;
			}
		}
		else if( name == "compression" )
		{
			unsigned char compression = 0;
			if( !expect( "compression" ) || !attribute.uint8( compression ) )
			{
				return std::nullopt;
			}
			result.compression = compression;
		}
		else if( name == "tiles" )
		{
			uint32_t xSize = 0, ySize = 0;
			unsigned char mode = 0;
			if( !expect( "tiledesc" ) || !attribute.uint32( xSize ) || !attribute.uint32( ySize ) || !attribute.uint8( mode ) )
			{
				return std::nullopt;
			}
			// The low bits: one level, MIP levels or RIP levels.
			const int levelMode = mode & 0x0f;
			if( levelMode > ExrHeader::RipmapLevels )
			{
				return std::nullopt;
			}
			result.levelMode = ExrHeader::LevelMode( levelMode );
		}
		else if( name == "type" && type == "string" )
		{
			// The part's kind in files of several parts: "scanlineimage", "tiledimage", "deepscanline"
			// or "deeptile".
			const std::string kind( value, size_t( attributeSize ) );
			if( kind.compare( 0, 4, "deep" ) == 0 )
			{
				result.deep = true;
			}
		}
	}

	// A header without channels holds no pixels for us to weigh.
	if( result.channels.empty() )
	{
		return std::nullopt;
	}
	return result;
}

std::optional<ExrHeader> VorcelImage::Detail::readExrHeader( const std::string &fileName )
{
	std::ifstream file( fileName, std::ios::binary | std::ios::ate );
	if( !file )
	{
		return std::nullopt;
	}
	// A header ends where its empty name is, which only reading tells: read what the file has, up
	// to the cap.
	const std::streamoff fileSize = file.tellg();
	if( fileSize < std::streamoff( sizeof( g_magic ) ) || !file.seekg( 0 ) )
	{
		return std::nullopt;
	}
	std::string bytes( std::min( size_t( fileSize ), g_maxHeaderBytes ), '\0' );
	if( !file.read( &bytes[0], std::streamsize( sizeof( g_magic ) ) ) || !hasExrMagic( bytes.data(), sizeof( g_magic ) ) )
	{
		return std::nullopt;
	}
	file.read( &bytes[sizeof( g_magic )], std::streamsize( bytes.size() - sizeof( g_magic ) ) );
	bytes.resize( sizeof( g_magic ) + size_t( file.gcount() ) );
	return parseExrHeader( bytes.data(), bytes.size() );
}
