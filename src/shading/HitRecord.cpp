#include "VorcelGL/HitRecord.h"

#include "Vorcel/Exception.h"

#include "boost/format.hpp"

using namespace VorcelGL;

namespace
{

// GL writes depths as unsigned integers scaled to the full range; 2^-32 rather than 1 / ( 2^32 - 1 ).
const float g_depthScale = 2.3283064e-10f;

} // namespace

HitRecord::HitRecord( float depthMin, float depthMax, GLuint name )
	:	depthMin( depthMin ), depthMax( depthMax ), name( name )
{
}

HitRecord::HitRecord( const GLuint *hitRecord )
	:	depthMin( 0 ), depthMax( 0 ), name( 0 )
{
	// Checked first: a record without a name ends before the word the name would be read from.
	if( hitRecord[0] != 1 )
	{
		throw Vorcel::Exception( boost::str( boost::format( "HitRecord supports only one name - found %s." ) % hitRecord[0] ) );
	}
	depthMin = float( hitRecord[1] ) * g_depthScale;
	depthMax = float( hitRecord[2] ) * g_depthScale;
	name = hitRecord[3];
}

GLuint HitRecord::offsetToNext() const
{
	return 4;
}

bool HitRecord::operator<( const HitRecord &other ) const
{
	return depthMin < other.depthMin;
}
