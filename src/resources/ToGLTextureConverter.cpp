/*
 * Turns an image, or a compound describing one, into a GL texture. doConversion obtains the image
 * first, rebuilding it through imageFromCompoundData when the source is a compound, then lets
 * textureForChannels pick the texture class from the valid channels. If no class fits, the flag
 * given to the constructor decides between an exception and a colour texture made from a copy
 * completed by createMissingChannels.
 */
#include "VorcelGL/ToGLTextureConverter.h"

#include "TextureForChannels.h"
#include "TextureTransfer.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/LuminanceTexture.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedData.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLTextureConverter )

ToGLConverter::ConverterDescription<ToGLTextureConverter> ToGLTextureConverter::g_description;
// Registers compound data as a second source type, matching the fallback cast in doConversion.
ToGLConverter::ConverterDescription<ToGLTextureConverter> ToGLTextureConverter::g_compoundDataDescription( Vorcel::CompoundDataTypeId, Vorcel::TypeId( TextureTypeId ) );

ToGLTextureConverter::ToGLTextureConverter( Vorcel::ConstObjectPtr toConvert, bool createMissingRGBChannels )
	:	ToGLConverter( "Converts VorcelImage::ImagePrimitive objects to VorcelGL::Texture objects.", Vorcel::ObjectTypeId ),
		m_createMissingRGBChannels( createMissingRGBChannels )
{
	// Constness is cast away only to store the source in the parameter; doConversion receives it
	// as const again.
	srcParameter()->setValue( boost::const_pointer_cast<Vorcel::Object>( toConvert ) );
}

ToGLTextureConverter::~ToGLTextureConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLTextureConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	VorcelImage::ConstImagePrimitivePtr image = Vorcel::runTimeCast<const VorcelImage::ImagePrimitive>( src );
	if( !image )
	{
		Vorcel::ConstCompoundDataPtr data = Vorcel::runTimeCast<const Vorcel::CompoundData>( src );
		if( !data )
		{
			throw Vorcel::Exception( "Invalid object supplied. ToGLTextureConverter takes an ImagePrimitive or its CompoundData representation." );
		}
		image = imageFromCompoundData( data );
	}

	// Null here means that the channel set fits neither texture class, so the fallback below still
	// gets its chance.
	if( TexturePtr texture = Detail::textureForChannels( image.get() ) )
	{
		return texture;
	}
	if( !m_createMissingRGBChannels )
	{
		throw Vorcel::Exception( "Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]." );
	}
	// An image with only R gains G and B here. The texture is then built directly, because
	// textureForChannels would still return null for an image that also holds Y.
	VorcelImage::ConstImagePrimitivePtr filled = createMissingChannels( image.get() );
	return new ColorTexture( filled.get() );
}

VorcelImage::ImagePrimitivePtr ToGLTextureConverter::imageFromCompoundData( Vorcel::ConstCompoundDataPtr data ) const
{
	if( !data )
	{
		throw Vorcel::Exception( "No CompoundData supplied." );
	}

	const Vorcel::CompoundDataMap &members = data->readable();
	auto dataWindowIt = members.find( "dataWindow" );
	if( dataWindowIt == members.end() )
	{
		throw Vorcel::Exception( "Invalid CompoundData supplied. ImagePrimitive representations need a dataWindow (Box2i)." );
	}
	auto displayWindowIt = members.find( "displayWindow" );
	if( displayWindowIt == members.end() )
	{
		throw Vorcel::Exception( "Invalid CompoundData supplied. ImagePrimitive representations need a screenWindow (Box2i)." );
	}
	auto channelsIt = members.find( "channels" );
	if( channelsIt == members.end() )
	{
		throw Vorcel::Exception( "Invalid CompoundData supplied. ImagePrimitive representations need a CompoundDataMap of channels." );
	}

	const Vorcel::Box2iData *dataWindow = Vorcel::runTimeCast<const Vorcel::Box2iData>( dataWindowIt->second.get() );
	const Vorcel::Box2iData *displayWindow = Vorcel::runTimeCast<const Vorcel::Box2iData>( displayWindowIt->second.get() );
	const Vorcel::CompoundData *channels = Vorcel::runTimeCast<const Vorcel::CompoundData>( channelsIt->second.get() );
	// A failed cast yields null, so this one test covers all three members before any of them is
	// dereferenced.
	if( !dataWindow || !displayWindow || !channels )
	{
		throw Vorcel::Exception( "Invalid CompoundData representation supplied. Some data is of the wrong type" );
	}

	VorcelImage::ImagePrimitivePtr image = new VorcelImage::ImagePrimitive( dataWindow->readable(), displayWindow->readable() );
	for( const auto &channel : channels->readable() )
	{
		// One channel of another type rejects the whole compound; no partial image is returned.
		Vorcel::FloatVectorData *floatData = Vorcel::runTimeCast<Vorcel::FloatVectorData>( channel.second.get() );
		if( !floatData )
		{
			throw Vorcel::Exception( "Invalid channel data found in ImagePrimitive representation, only 32bit float data is supported. Please check texture." );
		}
		image->channels[channel.first.string()] = floatData;
	}
	return image;
}

// Works on a copy, so the caller's const image keeps its channels. R, G or B already present as
// float is left as it is.
VorcelImage::ImagePrimitivePtr ToGLTextureConverter::createMissingChannels( const VorcelImage::ImagePrimitive *image ) const
{
	Detail::checkGiven( image, "Image" );
	VorcelImage::ImagePrimitivePtr result = boost::static_pointer_cast<VorcelImage::ImagePrimitive>( image->copy() );
	for( const char *name : { "R", "G", "B" } )
	{
		if( !result->getChannel<float>( name ) )
		{
			result->createChannel<float>( name );
		}
	}
	return result;
}

// Needs a non-null image. Returns null for mixed or incomplete sets, such as Y with R, or R and G
// without B. Alpha is not tested here, so it never affects the choice.
TexturePtr VorcelGL::Detail::textureForChannels( const VorcelImage::ImagePrimitive *image )
{
	const bool r = image->channelValid( "R" );
	const bool g = image->channelValid( "G" );
	const bool b = image->channelValid( "B" );
	const bool y = image->channelValid( "Y" );

	if( !y && r && g && b )
	{
		return new ColorTexture( image );
	}
	if( y && !r && !g && !b )
	{
		return new LuminanceTexture( image, true );
	}
	return nullptr;
}
