#ifndef VORCEL_EXCEPTION_H
#define VORCEL_EXCEPTION_H

#include <exception>
#include <string>

namespace Vorcel
{

/// The framework's exception: `what()` is exactly the text given, with no prefix.
class Exception : public std::exception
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

class InvalidArgumentException : public Exception
{

	public :

		using Exception::Exception;
		const char *type() const override;

};

class IOException : public Exception
{

	public :

		using Exception::Exception;
		const char *type() const override;

};

} // namespace Vorcel

#endif // VORCEL_EXCEPTION_H
