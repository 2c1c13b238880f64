/*
 * Supplies the out-of-line definitions for the renderer interface and its procedurals; an
 * ExternalProcedural keeps the file name, bound and parameters given at construction and hands
 * them back through its accessors.
 */
#include "VorcelScene/Renderer.h"

#include <limits>

using namespace VorcelScene;

VORCEL_DEFINE_RUNTIMETYPED( Renderer )

Renderer::Renderer()
{
}

Renderer::~Renderer()
{
}

// Spans the whole finite float range, unlike a default Box3f, which is empty. Subtracting its
// corners overflows to infinity.
const Imath::Box3f Renderer::Procedural::noBound(
	Imath::V3f( -std::numeric_limits<float>::max() ),
	Imath::V3f( std::numeric_limits<float>::max() )
);

Renderer::Procedural::Procedural()
{
}

Renderer::Procedural::~Procedural()
{
}

Renderer::ExternalProcedural::ExternalProcedural( const std::string &fileName, const Imath::Box3f &bound, const Vorcel::CompoundDataMap &parameters )
	:	m_fileName( fileName ), m_bound( bound ), m_parameters( parameters )
{
}

Renderer::ExternalProcedural::~ExternalProcedural()
{
}

const std::string &Renderer::ExternalProcedural::fileName() const
{
	return m_fileName;
}

const Vorcel::CompoundDataMap &Renderer::ExternalProcedural::parameters() const
{
	return m_parameters;
}

Imath::Box3f Renderer::ExternalProcedural::bound() const
{
	return m_bound;
}

void Renderer::ExternalProcedural::render( Renderer *renderer ) const
{
}
