#ifndef VORCELGL_TEST_SHADINGTESTSUPPORT_H
#define VORCELGL_TEST_SHADINGTESTSUPPORT_H

#include "RenderTarget.h"

#include "Vorcel/TypedData.h"

namespace VorcelGLTest
{

/// Three positions of a triangle that covers the whole of clip space's square.
inline Vorcel::V3fVectorDataPtr coveringTriangle()
{
	return new Vorcel::V3fVectorData( { Imath::V3f( -1, -1, 0 ), Imath::V3f( 3, -1, 0 ), Imath::V3f( -1, 3, 0 ) } );
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_SHADINGTESTSUPPORT_H
