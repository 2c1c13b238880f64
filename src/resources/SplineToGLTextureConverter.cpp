/*
 * Turns float, Color3f and Color4f splines into textures in two steps: SplineToImage makes an
 * image of the spline, and textureForChannels() makes a texture from that image. The static
 * descriptions tie the three spline types to the texture type, and the constructor puts the object
 * to convert into the source parameter.
 */
#include "VorcelGL/SplineToGLTextureConverter.h"

#include "TextureForChannels.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedData.h"

#include "VorcelImage/ImagePrimitive.h"
#include "VorcelImage/SplineToImage.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( SplineToGLTextureConverter )

ToGLConverter::ConverterDescription<SplineToGLTextureConverter> SplineToGLTextureConverter::g_descriptionff( Vorcel::SplineffData::staticTypeId(), Vorcel::TypeId( TextureTypeId ) );
ToGLConverter::ConverterDescription<SplineToGLTextureConverter> SplineToGLTextureConverter::g_descriptionfColor3f( Vorcel::SplinefColor3fData::staticTypeId(), Vorcel::TypeId( TextureTypeId ) );
ToGLConverter::ConverterDescription<SplineToGLTextureConverter> SplineToGLTextureConverter::g_descriptionfColor4f( Vorcel::SplinefColor4fData::staticTypeId(), Vorcel::TypeId( TextureTypeId ) );

SplineToGLTextureConverter::SplineToGLTextureConverter( Vorcel::ConstObjectPtr toConvert )
	:	ToGLConverter( "Converts Vorcel::SplineData objects to VorcelGL::Texture objects.", Vorcel::ObjectTypeId ),
		m_resolutionParameter( new Vorcel::V2iParameter( "resolution", "The resolution of the created ImagePrimitive", Imath::V2i( 8, 512 ) ) )
{
	// The cast only satisfies setValue(); the spline is not modified here.
	srcParameter()->setValue( boost::const_pointer_cast<Vorcel::Object>( toConvert ) );
}

SplineToGLTextureConverter::~SplineToGLTextureConverter()
{
}

Vorcel::RunTimeTypedPtr SplineToGLTextureConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	VorcelImage::SplineToImagePtr op = new VorcelImage::SplineToImage;
	op->splineParameter()->setValue( boost::const_pointer_cast<Vorcel::Object>( src ) );
	// A copy keeps the operator's value separate from this converter's own parameter. The default
	// asks for 8 x 512, or 4096, pixels.
	op->resolutionParameter()->setValue( m_resolutionParameter->getValue()->copy() );
	VorcelImage::ConstImagePrimitivePtr image = Vorcel::runTimeCast<const VorcelImage::ImagePrimitive>( op->operate() );
	// The cast gives null when the operator's result is not an image primitive.
	if( !image )
	{
		throw Vorcel::Exception( "Invald image format, SplineToGLTextureConverter supports RGB[A] and Y[A]." );
	}

	// A null result means that no texture was made for these channels, and control falls through
	// to the throw.
	if( TexturePtr texture = Detail::textureForChannels( image.get() ) )
	{
		return texture;
	}
	throw Vorcel::Exception( "Invald image format, SplineToGLTextureConverter supports RGB[A] and Y[A]." );
}
