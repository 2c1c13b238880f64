#ifndef VORCEL_OBJECT_H
#define VORCEL_OBJECT_H

#include "Vorcel/Export.h"
#include "Vorcel/MurmurHash.h"
#include "Vorcel/RunTimeTyped.h"

namespace Vorcel
{

class Object;
VORCEL_DECLAREPTR( Object )

/// Used inside the body of every concrete Object class, in a public section: the
/// run-time typing and declarations of the four operations each class overrides.
/// The `using` keeps `hash()` visible next to the overridden `hash( MurmurHash & )`.
#define VORCEL_DECLARE_OBJECT( TYPE, TYPEID, TYPENAME, BASETYPE ) \
	VORCEL_DECLARE_RUNTIMETYPED( TYPE, TYPEID, TYPENAME, BASETYPE ) \
	using Vorcel::Object::hash; \
	Vorcel::ObjectPtr copy() const override; \
	bool isEqualTo( const Vorcel::Object *other ) const override; \
	void hash( Vorcel::MurmurHash &h ) const override; \
	size_t memoryUsage() const override;

/// Base of the framework's value objects: deep copies, content hashes, equality
/// and memory accounting.
class VORCEL_API Object : public RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Object, ObjectTypeId, "Object", RunTimeTyped )

		Object();
		~Object() override;

		/// A deep copy of the same type: nothing is shared with the original.
		virtual ObjectPtr copy() const = 0;

		/// The content hash: type id, then content. Equal objects hash equally.
		MurmurHash hash() const;
		/// Appends the object to a running hash. Overrides call their base class's
		/// form first, so the type id always leads.
		virtual void hash( MurmurHash &h ) const;

		/// Bytes used by the object and everything it owns. Overrides add to their base's.
		virtual size_t memoryUsage() const;

		/// Same type and equal content. Overrides call their base class's form first.
		virtual bool isEqualTo( const Object *other ) const;

		bool operator==( const Object &other ) const
		{
			return isEqualTo( &other );
		}

		bool operator!=( const Object &other ) const
		{
			return !isEqualTo( &other );
		}

};

} // namespace Vorcel

#endif // VORCEL_OBJECT_H
