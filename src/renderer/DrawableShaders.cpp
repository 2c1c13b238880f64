/*
 * Tries each shader component's set-up once and remembers the outcome; a failure becomes a
 * warning, under the context reportAs() stored if there is one.
 */
#include "DrawableShaders.h"

#include "Vorcel/MessageHandler.h"

#include <exception>

using namespace VorcelGL;

bool VorcelGL::makeShaderSetup( const ShaderStateComponent *component, const char *context )
{
	try
	{
		component->shaderSetup();
		return true;
	}
	catch( const std::exception &e )
	{
		Vorcel::msg( Vorcel::Msg::Warning, context, e.what() );
		return false;
	}
}

DrawableShaders::DrawableShaders()
	:	m_lastDrawable( nullptr )
{
}

bool DrawableShaders::drawable( const ShaderStateComponent *component )
{
	if( component == m_lastDrawable )
	{
		return true;
	}
	auto it = m_tried.find( ConstStateComponentPtr( component ) );
	if( it == m_tried.end() )
	{
		it = m_tried.emplace( component, makeShaderSetup( component, context( component ) ) ).first;
	}
	if( it->second )
	{
		// Only a success is stored, so the shortcut above can return true without checking the
		// outcome.
		m_lastDrawable = component;
	}
	return it->second;
}

void DrawableShaders::reportAs( const ShaderStateComponent *component, const char *context )
{
	std::lock_guard<std::mutex> lock( m_contextsMutex );
	// Stores the pointer, not the text, so the string must stay alive; a report after the first
	// try has no effect.
	m_contexts[component] = context;
}

const char *DrawableShaders::context( const ShaderStateComponent *component )
{
	std::lock_guard<std::mutex> lock( m_contextsMutex );
	auto it = m_contexts.find( ConstStateComponentPtr( component ) );
	return it != m_contexts.end() ? it->second : "Renderer::shader";
}
