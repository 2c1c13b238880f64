#ifndef VORCEL_EXCEPTION_H
#define VORCEL_EXCEPTION_H

#include "Vorcel/Export.h"

#include <exception>
#include <string>

namespace Vorcel
{

/// The framework's exception: `what()` is exactly the text given, with no prefix.
class VORCEL_API Exception : public std::exception
{

	public :

		explicit Exception( const std::string &what );
		explicit Exception( const char *what );
		~Exception() override;

		const char *what() const noexcept override;
		/// A short name of the kind of failure.
		virtual const char *type() const;

	private :

		std::string m_what;

};

class VORCEL_API InvalidArgumentException : public Exception
{

	public :

		using Exception::Exception;
		const char *type() const override;

};

class VORCEL_API IOException : public Exception
{

	public :

		using Exception::Exception;
		const char *type() const override;

};

} // namespace Vorcel

#endif // VORCEL_EXCEPTION_H
