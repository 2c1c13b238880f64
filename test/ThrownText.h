#ifndef VORCELGL_TEST_THROWNTEXT_H
#define VORCELGL_TEST_THROWNTEXT_H

#include "Vorcel/Exception.h"

#include <string>

namespace VorcelGLTest
{

/// The text of the E that `f` throws, "" when it throws nothing, or a note that it threw something
/// else. Free of GL, so that the framework's tests can use it too.
template<typename E = Vorcel::Exception, typename F>
std::string thrownText( F &&f )
{
	try
	{
		f();
	}
	catch( const E &e )
	{
		return e.what();
	}
	catch( ... )
	{
		return "<another exception>";
	}
	return "";
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_THROWNTEXT_H
