#ifndef VORCELGL_NAMESTATECOMPONENT_H
#define VORCELGL_NAMESTATECOMPONENT_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/StateComponent.h"
#include "VorcelGL/TypeIds.h"

#include <string>

namespace VorcelGL
{

/// Names what is drawn under it, so that it can be picked. Every distinct name is entered once in
/// a process-wide table that gives it a GL name: 1 for the first name entered, 2 for the second and
/// so on, never reused; 0 names nothing. The table only grows, and any thread may enter names.
class VORCELGL_API NameStateComponent : public StateComponent
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( NameStateComponent, NameStateComponentTypeId, "VorcelGL::NameStateComponent", StateComponent )

		/// Enters the name in the table when it is new.
		explicit NameStateComponent( const std::string &name );
		~NameStateComponent() override;

		/// Valid until the library is unloaded.
		const std::string &name() const;
		GLuint glName() const;

		/// Loads the GL name into the active selector, if there is one; no GL call of its own.
		void bind() const override;

		/// The name entered under a GL name. Throws Vorcel::InvalidArgumentException when there is none.
		static const std::string &nameFromGLName( GLuint glName );
		/// The GL name of a name, entering the name first when `createIfMissing` is true. Throws
		/// Vorcel::InvalidArgumentException for an absent name when it is false.
		static GLuint glNameFromName( const std::string &name, bool createIfMissing = true );

	private :

		// All are defined with the table, which the header does not expose.
		struct Entry;
		struct NameMap;
		struct NameMapMutex;
		struct NameIndex;

		/// The entry of a name, entered when new and `createIfMissing`.
		static const Entry &iteratorFromName( const std::string &name, bool createIfMissing );

		static NameMap g_nameMap;
		static NameMapMutex g_nameMapMutex;
		static NameIndex g_nameIndex;

		static const Description<NameStateComponent> g_description;

		// Entries never move or change once entered, so a component keeps a plain reference to its own.
		const Entry *m_entry;

};

VORCEL_DECLAREPTR( NameStateComponent )

/// A complete state's name component is named "unnamed".
template<>
StateComponentPtr StateComponent::Description<NameStateComponent>::creator();

} // namespace VorcelGL

#endif // VORCELGL_NAMESTATECOMPONENT_H
