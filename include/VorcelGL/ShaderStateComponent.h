#ifndef VORCELGL_SHADERSTATECOMPONENT_H
#define VORCELGL_SHADERSTATECOMPONENT_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/StateComponent.h"
#include "VorcelGL/TextureLoader.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/MurmurHash.h"

#include <string>

namespace VorcelGL
{

/// The shader a primitive is drawn with and the values its uniforms take: three GLSL sources, a
/// copy of the parameter values, the loaders to compile and find textures with, and a content
/// hash. Binding it does nothing; drawing code asks for its set-up, made on first use (on the GL
/// thread) and kept. Apart from that set-up a component never changes.
class VORCELGL_API ShaderStateComponent : public StateComponent
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ShaderStateComponent, ShaderStateComponentTypeId, "VorcelGL::ShaderStateComponent", StateComponent )

		/// What a complete state holds: the default shader and texture loaders, no sources and no
		/// parameters, so its set-up is the facing-ratio shader's with no values.
		ShaderStateComponent();
		/// The parameters are deep-copied. Throws Vorcel::InvalidArgumentException when either loader
		/// or the parameters are null: pass an empty CompoundObject for no parameters.
		ShaderStateComponent(
			ShaderLoaderPtr shaderLoader, TextureLoaderPtr textureLoader,
			const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource,
			Vorcel::ConstCompoundObjectPtr parameterValues
		);
		~ShaderStateComponent() override;

		/// Does nothing: primitives bind the set-up themselves.
		void bind() const override;

		ShaderLoader *shaderLoader() const;
		TextureLoader *textureLoader() const;

		/// Of the three sources and the parameter values, not of the loaders: equal content hashes
		/// equally whichever loaders the components were given.
		Vorcel::MurmurHash hash() const;

		/// The set-up of the compiled sources with the parameter values, made by the first call of
		/// either form. Compile, link and preprocessing errors propagate and leave nothing stored,
		/// so the next call tries again. The set-up is stored before the values are added to it, so
		/// an error while adding them (a texture conversion, say) propagates once and leaves the
		/// set-up stored with the values added before it.
		Shader::Setup *shaderSetup();
		const Shader::Setup *shaderSetup() const;

		/// Adds the parameter values to a set-up of any shader, looking the uniforms up in that
		/// set-up's shader: a 2-D sampler gets a texture from an image, image compound data, a
		/// float or RGB colour spline (through the default conversion cache) or a file name (through
		/// the texture loader, limited by an int parameter named after it with ":maxResolution"
		/// appended), and texture 0 from anything else; other uniforms take data values. Names
		/// without an active uniform are skipped silently. Does nothing without parameters.
		/// Throws Vorcel::InvalidArgumentException for a null set-up.
		void addParametersToShaderSetup( Shader::Setup *shaderSetup ) const;

	private :

		static const Description<ShaderStateComponent> g_description;

		class Implementation;
		boost::intrusive_ptr<Implementation> m_implementation;

};

VORCEL_DECLAREPTR( ShaderStateComponent )

} // namespace VorcelGL

#endif // VORCELGL_SHADERSTATECOMPONENT_H
