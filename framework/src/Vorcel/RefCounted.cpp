/*
 * Starts the reference count at zero, before any pointer owns the object.
 */
#include "Vorcel/RefCounted.h"

using namespace Vorcel;

RefCounted::RefCounted()
	:	m_refCount( 0 )
{
}

RefCounted::~RefCounted()
{
}
