#ifndef VORCELGL_TEST_FLATSTATE_H
#define VORCELGL_TEST_FLATSTATE_H

#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/StateComponent.h"
#include "VorcelGL/TextureLoader.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathColor.h"

#include <string>
#include <vector>

namespace VorcelGLTest
{

/// A shader component of the default vertex stage (or the one given), the geometry stage given
/// if any, and the constant fragment stage, so that every lit pixel has exactly the colour drawn
/// with, its "Cs". Without parameters or a loader it has none and the default loader.
inline VorcelGL::ShaderStateComponentPtr constantShader(
	const std::string &vertexSource = "", const std::string &geometrySource = "",
	Vorcel::ConstCompoundObjectPtr parameters = nullptr, VorcelGL::ShaderLoaderPtr loader = nullptr
)
{
	return new VorcelGL::ShaderStateComponent(
		loader ? loader : VorcelGL::ShaderLoader::defaultShaderLoader(), VorcelGL::TextureLoader::defaultTextureLoader(),
		vertexSource, geometrySource, VorcelGL::Shader::constantFragmentSource(),
		parameters ? parameters : new Vorcel::CompoundObject
	);
}

/// The constant shader's parameters that give it a "Cs" of its own.
inline Vorcel::CompoundObjectPtr constantColor( const Imath::Color3f &cs )
{
	Vorcel::CompoundObjectPtr parameters = new Vorcel::CompoundObject;
	parameters->members()["Cs"] = new Vorcel::Color3fData( cs );
	return parameters;
}

/// A complete state drawing unlit in one colour: the defaults, the constant shader and the colour,
/// with the components given added over them.
inline VorcelGL::StatePtr flatState( const Imath::Color4f &color, const std::vector<VorcelGL::StateComponentPtr> &components = {} )
{
	VorcelGL::StatePtr state = new VorcelGL::State( true );
	state->add( constantShader() );
	state->add( new VorcelGL::Color( color ) );
	for( const VorcelGL::StateComponentPtr &c : components )
	{
		state->add( c );
	}
	return state;
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_FLATSTATE_H
