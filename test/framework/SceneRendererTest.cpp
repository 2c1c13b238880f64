#include "VorcelScene/Renderer.h"

#include "gtest/gtest.h"

#include <limits>
#include <type_traits>
#include <vector>

using namespace Vorcel;
using namespace VorcelScene;

namespace
{

/// Every operation of the interface, recording its name: this only compiles while
/// the interface is complete and every signature is as a renderer implements it.
class RecordingRenderer : public Renderer
{

	public :

		// Names in the order the calls arrived, nested ones included, so a procedural's content
		// follows the "procedural" entry. Arguments are not kept, which means a test can check
		// order and kind of calls but not their values.
		std::vector<std::string> calls;

		void setOption( const std::string &name, ConstDataPtr value ) override { record( "setOption" ); }
		// The const queries leave no entry in calls: they give null or an identity matrix, and
		// record is not const, so they could not call it.
		ConstDataPtr getOption( const std::string &name ) const override { return nullptr; }
		void camera( const std::string &name, const CompoundDataMap &parameters ) override { record( "camera" ); }
		void display( const std::string &name, const std::string &type, const std::string &data, const CompoundDataMap &parameters ) override { record( "display" ); }
		void worldBegin() override { record( "worldBegin" ); }
		void worldEnd() override { record( "worldEnd" ); }
		void transformBegin() override { record( "transformBegin" ); }
		void transformEnd() override { record( "transformEnd" ); }
		// Both overloads of setTransform record the same name, so the list does not tell a matrix
		// from a named coordinate system.
		void setTransform( const Imath::M44f &m ) override { record( "setTransform" ); }
		void setTransform( const std::string &coordinateSystem ) override { record( "setTransform" ); }
		Imath::M44f getTransform() const override { return Imath::M44f(); }
		Imath::M44f getTransform( const std::string &coordinateSystem ) const override { return Imath::M44f(); }
		void concatTransform( const Imath::M44f &m ) override { record( "concatTransform" ); }
		void coordinateSystem( const std::string &name ) override { record( "coordinateSystem" ); }
		void attributeBegin() override { record( "attributeBegin" ); }
		void attributeEnd() override { record( "attributeEnd" ); }
		void setAttribute( const std::string &name, ConstDataPtr value ) override { record( "setAttribute" ); }
		ConstDataPtr getAttribute( const std::string &name ) const override { return nullptr; }
		void shader( const std::string &type, const std::string &name, const CompoundDataMap &parameters ) override { record( "shader" ); }
		void light( const std::string &name, const std::string &handle, const CompoundDataMap &parameters ) override { record( "light" ); }
		void illuminate( const std::string &lightHandle, bool on ) override { record( "illuminate" ); }
		void motionBegin( const std::set<float> &times ) override { record( "motionBegin" ); }
		void motionEnd() override { record( "motionEnd" ); }
		void points( size_t numPoints, const PrimitiveVariableMap &primVars ) override { record( "points" ); }
		void disk( float radius, float z, float thetaMax, const PrimitiveVariableMap &primVars ) override { record( "disk" ); }
		void curves( const CubicBasisf &basis, bool periodic, ConstIntVectorDataPtr numVertices, const PrimitiveVariableMap &primVars ) override { record( "curves" ); }
		void text( const std::string &font, const std::string &text, float kerning, const PrimitiveVariableMap &primVars ) override { record( "text" ); }
		void sphere( float radius, float zMin, float zMax, float thetaMax, const PrimitiveVariableMap &primVars ) override { record( "sphere" ); }
		void image( const Imath::Box2i &dataWindow, const Imath::Box2i &displayWindow, const PrimitiveVariableMap &primVars ) override { record( "image" ); }
		void mesh( ConstIntVectorDataPtr verticesPerFace, ConstIntVectorDataPtr vertexIds, const std::string &interpolation, const PrimitiveVariableMap &primVars ) override { record( "mesh" ); }
		void nurbs( int uOrder, ConstFloatVectorDataPtr uKnot, float uMin, float uMax, int vOrder, ConstFloatVectorDataPtr vKnot, float vMin, float vMax, const PrimitiveVariableMap &primVars ) override { record( "nurbs" ); }
		void patchMesh( const CubicBasisf &uBasis, const CubicBasisf &vBasis, int nu, bool uPeriodic, int nv, bool vPeriodic, const PrimitiveVariableMap &primVars ) override { record( "patchMesh" ); }
		void geometry( const std::string &type, const CompoundDataMap &topology, const PrimitiveVariableMap &primVars ) override { record( "geometry" ); }
		// The name is recorded before render runs; the other way round the content would come
		// first in the list. Rendering happens at once, inside this call, and the by-value pointer
		// keeps the procedural alive until it returns. The pointer must not be null, as it is
		// dereferenced without a test.
		void procedural( ProceduralPtr procedural ) override { record( "procedural" ); procedural->render( this ); }
		void instanceBegin( const std::string &name, const CompoundDataMap &parameters ) override { record( "instanceBegin" ); }
		void instanceEnd() override { record( "instanceEnd" ); }
		void instance( const std::string &name ) override { record( "instance" ); }
		// The null result means the command has no answer to give; the call itself is still
		// recorded.
		DataPtr command( const std::string &name, const CompoundDataMap &parameters ) override { record( "command" ); return nullptr; }
		void editBegin( const std::string &editType, const CompoundDataMap &parameters ) override { record( "editBegin" ); }
		void editEnd() override { record( "editEnd" ); }

	private :

		// Takes a literal and stores it as a std::string, so calls can be compared directly with a
		// vector of strings.
		void record( const char *call )
		{
			calls.push_back( call );
		}

};

/// Describes one sphere inside an attribute block.
class SphereProcedural : public Renderer::Procedural
{

	public :

		// One number fills all three components of a V3f, so this is the cube from (-1, -1, -1) to
		// (1, 1, 1), which exactly encloses the sphere of radius 1 that render describes.
		Imath::Box3f bound() const override
		{
			return Imath::Box3f( Imath::V3f( -1 ), Imath::V3f( 1 ) );
		}

		// The renderer comes as a plain pointer and is not kept, so it may live on the caller's
		// stack. The begin and end calls must stay paired, since the attribute block would
		// otherwise still be open after the procedural has finished.
		void render( Renderer *renderer ) const override
		{
			renderer->attributeBegin();
			renderer->sphere( 1, -1, 1, 360, PrimitiveVariableMap() );
			renderer->attributeEnd();
		}

};

TEST( SceneRendererTest, TheInterfaceIsAbstractAndRunTimeTypedAsRenderer )
{
	// Checked by the compiler: giving the interface's last pure virtual method a body would stop
	// the build here rather than fail at run time.
	static_assert( std::is_abstract_v<Renderer> );
	static_assert( std::is_abstract_v<Renderer::Procedural> );

	// RecordingRenderer declares no type of its own, so the type id and name seen through it are
	// those of Renderer. The checks go through a RendererPtr, as a host would hold it.
	RendererPtr renderer = new RecordingRenderer;
	EXPECT_EQ( renderer->typeId(), RendererTypeId );
	EXPECT_STREQ( renderer->typeName(), "Renderer" );
	EXPECT_TRUE( renderer->isInstanceOf( RunTimeTypedTypeId ) );
	EXPECT_TRUE( renderer->isInstanceOf( "Renderer" ) );
	// The static lookups need no object: they answer from the type id alone, and must agree with
	// what the instance said above.
	EXPECT_STREQ( RunTimeTyped::typeNameFromTypeId( RendererTypeId ), "Renderer" );
	EXPECT_EQ( RunTimeTyped::baseTypeId( RendererTypeId ), RunTimeTypedTypeId );
}

TEST( SceneRendererTest, AProceduralDescribesItsContentThroughTheRenderer )
{
	RecordingRenderer renderer;
	// The new procedural is owned by the temporary pointer made for the argument and is gone after
	// this statement, which is fine because the content has been recorded by then.
	renderer.procedural( new SphereProcedural );
	// "procedural" comes from the renderer itself, the other three from the render call nested in
	// it.
	EXPECT_EQ( renderer.calls, std::vector<std::string>( { "procedural", "attributeBegin", "sphere", "attributeEnd" } ) );
}

TEST( SceneRendererTest, AnExternalProceduralKeepsItsFileBoundAndParametersAndDescribesNothing )
{
	// Six different numbers, so that swapped corners or axes would show in the comparison.
	const Imath::Box3f bound( Imath::V3f( -1, -2, -3 ), Imath::V3f( 1, 2, 3 ) );
	// Held in a variable so that the pointer found under "frame" can be compared with it: the
	// procedural keeps the very same data object, not a copy.
	DataPtr value = new IntData( 7 );
	Renderer::ExternalProceduralPtr procedural = new Renderer::ExternalProcedural( "archive.vrc", bound, { { "frame", value } } );
	EXPECT_EQ( procedural->fileName(), "archive.vrc" );
	EXPECT_EQ( procedural->bound(), bound );
	// Fatal on failure, because the lookup by at() below throws when the parameter is missing.
	ASSERT_EQ( procedural->parameters().size(), 1u );
	EXPECT_EQ( procedural->parameters().at( "frame" ), value );

	RecordingRenderer renderer;
	renderer.procedural( procedural );
	// The recording renderer did call render here, as it does for any procedural, but an external
	// one makes no calls on the renderer, so nothing follows the first entry.
	EXPECT_EQ( renderer.calls, std::vector<std::string>( { "procedural" } ) );

	// Renderers tell the kind apart by its dynamic type alone.
	Renderer::ProceduralPtr base = procedural;
	EXPECT_TRUE( dynamic_cast<const Renderer::ExternalProcedural *>( base.get() ) );
}

TEST( SceneRendererTest, NoBoundIsTheWholeFloatRangeAndContainsAnyBound )
{
	const Imath::Box3f &noBound = Renderer::Procedural::noBound;
	// The lowest float is -max(); numeric_limits<float>::min() is the smallest positive normal
	// number and would be wrong here.
	EXPECT_EQ( noBound.min, Imath::V3f( -std::numeric_limits<float>::max() ) );
	EXPECT_EQ( noBound.max, Imath::V3f( std::numeric_limits<float>::max() ) );
	// Tells noBound from a default Imath box, which uses the same extreme values the other way
	// round, min above max, and therefore counts as empty.
	EXPECT_FALSE( noBound.isEmpty() );
	// 1e30 is huge but still below the float maximum of about 3.4e38, so the box lies within
	// noBound.
	EXPECT_TRUE( noBound.intersects( Imath::Box3f( Imath::V3f( -1e30f ), Imath::V3f( 1e30f ) ) ) );
	EXPECT_NE( noBound, SphereProcedural().bound() );
}

} // namespace
