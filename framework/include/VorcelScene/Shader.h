#ifndef VORCELSCENE_SHADER_H
#define VORCELSCENE_SHADER_H

#include "VorcelScene/Export.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Object.h"

#include <memory>
#include <string>

namespace VorcelScene
{

/// A named shader of a type ("surface", "displacement", ...) with parameter values.
class VORCELSCENE_API Shader : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_OBJECT( Shader, Vorcel::ShaderTypeId, "Shader", Vorcel::Object )

		/// The parameter values are shared with the map given, not copied.
		Shader( const std::string &name = "defaultsurface", const std::string &type = "surface", const Vorcel::CompoundDataMap &parameters = Vorcel::CompoundDataMap() );
		~Shader() override;

		const std::string &getName() const;
		const std::string &getType() const;

		Vorcel::CompoundDataMap &parameters();
		const Vorcel::CompoundDataMap &parameters() const;
		/// The same parameters as one data object.
		Vorcel::CompoundData *parametersData();
		const Vorcel::CompoundData *parametersData() const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Shader )

} // namespace VorcelScene

#endif // VORCELSCENE_SHADER_H
