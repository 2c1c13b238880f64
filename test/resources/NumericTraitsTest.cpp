/*
 * Checks how C++ element types and Vorcel data objects translate to GL type enums, first through
 * NumericTraits and then through glType() on an object. Both answer 0 where no GL type fits, while
 * data outside the typed data list raises an exception.
 */
#include "VorcelGL/NumericTraits.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cstdint>

using namespace VorcelGL;

TEST( NumericTraitsTest, ElementTypesMapToTheirGLTypesAndPlainCharToNone )
{
	EXPECT_EQ( NumericTraits<signed char>::glType(), GLenum( GL_BYTE ) );
	EXPECT_EQ( NumericTraits<unsigned char>::glType(), GLenum( GL_UNSIGNED_BYTE ) );
	EXPECT_EQ( NumericTraits<short>::glType(), GLenum( GL_SHORT ) );
	EXPECT_EQ( NumericTraits<unsigned short>::glType(), GLenum( GL_UNSIGNED_SHORT ) );
	EXPECT_EQ( NumericTraits<int>::glType(), GLenum( GL_INT ) );
	EXPECT_EQ( NumericTraits<unsigned int>::glType(), GLenum( GL_UNSIGNED_INT ) );
	EXPECT_EQ( NumericTraits<half>::glType(), GLenum( GL_HALF_FLOAT ) );
	EXPECT_EQ( NumericTraits<float>::glType(), GLenum( GL_FLOAT ) );
	EXPECT_EQ( NumericTraits<double>::glType(), GLenum( GL_DOUBLE ) );

	// In C++ plain char is distinct from both signed char and unsigned char, whatever its
	// signedness, so it gets an answer of its own.
	EXPECT_EQ( NumericTraits<char>::glType(), 0u );
	EXPECT_EQ( NumericTraits<int64_t>::glType(), 0u );
	EXPECT_EQ( NumericTraits<uint64_t>::glType(), 0u );
	EXPECT_EQ( NumericTraits<bool>::glType(), 0u );
}

TEST( NumericTraitsTest, GLTypeOfDataIsThatOfItsBaseElements )
{
	struct Case { Vorcel::DataPtr data; GLenum expected; };
	// Composite elements count as their scalars: V3f, M44f and Box3f all give GL_FLOAT, just as
	// plain floats do. The vectors are empty, so the answer comes from the type of the data and
	// not from its contents.
	const Case cases[] = {
		{ new Vorcel::FloatVectorData, GL_FLOAT },
		{ new Vorcel::V3fVectorData, GL_FLOAT },
		{ new Vorcel::M44fData, GL_FLOAT },
		{ new Vorcel::Box3fData, GL_FLOAT },
		{ new Vorcel::Color3fData, GL_FLOAT },
		{ new Vorcel::TransformationMatrixfData, GL_FLOAT },
		{ new Vorcel::M44dData, GL_DOUBLE },
		{ new Vorcel::V3dVectorData, GL_DOUBLE },
		{ new Vorcel::HalfVectorData, GL_HALF_FLOAT },
		{ new Vorcel::HalfData, GL_HALF_FLOAT },
		{ new Vorcel::Box2iData, GL_INT },
		{ new Vorcel::V3iVectorData, GL_INT },
		{ new Vorcel::UIntVectorData, GL_UNSIGNED_INT },
		{ new Vorcel::UCharVectorData, GL_UNSIGNED_BYTE },
		{ new Vorcel::ShortVectorData, GL_SHORT },
		{ new Vorcel::UShortData, GL_UNSIGNED_SHORT },
		// Byte data holds plain char, and 64-bit integers have no GL type.
		{ new Vorcel::CharData, 0 },
		{ new Vorcel::CharVectorData, 0 },
		{ new Vorcel::Int64Data, 0 },
		{ new Vorcel::UInt64VectorData, 0 },
		// Not numeric-based at all: the ignoring handler's default, no exception.
		{ new Vorcel::StringData, 0 },
		{ new Vorcel::BoolData, 0 },
		{ new Vorcel::BoolVectorData, 0 },
		{ new Vorcel::SplineffData, 0 },
		{ new Vorcel::InternedStringData, 0 },
	};
	for( const Case &c : cases )
	{
		EXPECT_EQ( glType( c.data.get() ), c.expected ) << c.data->typeName();
	}
}

TEST( NumericTraitsTest, GLTypeOfDataOutsideTheTypedDataListThrows )
{
	// CompoundData is Data as well, but has no single element type. Unlike StringData above, which
	// is recognised and gives 0, it must be refused with an exception.
	Vorcel::CompoundDataPtr compound = new Vorcel::CompoundData;
	try
	{
		glType( compound.get() );
		FAIL() << "Expected Vorcel::InvalidArgumentException";
	}
	catch( const Vorcel::InvalidArgumentException &e )
	{
		EXPECT_STREQ( e.what(), "Data supplied is not of a known TypedData type." );
	}
}
