/*
 * Reads one buffer of a frame buffer back as an image and hands it to a file writer. The
 * constructor fixes the settings; display() then goes from data to image, from type to writer and
 * from name to file, and warns and returns early when the data or the type matches nothing.
 */
#include "Display.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundParameter.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedParameter.h"
#include "Vorcel/Writer.h"

#include "boost/format.hpp"

using namespace VorcelGL;

Display::Display( const std::string &name, const std::string &type, const std::string &data, const Vorcel::CompoundDataMap &parameters )
	:	m_name( name ), m_type( type ), m_data( data )
{
	for( const auto &parameter : parameters )
	{
		// A null parameter keeps its entry with a null value, since copying it would dereference
		// null.
		m_parameters[parameter.first] = parameter.second ? boost::static_pointer_cast<Vorcel::Data>( parameter.second->copy() ) : nullptr;
	}
}

Display::~Display()
{
}

const std::string &Display::name() const
{
	return m_name;
}

const std::string &Display::type() const
{
	return m_type;
}

const std::string &Display::data() const
{
	return m_data;
}

const Vorcel::CompoundDataMap &Display::parameters() const
{
	return m_parameters;
}

void Display::display( FrameBuffer *frameBuffer ) const
{
	VorcelImage::ImagePrimitivePtr image;
	if( m_data == "rgba" || m_data == "rgb" )
	{
		image = frameBuffer->getColor( 0 )->imagePrimitive();
		if( m_data == "rgb" )
		{
			// Both formats read colour buffer 0; "rgb" differs only in losing its alpha channel
			// here.
			image->channels.erase( "A" );
		}
	}
	else if( m_data == "z" )
	{
		image = frameBuffer->getDepth()->imagePrimitive();
	}
	else
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Display::display", boost::format( "Unsupported data format \"%s\"." ) % m_data );
		return;
	}

	// Only the extension of the name picks the writer; the real file name is set below.
	Vorcel::WriterPtr writer = Vorcel::Writer::create( image, "tmp." + m_type );
	if( !writer )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Display::display", boost::format( "Unsupported display type \"%s\"." ) % m_type );
		return;
	}

	Vorcel::StringParameter *fileName = writer->parameters()->parameter<Vorcel::StringParameter>( "fileName" );
	if( !fileName )
	{
		return;
	}
	// The name is passed on as given: type "exr" with name "beauty" sets "beauty", not
	// "beauty.exr".
	fileName->setTypedValue( m_name );
	writer->write();
}
