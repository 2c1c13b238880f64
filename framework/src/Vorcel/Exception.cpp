/*
 * Exceptions that carry a message and a short name for their kind, which each derived class
 * overrides.
 */
#include "Vorcel/Exception.h"

using namespace Vorcel;

Exception::Exception( const std::string &what )
	:	m_what( what )
{
}

Exception::Exception( const char *what )
	:	m_what( what ? what : "" )
{
}

Exception::~Exception()
{
}

const char *Exception::what() const noexcept
{
	return m_what.c_str();
}

const char *Exception::type() const
{
	return "Exception";
}

const char *InvalidArgumentException::type() const
{
	return "Invalid Argument";
}

const char *IOException::type() const
{
	return "IO";
}
