#ifndef VORCELGL_TOGLCURVESCONVERTER_H
#define VORCELGL_TOGLCURVESCONVERTER_H

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/CurvesPrimitive.h"

#include "Vorcel/Exception.h"

#include "Imath/ImathColor.h"
#include "Imath/ImathVec.h"

#include "boost/format.hpp"

#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// The value of a new element: zero, false or empty. Imath's vectors and colours leave their
/// components undefined when default-constructed, so they are made from 0 instead.
template<typename E>
struct CurvesInitialValue
{
	static E value() { return E(); }
};

template<typename S>
struct CurvesInitialValue<Imath::Vec2<S>>
{
	static Imath::Vec2<S> value() { return Imath::Vec2<S>( S( 0 ) ); }
};

template<typename S>
struct CurvesInitialValue<Imath::Vec3<S>>
{
	static Imath::Vec3<S> value() { return Imath::Vec3<S>( S( 0 ) ); }
};

template<typename S>
struct CurvesInitialValue<Imath::Color3<S>>
{
	static Imath::Color3<S> value() { return Imath::Color3<S>( S( 0 ) ); }
};

template<typename S>
struct CurvesInitialValue<Imath::Color4<S>>
{
	static Imath::Color4<S> value() { return Imath::Color4<S>( S( 0 ) ); }
};

} // namespace Detail

/// Makes a CurvesPrimitive of framework curves: their basis, periodic flag and vertex counts, and
/// one width for all of them, a Constant float "width" or else "constantwidth" (1 without either).
/// Constant and Vertex variables are handed over as they are, in name order; Uniform ones are
/// first repeated over the vertices of their curve; Varying, FaceVarying and Invalid ones are
/// dropped. Makes no GL call and reads the source only, so conversions may run on any thread.
class VORCELGL_API ToGLCurvesConverter : public ToGLConverter
{

	public :

		typedef VorcelScene::CurvesPrimitive InputType;
		typedef CurvesPrimitive ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLCurvesConverter, ToGLCurvesConverterTypeId, "VorcelGL::ToGLCurvesConverter", ToGLConverter )

		explicit ToGLCurvesConverter( VorcelScene::ConstCurvesPrimitivePtr toConvert );
		~ToGLCurvesConverter() override;

		/// Expands per-curve values to per-vertex ones: curve i's value repeated over its vertices,
		/// for any vector typed data (run it through Vorcel::despatchTypedData with
		/// IsVectorTypedData). A curve of no vertices consumes its value and writes none. Throws
		/// Vorcel::Exception when the input holds fewer values than there are curves or the counts
		/// add up to more than the vertex count, rather than read or write past either.
		struct ToVertexConverter
		{

			typedef Vorcel::DataPtr ReturnType;

			ToVertexConverter( const std::vector<int> &vertsPerCurve, size_t numVertices, size_t step = 1 )
				:	m_vertsPerCurve( vertsPerCurve ), m_numVertices( numVertices ), m_step( step )
			{
			}

			template<typename T>
			ReturnType operator()( typename T::ConstPtr data ) const
			{
				const auto &input = data->readable();
				const size_t needed = m_vertsPerCurve.empty() ? 0 : ( m_vertsPerCurve.size() - 1 ) * m_step + 1;
				if( input.size() < needed )
				{
					throw Vorcel::Exception( boost::str(
						boost::format( "ToVertexConverter : %d values are too few for %d curves." ) % input.size() % m_vertsPerCurve.size()
					) );
				}

				typename T::Ptr result = new T;
				auto &output = result->writable();
				output.resize( m_numVertices, Detail::CurvesInitialValue<typename T::ValueType::value_type>::value() );

				size_t cursor = 0;
				size_t inputIndex = 0;
				for( int n : m_vertsPerCurve )
				{
					if( n >= 1 )
					{
						if( size_t( n ) > m_numVertices - cursor )
						{
							throw Vorcel::Exception( boost::str(
								boost::format( "ToVertexConverter : the vertex counts of the curves add up to more than %d vertices." ) % m_numVertices
							) );
						}
						for( int i = 0; i < n; ++i )
						{
							output[cursor++] = input[inputIndex];
						}
					}
					inputIndex += m_step;
				}
				return result;
			}

			private :

				const std::vector<int> &m_vertsPerCurve;
				size_t m_numVertices;
				size_t m_step;

		};

	protected :

		/// Throws Vorcel::Exception when "P" is not Vertex V3f vector data, and whatever the expansion
		/// of a Uniform variable throws (Vorcel::InvalidArgumentException for data that is not a
		/// vector). A variable without data is skipped with a Warning under "ToGLCurvesConverter".
		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<ToGLCurvesConverter> g_description;

};

VORCEL_DECLAREPTR( ToGLCurvesConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLCURVESCONVERTER_H
