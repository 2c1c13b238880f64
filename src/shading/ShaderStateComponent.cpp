/*
 * Holds a shader's sources and parameter values as one component of a State, and turns them into a
 * Shader::Setup on demand. Construction only stores the inputs and hashes them; the first request
 * for the setup creates the shader through the shader loader, then matches each parameter to a
 * uniform, with sampler parameters going through the texture loader or the cached converter. The
 * result is kept and handed to later callers. The stored inputs never change after construction,
 * which keeps both the hash and the kept setup valid.
 */
#include "VorcelGL/ShaderStateComponent.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/Texture.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/TypedData.h"

#include <limits>

using namespace VorcelGL;

// At load, in this order: the type and its creator, then the suffix below.
const StateComponent::Description<ShaderStateComponent> ShaderStateComponent::g_description;

namespace
{

// An int parameter named after a texture parameter with this appended limits the resolution the
// texture is loaded at.
const Vorcel::InternedString g_maxResolutionSuffix( ":maxResolution" );

// The size test comes first because the unsigned subtraction would wrap for a shorter string.
// "map:maxResolution" has 17 characters and the suffix 14, so the comparison starts at 3.
bool endsWith( const std::string &s, const std::string &suffix )
{
	return s.size() >= suffix.size() && s.compare( s.size() - suffix.size(), suffix.size(), suffix ) == 0;
}

} // namespace

class ShaderStateComponent::Implementation : public Vorcel::RefCounted
{

	public :

		Implementation(
			ShaderLoaderPtr shaderLoader, TextureLoaderPtr textureLoader,
			const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource,
			Vorcel::CompoundObjectPtr parameters
		)
			:	shaderLoader( shaderLoader ), textureLoader( textureLoader ),
				fragmentSource( fragmentSource ), geometrySource( geometrySource ), vertexSource( vertexSource ),
				parameters( parameters )
		{
			// Computed once here, as the inputs are const from now on. The default component,
			// having no parameters, hashes its three sources alone.
			hash.append( fragmentSource );
			hash.append( geometrySource );
			hash.append( vertexSource );
			if( parameters )
			{
				parameters->hash( hash );
			}
		}

		~Implementation() override
		{
		}

		// Builds the setup at the first call, which therefore needs a current GL context when
		// there are parameters. If the loader throws, shaderSetup is still null and the next call
		// tries again.
		Shader::Setup *setup()
		{
			if( shaderSetup )
			{
				return shaderSetup.get();
			}

			if( !parameters )
			{
				// The default component: its sources are empty anyway, and the process-wide shader
				// spares every complete state a compile through its loader.
				shaderSetup = new Shader::Setup( Shader::facingRatio() );
				return shaderSetup.get();
			}

			ConstShaderPtr shader = shaderLoader->create( vertexSource, geometrySource, fragmentSource );
			// Stored before the values go in, so that a value that fails is not retried at every draw.
			shaderSetup = new Shader::Setup( shader );
			addParameters( shaderSetup.get() );
			return shaderSetup.get();
		}

		// Serves both our own setup and one passed in by a caller, whose shader may differ from
		// ours, so uniforms are looked up in the setup's own shader.
		void addParameters( Shader::Setup *setup ) const
		{
			if( !parameters )
			{
				return;
			}

			const Shader *shader = setup->shader();
			for( const auto &member : parameters->members() )
			{
				const std::string &name = member.first.string();
				// A limit is not a uniform value; texture() reads it when it reaches the parameter
				// it belongs to.
				if( endsWith( name, g_maxResolutionSuffix.string() ) )
				{
					continue;
				}

				const Shader::Parameter *uniform = shader->uniformParameter( name );
				// Parameters the shader has no uniform for are skipped silently, as are null
				// values.
				if( !uniform || !member.second )
				{
					continue;
				}

				// Tested before the plain data case, since a file name or spline meant for a
				// sampler is data too.
				if( uniform->type == GL_SAMPLER_2D )
				{
					setup->addUniformParameter( name, texture( name, member.second.get() ) );
				}
				else if( member.second->isInstanceOf( Vorcel::DataTypeId ) )
				{
					setup->addUniformParameter( name, Vorcel::ConstDataPtr( static_cast<const Vorcel::Data *>( member.second.get() ) ) );
				}
			}
		}

		// The texture for a 2-D sampler parameter, or null, which binds texture 0.
		ConstTexturePtr texture( const std::string &name, const Vorcel::Object *value ) const
		{
			switch( value->typeId() )
			{
				// By exact type. Colour-and-alpha splines are deliberately not among them.
				case Vorcel::ImagePrimitiveTypeId :
				case Vorcel::CompoundDataTypeId :
				case Vorcel::SplineffDataTypeId :
				case Vorcel::SplinefColor3fDataTypeId :
				{
					// The returned pointer takes its own reference to the texture before this one
					// is released.
					const Vorcel::RunTimeTypedPtr converted = CachedConverter::defaultCachedConverter()->convert( value );
					return Vorcel::runTimeCast<Texture>( converted.get() );
				}
				case Vorcel::StringDataTypeId :
				{
					const std::string &fileName = static_cast<const Vorcel::StringData *>( value )->readable();
					if( fileName.empty() )
					{
						return nullptr;
					}
					// For a parameter "map" this looks up "map:maxResolution"; without it the
					// largest int stands for no limit.
					const Vorcel::IntData *limit = parameters->member<Vorcel::IntData>( name + g_maxResolutionSuffix.string() );
					return textureLoader->load( fileName, limit ? limit->readable() : std::numeric_limits<int>::max() );
				}
				default :
					return nullptr;
			}
		}

		const ShaderLoaderPtr shaderLoader;
		const TextureLoaderPtr textureLoader;
		const std::string fragmentSource;
		const std::string geometrySource;
		const std::string vertexSource;
		// Null only for the default component.
		const Vorcel::ConstCompoundObjectPtr parameters;
		Vorcel::MurmurHash hash;
		// Null until the first setup() call, then kept for the component's lifetime.
		Shader::SetupPtr shaderSetup;

};

ShaderStateComponent::ShaderStateComponent()
	:	m_implementation( new Implementation( ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(), "", "", "", nullptr ) )
{
}

ShaderStateComponent::ShaderStateComponent(
	ShaderLoaderPtr shaderLoader, TextureLoaderPtr textureLoader,
	const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource,
	Vorcel::ConstCompoundObjectPtr parameterValues
)
{
	if( !shaderLoader )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::ShaderStateComponent : null shader loader" );
	}
	if( !textureLoader )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::ShaderStateComponent : null texture loader" );
	}
	// Null marks the default component inside the implementation, so letting it through would make
	// setup() ignore the given sources.
	if( !parameterValues )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::ShaderStateComponent : null parameters" );
	}

	// Takes a copy, so that members the caller later adds or removes cannot put the hash and the
	// kept setup out of step.
	m_implementation = new Implementation(
		shaderLoader, textureLoader, vertexSource, geometrySource, fragmentSource,
		boost::static_pointer_cast<Vorcel::CompoundObject>( parameterValues->copy() )
	);
}

ShaderStateComponent::~ShaderStateComponent()
{
}

// Makes no GL call, so binding a State leaves the current program alone; the shader is reached
// through shaderSetup().
void ShaderStateComponent::bind() const
{
}

ShaderLoader *ShaderStateComponent::shaderLoader() const
{
	return m_implementation->shaderLoader.get();
}

TextureLoader *ShaderStateComponent::textureLoader() const
{
	return m_implementation->textureLoader.get();
}

Vorcel::MurmurHash ShaderStateComponent::hash() const
{
	return m_implementation->hash;
}

Shader::Setup *ShaderStateComponent::shaderSetup()
{
	return m_implementation->setup();
}

// Const only on the surface: the first call may still create the shader and load textures. The
// component keeps ownership of the setup.
const Shader::Setup *ShaderStateComponent::shaderSetup() const
{
	return m_implementation->setup();
}

// Adds our values to a setup the caller owns; our own kept setup is neither built nor changed.
void ShaderStateComponent::addParametersToShaderSetup( Shader::Setup *shaderSetup ) const
{
	if( !shaderSetup )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::ShaderStateComponent::addParametersToShaderSetup : null shader setup" );
	}
	m_implementation->addParameters( shaderSetup );
}
