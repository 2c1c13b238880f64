#ifndef VORCELSCENE_SHADERNETWORK_H
#define VORCELSCENE_SHADERNETWORK_H

#include "VorcelScene/Export.h"
#include "VorcelScene/Shader.h"

#include "Vorcel/InternedString.h"
#include "Vorcel/Object.h"

#include <map>
#include <memory>

namespace VorcelScene
{

/// Shaders held by handle, one of which is the network's output.
class VORCELSCENE_API ShaderNetwork : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_OBJECT( ShaderNetwork, Vorcel::ShaderNetworkTypeId, "ShaderNetwork", Vorcel::Object )

		typedef std::map<Vorcel::InternedString, ConstShaderPtr> ShaderMap;

		/// No shaders and no output.
		ShaderNetwork();
		/// Throws Vorcel::InvalidArgumentException for a null shader.
		ShaderNetwork( const ShaderMap &shaders, const Vorcel::InternedString &output );
		~ShaderNetwork() override;

		/// Adds or replaces the shader under `handle`. The shader is shared, not copied,
		/// and must not change while the network holds it. Throws
		/// Vorcel::InvalidArgumentException for a null shader.
		void setShader( const Vorcel::InternedString &handle, ConstShaderPtr shader );
		/// Null when there is no shader under `handle`.
		const Shader *getShader( const Vorcel::InternedString &handle ) const;
		/// Does nothing when there is no shader under `handle`.
		void removeShader( const Vorcel::InternedString &handle );
		const ShaderMap &shaders() const;

		/// The handle of the output shader; it need not name a shader (yet).
		void setOutput( const Vorcel::InternedString &handle );
		const Vorcel::InternedString &getOutput() const;
		/// The shader under the output handle; null when there is none.
		const Shader *outputShader() const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( ShaderNetwork )

} // namespace VorcelScene

#endif // VORCELSCENE_SHADERNETWORK_H
