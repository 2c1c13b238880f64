/*
 * Tests hashing, equality, copying, memory accounting and access to the underlying numbers of
 * typed data. The two hashing tests check each pair by hash(), by a hash gathered through a
 * HashBuffer and by isEqualTo, so all three must agree on what is equal. BaseSize is handed to
 * dispatch, which calls it with the concrete type behind a Data pointer. The last test works
 * mainly at compile time, so breaking its rules stops the build.
 */
#include "Vorcel/CompoundData.h"
#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cstring>
#include <type_traits>

using namespace Vorcel;

namespace
{

struct BaseSize
{
	template<class T>
	size_t operator()( const T *data ) const
	{
		// Decided at compile time, because the template is compiled for each type that dispatch
		// can pass; with a plain if, baseSize() would have to exist on the non-numeric types too.
		if constexpr( TypeTraits::IsNumericBasedTypedData<T>::value )
		{
			return data->baseSize();
		}
		else
		{
			return 0;
		}
	}
};

/// What the data appends to a hash that gathers small values, as a primitive's hash gathers its
/// variables.
MurmurHash gathered( const Data *data )
{
	MurmurHash h;
	{
		// The inner scope destroys the buffer before h is returned, so whatever it still holds at
		// its end cannot arrive too late.
		HashBuffer buffer( h );
		// A number goes in first, so the data is appended to a buffer already in use, as it would
		// be behind another variable.
		buffer.append( 1 );
		data->appendTo( buffer );
	}
	return h;
}

template<class T>
typename T::Ptr copyOf( const T *data )
{
	// The cast is checked, so a copy of another type comes back as null, which the caller can
	// assert on.
	return runTimeCast<T>( data->copy() );
}

} // namespace

TEST( TypedDataTest, EqualContentHashesAlike )
{
	struct Case { const char *what; ConstDataPtr a; ConstDataPtr b; };
	// Each pair is two separate objects, so neither hashing nor comparing can succeed by looking
	// at addresses.
	const Case cases[] = {
		{ "floats", new FloatVectorData( { 1, 2, 3 } ), new FloatVectorData( { 1, 2, 3 } ) },
		{ "strings", new StringVectorData( { "a", "bc" } ), new StringVectorData( { "a", "bc" } ) },
		{ "matrix", new M44fData( Imath::M44f().setTranslation( Imath::V3f( 1, 2, 3 ) ) ), new M44fData( Imath::M44f().setTranslation( Imath::V3f( 1, 2, 3 ) ) ) },
		{ "points", new V3fVectorData( { Imath::V3f( 1 ) }, GeometricData::Point ), new V3fVectorData( { Imath::V3f( 1 ) }, GeometricData::Point ) },
		{ "spline", new SplineffData( Splineff( CubicBasisf::linear(), { { 0.0f, 1.0f }, { 1.0f, 2.0f } } ) ), new SplineffData( Splineff( CubicBasisf::linear(), { { 0.0f, 1.0f }, { 1.0f, 2.0f } } ) ) },
		{ "time", new DateTimeData( boost::posix_time::ptime( boost::gregorian::date( 2024, 2, 29 ) ) ), new DateTimeData( boost::posix_time::ptime( boost::gregorian::date( 2024, 2, 29 ) ) ) },
		{ "more floats than one gathered pass holds", new FloatVectorData( std::vector<float>( 100, 2.0f ) ), new FloatVectorData( std::vector<float>( 100, 2.0f ) ) },
	};
	for( const auto &c : cases )
	{
		EXPECT_EQ( c.a->hash(), c.b->hash() ) << c.what;
		EXPECT_EQ( gathered( c.a.get() ), gathered( c.b.get() ) ) << c.what;
		EXPECT_TRUE( c.a->isEqualTo( c.b.get() ) ) << c.what;
	}
}

TEST( TypedDataTest, DifferentTypesOrContentsHashDifferently )
{
	const float one = 1.0f;
	int oneBits;
	// Copies the bit pattern of 1.0f into an int without breaking the aliasing rules, so the first
	// pair below has the same bytes and differs only in type.
	std::memcpy( &oneBits, &one, sizeof( one ) );

	// Each pair shares its bytes, or differs only in a size or an interpretation.
	struct Case { const char *what; ConstDataPtr a; ConstDataPtr b; };
	// Sizes have to enter the hash as well as bytes: "a", "bc" and "ab", "c" both join to abc, and
	// an empty vector has no more characters than a vector of one empty string. In the last pair
	// only the final one of 100 floats differs, so a hash that dropped the end of a long array
	// would fail.
	const Case cases[] = {
		{ "float and int of equal bits", new FloatVectorData( { one } ), new IntVectorData( { oneBits } ) },
		{ "int and unsigned int", new IntData( 7 ), new UIntData( 7 ) },
		{ "one V3f and three floats", new V3fVectorData( { Imath::V3f( 1, 2, 3 ) } ), new FloatVectorData( { 1, 2, 3 } ) },
		{ "V3f and Color3f", new V3fData( Imath::V3f( 1, 2, 3 ) ), new Color3fData( Imath::Color3f( 1, 2, 3 ) ) },
		{ "char and unsigned char", new CharVectorData( { 'a' } ), new UCharVectorData( { 'a' } ) },
		{ "a value and a vector of it", new FloatData( 1 ), new FloatVectorData( { 1 } ) },
		{ "interpretation", new V3fVectorData( { Imath::V3f( 1 ) }, GeometricData::Point ), new V3fVectorData( { Imath::V3f( 1 ) }, GeometricData::Normal ) },
		{ "empty and one empty string", new StringVectorData(), new StringVectorData( { "" } ) },
		{ "string boundaries", new StringVectorData( { "a", "bc" } ), new StringVectorData( { "ab", "c" } ) },
		{ "bools packed alike", new BoolVectorData( { false } ), new BoolVectorData( { false, false } ) },
		{ "no bools and one", new BoolVectorData(), new BoolVectorData( { false } ) },
		{ "content", new FloatVectorData( { 1, 2, 3 } ), new FloatVectorData( { 1, 2, 4 } ) },
		{ "spline basis", new SplineffData( Splineff( CubicBasisf::linear() ) ), new SplineffData( Splineff( CubicBasisf::bSpline() ) ) },
		{ "interned and plain string", new InternedStringData( InternedString( "x" ) ), new StringData( "x" ) },
		{ "the last of many floats", new FloatVectorData( std::vector<float>( 100, 2.0f ) ), new FloatVectorData( [] { std::vector<float> v( 100, 2.0f ); v.back() = 3.0f; return v; }() ) },
	};
	for( const auto &c : cases )
	{
		EXPECT_NE( c.a->hash(), c.b->hash() ) << c.what;
		EXPECT_NE( gathered( c.a.get() ), gathered( c.b.get() ) ) << c.what;
		EXPECT_FALSE( c.a->isEqualTo( c.b.get() ) ) << c.what;
	}
}

TEST( TypedDataTest, CopiesAreDeepAndOfTheSameType )
{
	V3fVectorDataPtr points = new V3fVectorData( { Imath::V3f( 1 ), Imath::V3f( 2 ) }, GeometricData::Point );
	V3fVectorDataPtr pointsCopy = copyOf( points.get() );
	ASSERT_TRUE( pointsCopy );
	EXPECT_EQ( pointsCopy->getInterpretation(), GeometricData::Point );
	EXPECT_TRUE( pointsCopy->isEqualTo( points.get() ) );
	// Different buffers show that the elements were copied and not just the object around them.
	EXPECT_NE( pointsCopy->readable().data(), points->readable().data() );

	pointsCopy->writable()[0] = Imath::V3f( 9 );
	EXPECT_EQ( points->readable()[0], Imath::V3f( 1 ) );
	EXPECT_NE( pointsCopy->hash(), points->hash() );

	StringDataPtr text = new StringData( "before" );
	StringDataPtr textCopy = copyOf( text.get() );
	textCopy->writable() = "after";
	EXPECT_EQ( text->readable(), "before" );
}

TEST( TypedDataTest, MemoryUsageCountsTheHeldElements )
{
	FloatVectorDataPtr small = new FloatVectorData( std::vector<float>( 10 ) );
	FloatVectorDataPtr large = new FloatVectorData( std::vector<float>( 1000000 ) );
	EXPECT_GE( large->memoryUsage(), 1000000 * sizeof( float ) );
	// Ten floats take 40 bytes; the rest of the limit is room for the object itself.
	EXPECT_LT( small->memoryUsage(), 1000 );
	// Subtracting takes out the fixed overhead and leaves 1000000 - 10 elements.
	EXPECT_GE( large->memoryUsage() - small->memoryUsage(), 999990 * sizeof( float ) );

	StringVectorDataPtr strings = new StringVectorData( std::vector<std::string>( 100, std::string( 1000, 'x' ) ) );
	// The characters live outside the vector's own storage, so counting only the string objects
	// would fall far short of 100000 bytes.
	EXPECT_GE( strings->memoryUsage(), 100 * 1000u );
}

TEST( TypedDataTest, BaseElementsAreTheNumbersTheValueIsMadeOf )
{
	V3fVectorDataPtr points = new V3fVectorData( { Imath::V3f( 1, 2, 3 ), Imath::V3f( 4, 5, 6 ) } );
	EXPECT_EQ( points->baseSize(), 6u );
	// The numbers lie in a row, three to a point: 4 / 3 = 1 and 4 % 3 = 1, so index 4 is the y of
	// the second point.
	EXPECT_EQ( points->baseReadable()[4], 5.0f );
	// The write shows up in readable(), so the base pointer is a view of the values and not a
	// copy.
	points->baseWritable()[4] = 7.0f;
	EXPECT_EQ( points->readable()[1].y, 7.0f );
	static_assert( std::is_same_v<V3fVectorData::BaseType, float>, "V3f is made of floats" );

	struct Case { const char *what; DataPtr data; size_t baseSize; };
	// The sizes count numbers, not elements: a box is two corners, so 2 * 3 = 6 and 2 * 2 = 4, and
	// three Color4f give 3 * 4 = 12.
	const Case cases[] = {
		{ "M44f", new M44fData, 16 },
		{ "Box3f", new Box3fData, 6 },
		{ "Box2i", new Box2iData, 4 },
		{ "Quatd", new QuatdData, 4 },
		{ "TransformationMatrixf", new TransformationMatrixfData, 28 },
		{ "Color4f vector of 3", new Color4fVectorData( std::vector<Imath::Color4f>( 3 ) ), 12 },
		{ "half", new HalfData, 1 },
	};
	for( const auto &c : cases )
	{
		EXPECT_EQ( dispatch( c.data.get(), BaseSize() ), c.baseSize ) << c.what;
		EXPECT_NE( address( c.data.get() ), nullptr ) << c.what;
	}
	EXPECT_EQ( address( points.get() ), points->baseReadable() );
}

TEST( TypedDataTest, AddressRefusesDataThatIsNotNumbers )
{
	struct Case { DataPtr data; const char *error; };
	// CompoundData is refused as an unknown type and not as non-numeric data, so its message
	// differs. The space at its end is part of the text compared.
	const Case cases[] = {
		{ new StringData( "x" ), "Expected numeric data" },
		{ new BoolVectorData( { true } ), "Expected numeric data" },
		{ new SplineffData, "Expected numeric data" },
		{ new CompoundData, "Data has unknown type '31' / 'CompoundData' " },
	};
	for( const auto &c : cases )
	{
		try
		{
			address( c.data.get() );
			ADD_FAILURE() << c.data->typeName() << " gave an address";
		}
		catch( const InvalidArgumentException &e )
		{
			EXPECT_STREQ( e.what(), c.error );
		}
	}
}

TEST( TypedDataTest, GeometricClassesCannotBeMadeWithoutTheirInterpretation )
{
	// The dispatch casts by id alone, so an object of id 11 must really be a GeometricTypedData.
	static_assert( !std::is_default_constructible_v<TypedData<std::vector<Imath::V3f>>>, "plain base of geometric data" );
	static_assert( !std::is_constructible_v<TypedData<std::vector<Imath::V3f>>, const std::vector<Imath::V3f> &>, "plain base of geometric data" );
	static_assert( !std::is_default_constructible_v<TypedData<CompoundDataMap>>, "plain base of compound data" );
	static_assert( std::is_default_constructible_v<V3fVectorData>, "geometric data" );
	// A default-made object still has a defined interpretation, None, rather than an unset one.
	EXPECT_EQ( V3fVectorData().getInterpretation(), GeometricData::None );
}
