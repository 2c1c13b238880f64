#ifndef VORCELGL_TOGLTEXTURECONVERTER_H
#define VORCELGL_TOGLTEXTURECONVERTER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/CompoundData.h"

#include "VorcelImage/ImagePrimitive.h"

namespace VorcelGL
{

/// Makes a colour texture of an RGB[A] image and a luminance texture of a Y[A] one. Takes images
/// and their compound-data form: "dataWindow" and "displayWindow" (Box2i data) and "channels"
/// (compound data of float vector channels). Makes GL calls: GL thread only.
class VORCELGL_API ToGLTextureConverter : public ToGLConverter
{

	public :

		typedef VorcelImage::ImagePrimitive InputType;
		typedef Texture ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLTextureConverter, ToGLTextureConverterTypeId, "VorcelGL::ToGLTextureConverter", ToGLConverter )

		/// With `createMissingRGBChannels`, an image that is neither RGB[A] nor Y[A] gets zero
		/// channels for its missing "R", "G" and "B" and makes a colour texture.
		explicit ToGLTextureConverter( Vorcel::ConstObjectPtr toConvert, bool createMissingRGBChannels = false );
		~ToGLTextureConverter() override;

		/// A new image of the compound-data form; the channel data is shared, not copied.
		VorcelImage::ImagePrimitivePtr imageFromCompoundData( Vorcel::ConstCompoundDataPtr data ) const;
		/// A copy of the image with zero "R", "G" and "B" channels where they are missing.
		VorcelImage::ImagePrimitivePtr createMissingChannels( const VorcelImage::ImagePrimitive *image ) const;

	protected :

		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		bool m_createMissingRGBChannels;

		static ConverterDescription<ToGLTextureConverter> g_description;
		static ConverterDescription<ToGLTextureConverter> g_compoundDataDescription;

};

VORCEL_DECLAREPTR( ToGLTextureConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLTEXTURECONVERTER_H
