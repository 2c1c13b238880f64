/*
 * Empties the GL error queue and reports whatever was pending as one Vorcel error message; an
 * empty queue prints nothing.
 */
#include "VorcelGL/Debug.h"

#include "ExceptionDetail.h"

#include "Vorcel/MessageHandler.h"

#include "boost/format.hpp"

void VorcelGL::debugPrintErrors( const char *file, int line )
{
	const std::string text = Detail::drainErrors();
	if( !text.empty() )
	{
		Vorcel::msg( Vorcel::Msg::Error, boost::str( boost::format( "%s line %d" ) % ( file ? file : "" ) % line ), text );
	}
}
