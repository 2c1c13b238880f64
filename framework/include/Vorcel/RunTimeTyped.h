#ifndef VORCEL_RUNTIMETYPED_H
#define VORCEL_RUNTIMETYPED_H

#include "Vorcel/Export.h"
#include "Vorcel/RefCounted.h"
#include "Vorcel/TypeIds.h"

#include <cstring>

namespace Vorcel
{

/// Base of every class with a run-time type: an id, a name and a base type,
/// entered once per class into a process-wide registry at load time.
class VORCEL_API RunTimeTyped : public RefCounted
{

	public :

		typedef boost::intrusive_ptr<RunTimeTyped> Ptr;
		typedef boost::intrusive_ptr<const RunTimeTyped> ConstPtr;
		typedef RefCounted BaseClass;

		RunTimeTyped();
		~RunTimeTyped() override;

		virtual TypeId typeId() const;
		virtual const char *typeName() const;
		/// True for the object's own type and each of its bases.
		virtual bool isInstanceOf( TypeId typeId ) const;
		virtual bool isInstanceOf( const char *typeName ) const;

		static TypeId staticTypeId();
		static const char *staticTypeName();
		/// The root has no base: InvalidTypeId and "".
		static TypeId baseTypeId();
		static const char *baseTypeName();

		/// Registers a type. Registrations may come in any order (a type before its
		/// base); an identical repeat is accepted, and a repeat that disagrees in name
		/// or base, or a name already taken by another id, throws Vorcel::Exception.
		static void registerType( TypeId typeId, const char *typeName, TypeId baseTypeId );
		/// The registered base of a type: InvalidTypeId past the root or for an unknown id.
		static TypeId baseTypeId( TypeId typeId );
		/// Strict ancestry: false when both are the same type.
		static bool inheritsFrom( TypeId type, TypeId baseType );
		static bool inheritsFrom( const char *typeName, const char *baseTypeName );
		/// InvalidTypeId for an unknown name.
		static TypeId typeIdFromTypeName( const char *typeName );
		/// "" for an unknown id.
		static const char *typeNameFromTypeId( TypeId typeId );

		/// A static instance of this registers T at load time.
		template<class T>
		struct TypeDescription
		{
			TypeDescription()
			{
				RunTimeTyped::registerType( T::staticTypeId(), T::staticTypeName(), T::baseTypeId() );
			}
		};

};

VORCEL_DECLAREPTR( RunTimeTyped )

/// Null unless `object->isInstanceOf( T::staticTypeId() )`.
template<class T, class S>
T *runTimeCast( S *object )
{
	return object && object->isInstanceOf( T::staticTypeId() ) ? static_cast<T *>( object ) : nullptr;
}

template<class T, class S>
const T *runTimeCast( const S *object )
{
	return object && object->isInstanceOf( T::staticTypeId() ) ? static_cast<const T *>( object ) : nullptr;
}

template<class T, class S>
boost::intrusive_ptr<T> runTimeCast( const boost::intrusive_ptr<S> &object )
{
	return boost::intrusive_ptr<T>( runTimeCast<T>( object.get() ) );
}

template<class T, class S>
boost::intrusive_ptr<const T> runTimeCast( const boost::intrusive_ptr<const S> &object )
{
	return boost::intrusive_ptr<const T>( runTimeCast<T>( object.get() ) );
}

} // namespace Vorcel

/// Used inside the body of every run-time-typed class, in a public section:
/// `VORCEL_DECLARE_RUNTIMETYPED( Buffer, BufferTypeId, "Buffer", Vorcel::RunTimeTyped )`.
/// Pair it with VORCEL_DEFINE_RUNTIMETYPED( Type ) in one .cpp to register the type.
#define VORCEL_DECLARE_RUNTIMETYPED( TYPE, TYPEID, TYPENAME, BASETYPE ) \
	typedef boost::intrusive_ptr<TYPE> Ptr; \
	typedef boost::intrusive_ptr<const TYPE> ConstPtr; \
	typedef BASETYPE BaseClass; \
	using BASETYPE::baseTypeId; \
	Vorcel::TypeId typeId() const override \
	{ \
		return Vorcel::TypeId( TYPEID ); \
	} \
	const char *typeName() const override \
	{ \
		return TYPENAME; \
	} \
	bool isInstanceOf( Vorcel::TypeId typeId ) const override \
	{ \
		return typeId == Vorcel::TypeId( TYPEID ) || BASETYPE::isInstanceOf( typeId ); \
	} \
	bool isInstanceOf( const char *typeName ) const override \
	{ \
		return ( typeName && !std::strcmp( typeName, TYPENAME ) ) || BASETYPE::isInstanceOf( typeName ); \
	} \
	static Vorcel::TypeId staticTypeId() \
	{ \
		return Vorcel::TypeId( TYPEID ); \
	} \
	static const char *staticTypeName() \
	{ \
		return TYPENAME; \
	} \
	static Vorcel::TypeId baseTypeId() \
	{ \
		return BASETYPE::staticTypeId(); \
	} \
	static const char *baseTypeName() \
	{ \
		return BASETYPE::staticTypeName(); \
	} \
	static const Vorcel::RunTimeTyped::TypeDescription<TYPE> g_typeDescription;

/// Defines the registration object of a class; use once, in one .cpp.
#define VORCEL_DEFINE_RUNTIMETYPED( TYPE ) \
	const Vorcel::RunTimeTyped::TypeDescription<TYPE> TYPE::g_typeDescription;

/// The same for one instance of a class template, followed in the .cpp by an explicit
/// instantiation: `VORCEL_DEFINE_TEMPLATE_RUNTIMETYPED( Foo<int> ) template class Foo<int>;`
#define VORCEL_DEFINE_TEMPLATE_RUNTIMETYPED( TYPE ) \
	template<> const Vorcel::RunTimeTyped::TypeDescription<TYPE> TYPE::g_typeDescription{};

#endif // VORCEL_RUNTIMETYPED_H
