#ifndef VORCELIMAGE_IMAGEPRIMITIVE_H
#define VORCELIMAGE_IMAGEPRIMITIVE_H

#include "VorcelImage/Export.h"

#include "Vorcel/Object.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathBox.h"

#include <map>
#include <string>
#include <vector>

namespace VorcelImage
{

/// An image: named channels of one value per pixel of the data window, held row
/// by row with the top row (data window min.y) first, and a display window that
/// frames the picture. The data window may lie anywhere, inside the display
/// window or not; an empty (inverted) data window has no pixels.
class VORCELIMAGE_API ImagePrimitive : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_OBJECT( ImagePrimitive, Vorcel::ImagePrimitiveTypeId, "ImagePrimitive", Vorcel::Object )

		typedef std::map<std::string, Vorcel::DataPtr> ChannelMap;

		ImagePrimitive( const Imath::Box2i &dataWindow, const Imath::Box2i &displayWindow );
		~ImagePrimitive() override;

		/// Read and written directly; `channelValid` tells whether an entry fits the image.
		ChannelMap channels;

		const Imath::Box2i &getDataWindow() const;
		/// Channels are left as they are: those of the old size stop being valid.
		void setDataWindow( const Imath::Box2i &dataWindow );
		const Imath::Box2i &getDisplayWindow() const;
		void setDisplayWindow( const Imath::Box2i &displayWindow );

		/// The number of pixels of the data window, 0 when it is empty.
		size_t channelSize() const;

		/// True when the channel exists and its data is valid as below. Otherwise
		/// false, with the reason in `reason` when given.
		bool channelValid( const std::string &name, std::string *reason = nullptr ) const;
		/// True for float, half or unsigned int vector data of `channelSize()` elements.
		bool channelValid( const Vorcel::Data *data, std::string *reason = nullptr ) const;

		/// The channel's data, or null unless the channel is valid and holds a vector of T.
		template<typename T>
		Vorcel::TypedData<std::vector<T>> *getChannel( const std::string &name );
		template<typename T>
		const Vorcel::TypedData<std::vector<T>> *getChannel( const std::string &name ) const;

		/// New data of `channelSize()` zeros, entered under the name only when no
		/// channel of that name exists (an existing entry is kept). The new data is
		/// returned either way.
		template<typename T>
		boost::intrusive_ptr<Vorcel::TypedData<std::vector<T>>> createChannel( const std::string &name );

	private :

		Imath::Box2i m_dataWindow;
		Imath::Box2i m_displayWindow;

};

VORCEL_DECLAREPTR( ImagePrimitive )

template<typename T>
Vorcel::TypedData<std::vector<T>> *ImagePrimitive::getChannel( const std::string &name )
{
	if( !channelValid( name ) )
	{
		return nullptr;
	}
	return Vorcel::runTimeCast<Vorcel::TypedData<std::vector<T>>>( channels.find( name )->second.get() );
}

template<typename T>
const Vorcel::TypedData<std::vector<T>> *ImagePrimitive::getChannel( const std::string &name ) const
{
	return const_cast<ImagePrimitive *>( this )->getChannel<T>( name );
}

template<typename T>
boost::intrusive_ptr<Vorcel::TypedData<std::vector<T>>> ImagePrimitive::createChannel( const std::string &name )
{
	boost::intrusive_ptr<Vorcel::TypedData<std::vector<T>>> data = new Vorcel::TypedData<std::vector<T>>;
	data->writable().resize( channelSize(), T( 0 ) );
	channels.insert( ChannelMap::value_type( name, data ) );
	return data;
}

} // namespace VorcelImage

#endif // VORCELIMAGE_IMAGEPRIMITIVE_H
