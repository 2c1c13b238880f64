/*
 * Gives tests two views of the typed-data classes to hold against each other. One is a table
 * written by hand, with the id, name and traits expected of each class; the other is a map of real
 * objects, made by expanding the library's own list macro. Both go by type id, so a class missing
 * on one side, or one whose id has changed, shows up as a difference.
 */
#ifndef VORCEL_TEST_TYPEDDATATABLE_H
#define VORCEL_TEST_TYPEDDATATABLE_H

#include "Vorcel/TypedData.h"

#include <map>
#include <vector>

namespace VorcelTest
{

/// The typed-data classes as hosts see them, written out independently of the
/// library's own list: id, registered name, and membership of the three traits.
struct TypedDataRow
{
	// Unique within the table and in ascending order, with gaps: 24 is followed by 26, for
	// example.
	int id;
	const char *name;
	// True when the value is made up of numbers, however deeply: a V3f, a box or a vector of
	// matrices counts. Strings, bools, splines and times do not.
	bool numericBased;
	// The narrowest of the three: a vector whose elements are single numbers. FloatVectorData has
	// it, V3fVectorData does not. A row with this set has the other two set as well.
	bool numericVector;
	// True for vectors of any element type, including strings and bools, which are not numeric.
	bool vector;
};

// Builds the rows on the first call and gives the same vector from then on, so the reference stays
// valid while the tests run. Being inline, the function can sit in a header used by several test
// files.
inline const std::vector<TypedDataRow> &typedDataTable()
{
	static const std::vector<TypedDataRow> rows = {
		{ 3, "FloatVectorData", true, true, true },
		{ 4, "DoubleVectorData", true, true, true },
		{ 5, "IntVectorData", true, true, true },
		{ 6, "UIntVectorData", true, true, true },
		{ 7, "CharVectorData", true, true, true },
		{ 8, "UCharVectorData", true, true, true },
		{ 9, "V2fVectorData", true, false, true },
		{ 10, "V2dVectorData", true, false, true },
		{ 11, "V3fVectorData", true, false, true },
		{ 12, "V3dVectorData", true, false, true },
		{ 13, "Box3fVectorData", true, false, true },
		{ 14, "Box3dVectorData", true, false, true },
		{ 15, "M33fVectorData", true, false, true },
		{ 16, "M33dVectorData", true, false, true },
		{ 17, "M44fVectorData", true, false, true },
		{ 18, "M44dVectorData", true, false, true },
		{ 19, "QuatfVectorData", true, false, true },
		{ 20, "QuatdVectorData", true, false, true },
		{ 21, "StringVectorData", false, false, true },
		{ 22, "FloatData", true, false, false },
		{ 23, "DoubleData", true, false, false },
		{ 24, "IntData", true, false, false },
		{ 26, "UIntData", true, false, false },
		{ 27, "CharData", true, false, false },
		{ 28, "UCharData", true, false, false },
		{ 29, "StringData", false, false, false },
		{ 32, "V2fData", true, false, false },
		{ 33, "V3fData", true, false, false },
		{ 34, "V2dData", true, false, false },
		{ 35, "V3dData", true, false, false },
		{ 36, "Box2fData", true, false, false },
		{ 37, "Box3fData", true, false, false },
		{ 38, "Box2dData", true, false, false },
		{ 39, "Box3dData", true, false, false },
		{ 40, "M44fData", true, false, false },
		{ 41, "M44dData", true, false, false },
		{ 42, "QuatfData", true, false, false },
		{ 43, "QuatdData", true, false, false },
		{ 44, "Color3fData", true, false, false },
		{ 45, "Color4fData", true, false, false },
		{ 48, "Color3fVectorData", true, false, true },
		{ 49, "Color4fVectorData", true, false, true },
		{ 56, "M33fData", true, false, false },
		{ 57, "M33dData", true, false, false },
		{ 60, "BoolData", false, false, false },
		{ 64, "Box2iData", true, false, false },
		{ 65, "HalfVectorData", true, true, true },
		{ 66, "V2iData", true, false, false },
		{ 131, "V3iData", true, false, false },
		{ 155, "TransformationMatrixfData", true, false, false },
		{ 156, "TransformationMatrixdData", true, false, false },
		{ 160, "BoolVectorData", false, false, true },
		{ 184, "V2iVectorData", true, false, true },
		{ 185, "V3iVectorData", true, false, true },
		{ 188, "HalfData", true, false, false },
		{ 202, "ShortData", true, false, false },
		{ 203, "UShortData", true, false, false },
		{ 204, "ShortVectorData", true, true, true },
		{ 205, "UShortVectorData", true, true, true },
		{ 216, "Int64Data", true, false, false },
		{ 217, "UInt64Data", true, false, false },
		{ 218, "Int64VectorData", true, true, true },
		{ 219, "UInt64VectorData", true, true, true },
		{ 232, "SplineffData", false, false, false },
		{ 233, "SplineddData", false, false, false },
		{ 234, "SplinefColor3fData", false, false, false },
		{ 235, "SplinefColor4fData", false, false, false },
		{ 269, "DateTimeData", false, false, false },
		{ 372, "InternedStringVectorData", false, false, true },
		{ 373, "InternedStringData", false, false, false },
	};
	return rows;
}

/// One default-constructed object of every class the library lists, by type id.
inline std::map<int, Vorcel::DataPtr> oneOfEachTypedData()
{
	// Ordered by id, like the table above, so the two can be walked side by side.
	std::map<int, Vorcel::DataPtr> result;
// The list passes three arguments for each class, of which the name alone is needed here. The
// semicolon belongs to the macro, since the list expands to one entry after the other. Two classes
// with the same id would overwrite each other and leave the map shorter than the list.
#define VORCEL_TEST_MAKE( NAME, VALUETYPE, TEMPLATE ) result[Vorcel::NAME::staticTypeId()] = new Vorcel::NAME();
	// Needs each listed class to be default-constructible; one that is not stops the build here.
	VORCEL_FOR_EACH_TYPEDDATA( VORCEL_TEST_MAKE )
#undef VORCEL_TEST_MAKE
	return result;
}

} // namespace VorcelTest

#endif // VORCEL_TEST_TYPEDDATATABLE_H
