#include "VorcelGL/Selector.h"

#include "Vorcel/Exception.h"

using namespace VorcelGL;

// Placeholder: only what shader set-ups reach, until the selector itself is written. No selector
// can be made yet, so none is ever active.

Selector *Selector::currentSelector()
{
	return nullptr;
}

Selector::Mode Selector::mode() const
{
	throw Vorcel::Exception( "VorcelGL::Selector is not available yet" );
}

void Selector::pushIDShader( const Shader *idShader )
{
	throw Vorcel::Exception( "VorcelGL::Selector is not available yet" );
}

void Selector::popIDShader()
{
	throw Vorcel::Exception( "VorcelGL::Selector is not available yet" );
}
