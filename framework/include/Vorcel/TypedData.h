#ifndef VORCEL_TYPEDDATA_H
#define VORCEL_TYPEDDATA_H

#include "Vorcel/Data.h"
#include "Vorcel/Export.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/Spline.h"
#include "Vorcel/TransformationMatrix.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathColor.h"
#include "Imath/ImathMatrix.h"
#include "Imath/ImathQuat.h"
#include "Imath/ImathVec.h"
#include "Imath/half.h"

#include "boost/date_time/posix_time/ptime.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace Vorcel
{

namespace Detail
{

/// How an element breaks down into base elements: the numbers it is made of.
struct NotNumeric
{
	// The void type and zero count are placeholders: the flat accessors of TypedData are disabled
	// when `numeric` is false.
	static constexpr bool numeric = false;
	typedef void Type;
	static constexpr size_t count = 0;
};

// N values of type B, stored one after another. The hashing code asserts that N * sizeof( B ) is
// the full size of the element, so a wrong count in a specialisation below stops compilation
// there.
template<class B, size_t N>
struct NumericBase
{
	static constexpr bool numeric = true;
	typedef B Type;
	static constexpr size_t count = N;
};

// Covers the built-in number types. bool is arithmetic in C++ but is kept out, so that it is
// hashed through its own overload and bool data gets no flat number access.
template<class E>
struct BaseElement : std::conditional_t<std::is_arithmetic_v<E> && !std::is_same_v<E, bool>, NumericBase<E, 1>, NotNumeric> {};

// half is a class, so std::is_arithmetic is false for it and it needs a specialisation of its own.
template<> struct BaseElement<Imath::half> : NumericBase<Imath::half, 1> {};
template<class T> struct BaseElement<Imath::Vec2<T>> : NumericBase<T, 2> {};
template<class T> struct BaseElement<Imath::Vec3<T>> : NumericBase<T, 3> {};
template<class T> struct BaseElement<Imath::Color3<T>> : NumericBase<T, 3> {};
template<class T> struct BaseElement<Imath::Color4<T>> : NumericBase<T, 4> {};
// A box is its min and max corners: 2 * 2 numbers in two dimensions, 2 * 3 in three.
template<class T> struct BaseElement<Imath::Box<Imath::Vec2<T>>> : NumericBase<T, 4> {};
template<class T> struct BaseElement<Imath::Box<Imath::Vec3<T>>> : NumericBase<T, 6> {};
template<class T> struct BaseElement<Imath::Matrix33<T>> : NumericBase<T, 9> {};
template<class T> struct BaseElement<Imath::Matrix44<T>> : NumericBase<T, 16> {};
template<class T> struct BaseElement<Imath::Quat<T>> : NumericBase<T, 4> {};
// Eight Vec3 fields and one Quat: 8 * 3 + 4 = 28. Adding a field to TransformationMatrix means
// changing this count.
template<class T> struct BaseElement<TransformationMatrix<T>> : NumericBase<T, 28> {};

// Numeric elements hash as their bytes into a running hash or a buffer that gathers for one.
template<class H, class T> void hashElement( H &h, const T &e );

inline void hashElement( MurmurHash &h, const std::string &e ) { h.append( e ); }
inline void hashElement( MurmurHash &h, const InternedString &e ) { h.append( e ); }
inline void hashElement( MurmurHash &h, bool e ) { h.append( e ); }

inline void hashElement( MurmurHash &h, const boost::posix_time::ptime &e )
{
	// The special times are fully described by their kind (1, 2 or 3), so the date and ticks are
	// appended for kind 0 alone.
	const int kind = e.is_not_a_date_time() ? 1 : e.is_pos_infinity() ? 2 : e.is_neg_infinity() ? 3 : 0;
	h.append( kind );
	if( !kind )
	{
		h.append( uint64_t( e.date().day_number() ) );
		h.append( int64_t( e.time_of_day().ticks() ) );
	}
}

template<class X, class Y>
void hashElement( MurmurHash &h, const Spline<X, Y> &e )
{
	// The basis goes in along with the points because it shapes the curve: the same points under
	// another basis are a different value. The point count precedes the points, marking where they
	// end in the hashed stream.
	h.append( e.basis.matrix );
	h.append( e.basis.step );
	h.append( uint64_t( e.points.size() ) );
	for( const auto &p : e.points )
	{
		hashElement( h, p.first );
		hashElement( h, p.second );
	}
}

template<class H, class T>
void hashElement( H &h, const T &e )
{
	static_assert( BaseElement<T>::numeric, "no hash for this element type" );
	// Made of numbers alone, with no padding: the bytes are the value.
	static_assert( sizeof( T ) == BaseElement<T>::count * sizeof( typename BaseElement<T>::Type ), "padded element" );
	h.appendBytes( &e, sizeof( T ) );
}

/// Heap bytes owned by a value, beyond its own size.
template<class T>
size_t dynamicMemory( const T & )
{
	// The fallback, for values treated as owning no heap memory. The string and spline overloads
	// below are preferred to it for their types.
	return 0;
}

// capacity() leaves out the terminating null, hence the extra byte once the text is on the heap.
inline size_t dynamicMemory( const std::string &s )
{
	// Short strings live inside the object itself.
	return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

template<class X, class Y>
size_t dynamicMemory( const Spline<X, Y> &s )
{
	// A multimap node: the value and the tree's three links and colour.
	return s.points.size() * ( sizeof( typename Spline<X, Y>::Point ) + 4 * sizeof( void * ) );
}

/// What TypedData needs of its value type: hashing, memory, base elements.
template<class T>
struct DataValue
{
	// The general case is a single value; vectors are handled by the specialisations that follow.
	typedef BaseElement<T> Base;
	static constexpr bool isVector = false;

	/// `H` is a running hash, or for numeric values a buffer that gathers for one.
	template<class H>
	static void hash( H &h, const T &v )
	{
		hashElement( h, v );
	}

	static size_t memory( const T &v )
	{
		return dynamicMemory( v );
	}

	static size_t baseSize( const T & )
	{
		// Depends on the type alone, not on the value: 1 for a float, 16 for an M44f.
		return Base::count;
	}

	static const typename Base::Type *base( const T &v )
	{
		return reinterpret_cast<const typename Base::Type *>( &v );
	}
};

template<class E>
struct DataValue<std::vector<E>>
{
	typedef BaseElement<E> Base;
	static constexpr bool isVector = true;

	template<class H>
	static void hash( H &h, const std::vector<E> &v )
	{
		h.append( uint64_t( v.size() ) );
		if constexpr( Base::numeric )
		{
			static_assert( sizeof( E ) == Base::count * sizeof( typename Base::Type ), "padded element" );
			h.appendBytes( v.data(), v.size() * sizeof( E ) );
		}
		else
		{
			for( const auto &e : v )
			{
				hashElement( h, e );
			}
		}
	}

	static size_t memory( const std::vector<E> &v )
	{
		// Uses capacity, not size, since reserved slots take up memory too: five V3f in a vector
		// with room for eight count as 8 * 12 = 96 bytes.
		size_t result = v.capacity() * sizeof( E );
		if constexpr( !Base::numeric )
		{
			// The slots themselves are already counted above; this adds what the live elements own
			// elsewhere, such as the text of long strings.
			for( const auto &e : v )
			{
				result += dynamicMemory( e );
			}
		}
		return result;
	}

	static size_t baseSize( const std::vector<E> &v )
	{
		return v.size() * Base::count;
	}

	static const typename Base::Type *base( const std::vector<E> &v )
	{
		return reinterpret_cast<const typename Base::Type *>( v.data() );
	}
};

// std::vector<bool> packs its values into bits, so there is no array of bool to point at. This
// version therefore has no baseSize or base, and its NotNumeric Base keeps TypedData from offering
// them.
template<>
struct DataValue<std::vector<bool>>
{
	typedef NotNumeric Base;
	static constexpr bool isVector = true;

	static void hash( MurmurHash &h, const std::vector<bool> &v )
	{
		// Packed into bytes so that the whole array is still one pass.
		std::vector<unsigned char> bytes( ( v.size() + 7 ) / 8, 0 );
		for( size_t i = 0; i < v.size(); ++i )
		{
			if( v[i] )
			{
				// Value i is bit i % 8 of byte i / 8: ten values take two bytes, and value 9 is
				// bit 1 of byte 1.
				bytes[i / 8] |= 1 << ( i % 8 );
			}
		}
		// Needed to tell lengths apart: nine false values and ten false values both pack into two
		// zero bytes.
		h.append( uint64_t( v.size() ) );
		h.appendBytes( bytes.data(), bytes.size() );
	}

	static size_t memory( const std::vector<bool> &v )
	{
		return ( v.capacity() + 7 ) / 8;
	}
};

/// Which class a value type belongs to; one specialisation per class, made from the
/// list at the end of this file (and CompoundData's in CompoundData.h).
template<class T>
struct TypedDataIdentity;

} // namespace Detail

/// Data holding one value of type T. Every instance in use is one of the classes
/// listed at the end of this file (or CompoundData), with its own type id and name.
template<class T>
class VORCEL_API TypedData : public Data
{

	public :

		typedef T ValueType;
		/// The number type the value is made of (float for V3f or M44f); void for
		/// data that is not made of numbers.
		typedef typename Detail::DataValue<T>::Base::Type BaseType;

		typedef boost::intrusive_ptr<TypedData> Ptr;
		typedef boost::intrusive_ptr<const TypedData> ConstPtr;
		typedef Data BaseClass;

		/// Classes whose objects must be of a derived class (geometric data and
		/// compound data) cannot be made through these.
		template<class U = T, std::enable_if_t<!Detail::TypedDataIdentity<U>::derivedOnly, int> = 0>
		TypedData()
			:	m_data()
		{
		}

		// U repeats T so that the condition is tested when the constructor is called, not when the
		// class is instantiated. TypedData<float> can be built this way, while
		// TypedData<Imath::V3f> cannot, as its row in the list names GeometricTypedData.
		template<class U = T, std::enable_if_t<!Detail::TypedDataIdentity<U>::derivedOnly, int> = 0>
		explicit TypedData( const T &data )
			:	m_data( data )
		{
		}

		~TypedData() override
		{
		}

		Vorcel::TypeId typeId() const override
		{
			return staticTypeId();
		}

		const char *typeName() const override
		{
			return staticTypeName();
		}

		bool isInstanceOf( Vorcel::TypeId typeId ) const override
		{
			return typeId == staticTypeId() || Data::isInstanceOf( typeId );
		}

		bool isInstanceOf( const char *typeName ) const override
		{
			// strcmp must not be given null, so a null name skips the comparison and is left to
			// the base class.
			return ( typeName && !std::strcmp( typeName, staticTypeName() ) ) || Data::isInstanceOf( typeName );
		}

		static Vorcel::TypeId staticTypeId()
		{
			// The identity specialisations are defined further down; this compiles because the
			// body is instantiated only when used.
			return Detail::TypedDataIdentity<T>::typeId;
		}

		static const char *staticTypeName()
		{
			return Detail::TypedDataIdentity<T>::typeName();
		}

		using Data::baseTypeId;

		static Vorcel::TypeId baseTypeId()
		{
			return Data::staticTypeId();
		}

		static const char *baseTypeName()
		{
			return Data::staticTypeName();
		}

		static const Vorcel::RunTimeTyped::TypeDescription<TypedData> g_typeDescription;

		using Object::hash;

		// Uses the tagged constructor because this virtual function must compile for geometric
		// types too, where the public constructors are disabled. The result is a plain TypedData,
		// so a derived class must override this to keep its own type and fields.
		ObjectPtr copy() const override
		{
			return new TypedData( DerivedTag(), m_data );
		}

		bool isEqualTo( const Object *other ) const override
		{
			// The order matters: the cast is reached only once Data::isEqualTo has accepted
			// `other`.
			return Data::isEqualTo( other ) && static_cast<const TypedData *>( other )->m_data == m_data;
		}

		void hash( MurmurHash &h ) const override
		{
			// The value's bytes say nothing of their type: an int 0 and a float 0 append the same
			// four zero bytes, so whatever tells such classes apart has to come from this call.
			Data::hash( h );
			Detail::DataValue<T>::hash( h, m_data );
		}

		void appendTo( HashBuffer &buffer ) const override
		{
			if constexpr( Detail::DataValue<T>::Base::numeric )
			{
				// What `hash()` appends: the type as `Data::hash()` gives it, then the value.
				buffer.append( int( typeId() ) );
				Detail::DataValue<T>::hash( buffer, m_data );
			}
			else
			{
				Data::appendTo( buffer );
			}
		}

		size_t memoryUsage() const override
		{
			// sizeof already covers m_data itself, so DataValue adds just the heap memory it owns.
			return sizeof( TypedData ) + Detail::DataValue<T>::memory( m_data );
		}

		const T &readable() const
		{
			return m_data;
		}

		T &writable()
		{
			return m_data;
		}

		/// The number of base elements: three per element of V3f vector data,
		/// sixteen for an M44f value. Numeric data only.
		template<class U = T, std::enable_if_t<Detail::DataValue<U>::Base::numeric, int> = 0>
		size_t baseSize() const
		{
			return Detail::DataValue<T>::baseSize( m_data );
		}

		// Points at the first of baseSize() numbers inside m_data. For ten V3f that is 30 floats,
		// with index 3 the x of the second vector. Resizing a vector through writable() can
		// invalidate the pointer.
		template<class U = T, std::enable_if_t<Detail::DataValue<U>::Base::numeric, int> = 0>
		const BaseType *baseReadable() const
		{
			return Detail::DataValue<T>::base( m_data );
		}

		template<class U = T, std::enable_if_t<Detail::DataValue<U>::Base::numeric, int> = 0>
		BaseType *baseWritable()
		{
			// Casting away const is legitimate here: the function is not const, so m_data is not
			// either, and one DataValue::base serves both accessors.
			return const_cast<BaseType *>( Detail::DataValue<T>::base( m_data ) );
		}

	protected :

		// Protected, so that just this class and those derived from it can pick the constructors
		// below, which work for any T, including the types marked derivedOnly.
		struct DerivedTag {};

		TypedData( DerivedTag )
			:	m_data()
		{
		}

		TypedData( DerivedTag, const T &data )
			:	m_data( data )
		{
		}

		T m_data;

};

} // namespace Vorcel

#include "Vorcel/GeometricTypedData.h"

namespace Vorcel
{

namespace Detail
{
// Chosen by token pasting in VORCEL_TYPEDDATA_IDENTITY: the template name in a row followed by
// `IsGeometric`. Another class template in the list would need a constant named the same way.
constexpr bool TypedDataIsGeometric = false;
constexpr bool GeometricTypedDataIsGeometric = true;
} // namespace Detail

/// Every typed-data class the framework knows: X( Name, value type, class template ).
/// Everything that must cover all of them (the dispatch, instantiation, registration)
/// is made from this one list.
#define VORCEL_FOR_EACH_TYPEDDATA( X ) \
	X( FloatVectorData, std::vector<float>, TypedData ) \
	X( DoubleVectorData, std::vector<double>, TypedData ) \
	X( IntVectorData, std::vector<int>, TypedData ) \
	X( UIntVectorData, std::vector<unsigned int>, TypedData ) \
	X( CharVectorData, std::vector<char>, TypedData ) \
	X( UCharVectorData, std::vector<unsigned char>, TypedData ) \
	X( V2fVectorData, std::vector<Imath::V2f>, GeometricTypedData ) \
	X( V2dVectorData, std::vector<Imath::V2d>, GeometricTypedData ) \
	X( V3fVectorData, std::vector<Imath::V3f>, GeometricTypedData ) \
	X( V3dVectorData, std::vector<Imath::V3d>, GeometricTypedData ) \
	X( Box3fVectorData, std::vector<Imath::Box3f>, TypedData ) \
	X( Box3dVectorData, std::vector<Imath::Box3d>, TypedData ) \
	X( M33fVectorData, std::vector<Imath::M33f>, TypedData ) \
	X( M33dVectorData, std::vector<Imath::M33d>, TypedData ) \
	X( M44fVectorData, std::vector<Imath::M44f>, TypedData ) \
	X( M44dVectorData, std::vector<Imath::M44d>, TypedData ) \
	X( QuatfVectorData, std::vector<Imath::Quatf>, TypedData ) \
	X( QuatdVectorData, std::vector<Imath::Quatd>, TypedData ) \
	X( StringVectorData, std::vector<std::string>, TypedData ) \
	X( FloatData, float, TypedData ) \
	X( DoubleData, double, TypedData ) \
	X( IntData, int, TypedData ) \
	X( UIntData, unsigned int, TypedData ) \
	X( CharData, char, TypedData ) \
	X( UCharData, unsigned char, TypedData ) \
	X( StringData, std::string, TypedData ) \
	X( V2fData, Imath::V2f, GeometricTypedData ) \
	X( V3fData, Imath::V3f, GeometricTypedData ) \
	X( V2dData, Imath::V2d, GeometricTypedData ) \
	X( V3dData, Imath::V3d, GeometricTypedData ) \
	X( Box2fData, Imath::Box2f, TypedData ) \
	X( Box3fData, Imath::Box3f, TypedData ) \
	X( Box2dData, Imath::Box2d, TypedData ) \
	X( Box3dData, Imath::Box3d, TypedData ) \
	X( M44fData, Imath::M44f, TypedData ) \
	X( M44dData, Imath::M44d, TypedData ) \
	X( QuatfData, Imath::Quatf, TypedData ) \
	X( QuatdData, Imath::Quatd, TypedData ) \
	X( Color3fData, Imath::Color3f, TypedData ) \
	X( Color4fData, Imath::Color4f, TypedData ) \
	X( Color3fVectorData, std::vector<Imath::Color3f>, TypedData ) \
	X( Color4fVectorData, std::vector<Imath::Color4f>, TypedData ) \
	X( M33fData, Imath::M33f, TypedData ) \
	X( M33dData, Imath::M33d, TypedData ) \
	X( BoolData, bool, TypedData ) \
	X( Box2iData, Imath::Box2i, TypedData ) \
	X( HalfVectorData, std::vector<Imath::half>, TypedData ) \
	X( V2iData, Imath::V2i, GeometricTypedData ) \
	X( V3iData, Imath::V3i, GeometricTypedData ) \
	X( TransformationMatrixfData, Vorcel::TransformationMatrixf, TypedData ) \
	X( TransformationMatrixdData, Vorcel::TransformationMatrixd, TypedData ) \
	X( BoolVectorData, std::vector<bool>, TypedData ) \
	X( V2iVectorData, std::vector<Imath::V2i>, GeometricTypedData ) \
	X( V3iVectorData, std::vector<Imath::V3i>, GeometricTypedData ) \
	X( HalfData, Imath::half, TypedData ) \
	X( ShortData, short, TypedData ) \
	X( UShortData, unsigned short, TypedData ) \
	X( ShortVectorData, std::vector<short>, TypedData ) \
	X( UShortVectorData, std::vector<unsigned short>, TypedData ) \
	X( Int64Data, int64_t, TypedData ) \
	X( UInt64Data, uint64_t, TypedData ) \
	X( Int64VectorData, std::vector<int64_t>, TypedData ) \
	X( UInt64VectorData, std::vector<uint64_t>, TypedData ) \
	X( SplineffData, Vorcel::Splineff, TypedData ) \
	X( SplineddData, Vorcel::Splinedd, TypedData ) \
	X( SplinefColor3fData, Vorcel::SplinefColor3f, TypedData ) \
	X( SplinefColor4fData, Vorcel::SplinefColor4f, TypedData ) \
	X( DateTimeData, boost::posix_time::ptime, TypedData ) \
	X( InternedStringVectorData, std::vector<Vorcel::InternedString>, TypedData ) \
	X( InternedStringData, Vorcel::InternedString, TypedData )

// The row for FloatData gives TypedDataIdentity<float> the id FloatDataTypeId and the name
// "FloatData". A value type may appear in one row only, as a second would define the same
// specialisation twice.
#define VORCEL_TYPEDDATA_IDENTITY( NAME, VALUETYPE, TEMPLATE ) \
	template<> \
	struct TypedDataIdentity<VALUETYPE> \
	{ \
		static constexpr Vorcel::TypeId typeId = NAME ## TypeId; \
		static constexpr bool derivedOnly = TEMPLATE ## IsGeometric; \
		static const char *typeName() { return #NAME; } \
	};

namespace Detail
{
// Must precede the typedefs and instantiations below, since a specialisation has to be declared
// before anything uses it.
VORCEL_FOR_EACH_TYPEDDATA( VORCEL_TYPEDDATA_IDENTITY )
} // namespace Detail

#undef VORCEL_TYPEDDATA_IDENTITY

// V3fData becomes GeometricTypedData<Imath::V3f>, and FloatData becomes TypedData<float>, each
// with its pointer types.
#define VORCEL_TYPEDDATA_TYPEDEF( NAME, VALUETYPE, TEMPLATE ) \
	typedef TEMPLATE<VALUETYPE> NAME; \
	VORCEL_DECLAREPTR( NAME )

VORCEL_FOR_EACH_TYPEDDATA( VORCEL_TYPEDDATA_TYPEDEF )

#undef VORCEL_TYPEDDATA_TYPEDEF

// Each class's registration is a specialisation defined in the library; it has to be declared
// before the extern instantiations below, which would otherwise refer to the generic member.
#define VORCEL_TYPEDDATA_REGISTRATION( NAME, VALUETYPE, TEMPLATE ) \
	template<> const RunTimeTyped::TypeDescription<TypedData<VALUETYPE>> TypedData<VALUETYPE>::g_typeDescription;

VORCEL_FOR_EACH_TYPEDDATA( VORCEL_TYPEDDATA_REGISTRATION )

#undef VORCEL_TYPEDDATA_REGISTRATION

// Instantiated once, in the library.
#define VORCEL_TYPEDDATA_EXTERN( NAME, VALUETYPE, TEMPLATE ) \
	extern template class TEMPLATE<VALUETYPE>;

VORCEL_FOR_EACH_TYPEDDATA( VORCEL_TYPEDDATA_EXTERN )

#undef VORCEL_TYPEDDATA_EXTERN

} // namespace Vorcel

#endif // VORCEL_TYPEDDATA_H
