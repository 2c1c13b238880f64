#ifndef VORCELGL_RENDERERMEMBERDATA_H
#define VORCELGL_RENDERERMEMBERDATA_H

#include "CallPrefetcher.h"
#include "NamedGroupIndex.h"
#include "RendererImplementation.h"

#include "../shading/StateValue.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/Camera.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TextureLoader.h"

#include "VorcelScene/Primitive.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Data.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/MessageHandler.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathMatrix.h"
#include "Imath/ImathVec.h"

#include "boost/format.hpp"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace VorcelGL
{

class FontLoader;
VORCEL_DECLAREPTR( FontLoader )

/// Everything the renderer knows, shared by the files that define its operations. The option,
/// attribute and command functions receive it directly. Nothing in it is locked but
/// `removedObjects`.
struct Renderer::MemberData
{

	MemberData();
	~MemberData();

	struct Options
	{
		Options();

		Mode mode;
		Imath::V2f shutter;
		typedef std::map<Vorcel::InternedString, Vorcel::DataPtr> UserOptions;
		UserOptions userOptions;
		std::string fontSearchPath;
		std::string fontSearchPathDefault;
		std::string shaderSearchPath;
		std::string shaderSearchPathDefault;
		std::string shaderIncludePath;
		std::string shaderIncludePathDefault;
		std::string textureSearchPath;
		std::string textureSearchPathDefault;
		std::vector<CameraPtr> cameras;
		std::vector<ConstDisplayPtr> displays;
		bool drawCoordinateSystems;

		/// The loaders for the search paths set: the process-wide ones while the paths are the
		/// environment's, ones of the renderer's own otherwise.
		ShaderLoaderPtr chooseShaderLoader() const;
		TextureLoaderPtr chooseTextureLoader() const;
		FontLoaderPtr chooseFontLoader() const;
	};

	Options options;

	/// Transforms before the world (cameras, instances). The bottom entry, the identity, is never
	/// popped.
	std::deque<Imath::M44f> transformStack;
	/// Also set inside an edit opened by the "editBegin" command.
	bool inWorld;
	bool inEdit;
	/// Null until the first worldBegin, then replaced at every worldBegin and kept after worldEnd.
	RendererImplementationPtr implementation;
	ShaderLoaderPtr shaderLoader;
	TextureLoaderPtr textureLoader;
	FontLoaderPtr fontLoader;
	typedef std::map<std::string, GroupPtr> InstanceMap;
	InstanceMap instances;
	/// Owned by its entry in `instances`; null when no instance is being recorded.
	Group *currentInstance;
	CachedConverterPtr cachedConverter;
	std::set<RenderablePtr> removedObjects;
	std::mutex removedObjectsMutex;
	/// What the "removeObject" commands of the open edit know of the tree, forgotten when an edit
	/// begins or ends. The first removal walks the tree, as one removal alone costs least so; the
	/// second makes the index that later ones use, made again once the tree has stopped changing.
	/// Used on the host's thread only, with no expansion running.
	struct EditRemovals
	{
		/// Stale once the tree has changed, and then kept only for telling of further changes.
		std::unique_ptr<NamedGroupIndex> index;
		/// Whether the index took out or failed to find a name itself, rather than leave it to
		/// the walk.
		bool indexAnswered = false;
		/// Walks since the index was made, or since the edit began.
		unsigned walks = 0;
		unsigned walksBeforeIndex = 1;
		/// Changes to watched groups after the last walk.
		uint64_t changesAfterWalk = 0;
	};
	EditRemovals editRemovals;
	/// Where an immediate world's mesh calls found their memory, for the next world's.
	CallPrefetcher meshPrefetcher;

	/// The component of type `T` in force for what is being described: the current block's in a
	/// world, and the defaults while an instance is recorded before any world, when there is no
	/// block (and perhaps no drawing mode) to ask. Never null.
	template<typename T>
	const T *currentComponent() const
	{
		if( inWorld )
		{
			return implementation->getState<T>();
		}
		return Detail::stateComponent<T>( State::defaultState().get() );
	}

	template<typename T>
	const typename T::ValueType &currentValue() const
	{
		return currentComponent<T>()->value();
	}

	/// True when the bound survives the current culling box. Needs an implementation.
	bool checkCulling( const Imath::Box3f &bound ) const;
	/// Into the instance being recorded or, when it survives culling, into the world.
	void addPrimitive( ConstPrimitivePtr primitive );
	/// Converts a framework primitive (through the conversion cache with automatic instancing on)
	/// and adds the result as above.
	void addPrimitive( const VorcelScene::Primitive *primitive );

	/// True, after a Warning of `text` under `context`, when a procedural is being expanded: the
	/// host-only calls (worlds, options, cameras, displays, the edit commands) must not run from one.
	bool refuseDuringExpansion( const std::string &context, const std::string &text ) const;

	/// How the warning of refuseOutsideWorld names the operation: the attribute calls by their name
	/// alone, the others as a call ("Unsupported shader call outside ...").
	enum Wording
	{
		OperationName,
		OperationCall
	};

	/// True, after the Warning "Unsupported <operation>[ call] outside world begin/end blocks." under
	/// "Renderer::<operation>", when no world is open: before the first world there is nothing to
	/// describe into, and after one an immediate mode would draw into whatever the host has bound.
	bool refuseOutsideWorld( const char *operation, Wording wording ) const;

	/// Takes the group out of the parent, with the parent's mutex held, and keeps it among the
	/// removed objects until the edit ends.
	void removeFromParent( Group *parent, Group *group );

	/// Ends an edit, releasing what it removed. Runs on the host's thread with no expansion
	/// running, so nothing adds to the removed objects meanwhile.
	void endEdit();

};

/// The data as a T when it is one (derived types pass); otherwise, null included, a Warning
/// "Expected \"<name>\" to be of type \"<T's registered name>\"." under the context, and null.
template<typename T>
const T *castWithWarning( const Vorcel::Data *data, const std::string &name, const char *context )
{
	if( const T *result = Vorcel::runTimeCast<T>( data ) )
	{
		return result;
	}
	Vorcel::msg( Vorcel::Msg::Warning, context, boost::format( "Expected \"%s\" to be of type \"%s\"." ) % name % T::staticTypeName() );
	return nullptr;
}

inline bool startsWith( const std::string &name, const char *prefix )
{
	return name.compare( 0, std::strlen( prefix ), prefix ) == 0;
}

/// A name without any prefix, which every renderer is meant to understand.
inline bool isPlainName( const std::string &name )
{
	return name.find( ':' ) == std::string::npos;
}

/// Names this renderer answers for when they are not in a table: its own "gl:" prefix, and plain
/// names. Names with another renderer's prefix are none of its business.
inline bool isOwnName( const std::string &name )
{
	return startsWith( name, "gl:" ) || isPlainName( name );
}

/// The text of the named parameter when it is string data, otherwise the default.
std::string parameterValue( const char *name, const Vorcel::CompoundDataMap &parameters, const std::string &defaultValue );

/// The map from each row's name to one of its columns, made once on first use, also when procedurals
/// on several threads look names up at once. The option and attribute tables are rows of a name and
/// its functions; the setters and the getters are each looked up by name.
template<const auto &rows, auto column>
const auto &columnByName()
{
	typedef std::decay_t<decltype( rows[0].*column )> Column;
	static const std::map<std::string, Column> map = [] {
		std::map<std::string, Column> result;
		for( const auto &row : rows )
		{
			result.emplace( row.name, row.*column );
		}
		return result;
	}();
	return map;
}

} // namespace VorcelGL

#endif // VORCELGL_RENDERERMEMBERDATA_H
