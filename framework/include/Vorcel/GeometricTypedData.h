// Outside the guard: TypedData.h includes this file part-way through, and this
// file needs TypedData.h's first part whichever of the two is included first.
#include "Vorcel/TypedData.h"

#ifndef VORCEL_GEOMETRICTYPEDDATA_H
#define VORCEL_GEOMETRICTYPEDDATA_H

#include "Vorcel/Export.h"
namespace Vorcel
{

namespace GeometricData
{

/// What vectors mean, for code that transforms or draws them.
enum Interpretation
{
	None = 0,
	Point = 1,
	Normal = 2,
	Vector = 3,
	Color = 4,
	UV = 5
};

} // namespace GeometricData

/// Typed data of points, normals, vectors, colours or texture coordinates: the
/// interpretation travels with the values and is part of equality and the hash.
template<class T>
class VORCEL_API GeometricTypedData : public TypedData<T>
{

	public :

		typedef boost::intrusive_ptr<GeometricTypedData> Ptr;
		typedef boost::intrusive_ptr<const GeometricTypedData> ConstPtr;

		GeometricTypedData()
			:	TypedData<T>( typename TypedData<T>::DerivedTag() ), m_interpretation( GeometricData::None )
		{
		}

		explicit GeometricTypedData( const T &data, GeometricData::Interpretation interpretation = GeometricData::None )
			:	TypedData<T>( typename TypedData<T>::DerivedTag(), data ), m_interpretation( interpretation )
		{
		}

		~GeometricTypedData() override
		{
		}

		GeometricData::Interpretation getInterpretation() const
		{
			return m_interpretation;
		}

		void setInterpretation( GeometricData::Interpretation interpretation )
		{
			m_interpretation = interpretation;
		}

		using Object::hash;

		ObjectPtr copy() const override
		{
			return new GeometricTypedData( this->m_data, m_interpretation );
		}

		bool isEqualTo( const Object *other ) const override
		{
			return TypedData<T>::isEqualTo( other ) &&
				static_cast<const GeometricTypedData *>( other )->m_interpretation == m_interpretation;
		}

		void hash( MurmurHash &h ) const override
		{
			TypedData<T>::hash( h );
			h.append( int( m_interpretation ) );
		}

		void appendTo( HashBuffer &buffer ) const override
		{
			TypedData<T>::appendTo( buffer );
			buffer.append( int( m_interpretation ) );
		}

		size_t memoryUsage() const override
		{
			return TypedData<T>::memoryUsage() + sizeof( GeometricTypedData ) - sizeof( TypedData<T> );
		}

	private :

		GeometricData::Interpretation m_interpretation;

};

} // namespace Vorcel

#endif // VORCEL_GEOMETRICTYPEDDATA_H
