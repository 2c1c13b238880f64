#ifndef VORCELGL_TEST_RENDERER_RENDERERPROCEDURALTESTSUPPORT_H
#define VORCELGL_TEST_RENDERER_RENDERERPROCEDURALTESTSUPPORT_H

#include "VorcelGL/Group.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/PrimitiveVariable.h"
#include "VorcelScene/Renderer.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathMatrix.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// A procedural whose content is a function, with no bound unless one is given.
class FunctionProcedural : public VorcelScene::Renderer::Procedural
{

	public :

		typedef std::function<void( VorcelScene::Renderer * )> Function;

		explicit FunctionProcedural( Function function, const Imath::Box3f &bound = noBound )
			:	m_function( std::move( function ) ), m_bound( bound )
		{
		}

		Imath::Box3f bound() const override
		{
			return m_bound;
		}

		void render( VorcelScene::Renderer *renderer ) const override
		{
			m_function( renderer );
		}

	private :

		Function m_function;
		Imath::Box3f m_bound;

};

inline VorcelScene::Renderer::ProceduralPtr procedural( FunctionProcedural::Function function )
{
	return new FunctionProcedural( std::move( function ) );
}

/// A square of side 2 * halfSize in the plane z, facing +z, as one mesh call.
inline void addSquare( VorcelScene::Renderer *renderer, const Imath::V2f &centre, float halfSize, float z = 0.0f )
{
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData;
	p->writable() = {
		Imath::V3f( centre.x - halfSize, centre.y - halfSize, z ),
		Imath::V3f( centre.x + halfSize, centre.y - halfSize, z ),
		Imath::V3f( centre.x + halfSize, centre.y + halfSize, z ),
		Imath::V3f( centre.x - halfSize, centre.y + halfSize, z ),
	};
	Vorcel::IntVectorDataPtr verticesPerFace = new Vorcel::IntVectorData( std::vector<int>{ 4 } );
	Vorcel::IntVectorDataPtr vertexIds = new Vorcel::IntVectorData( std::vector<int>{ 0, 1, 2, 3 } );
	VorcelScene::PrimitiveVariableMap primVars;
	primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, p );
	renderer->mesh( verticesPerFace, vertexIds, "linear", primVars );
}

inline void setName( VorcelScene::Renderer *renderer, const std::string &name )
{
	renderer->setAttribute( "name", new Vorcel::StringData( name ) );
}

/// What a leaf of a deferred scene draws with: its whole transform and the state it inherits,
/// described as text so that two scenes compare as sorted lists.
struct LeafDescription
{
	Imath::M44f transform;
	std::string name;
	Imath::Color4f color;
	std::string user;
	bool rightHanded;

	std::string str() const
	{
		std::ostringstream s;
		s << name << " user=" << user << " color=" << color.r << "," << color.g << "," << color.b << "," << color.a << " rightHanded=" << rightHanded << " transform=";
		for( int i = 0; i < 4; ++i )
		{
			for( int j = 0; j < 4; ++j )
			{
				// Rounded, so that sums taken in another order still compare equal.
				s << std::round( transform[i][j] * 1000.0f ) / 1000.0f << " ";
			}
		}
		return s.str();
	}
};

inline void describeLeaves( const VorcelGL::Group *group, const Imath::M44f &parentTransform, LeafDescription inherited, const char *userName, std::vector<std::string> &result )
{
	const Imath::M44f transform = group->getTransform() * parentTransform;
	if( const VorcelGL::State *state = group->getState() )
	{
		if( const VorcelGL::NameStateComponent *n = Vorcel::runTimeCast<const VorcelGL::NameStateComponent>( state->get( VorcelGL::NameStateComponent::staticTypeId() ) ) )
		{
			inherited.name = n->name();
		}
		if( const VorcelGL::Color *c = Vorcel::runTimeCast<const VorcelGL::Color>( state->get( VorcelGL::Color::staticTypeId() ) ) )
		{
			inherited.color = c->value();
		}
		if( const VorcelGL::RightHandedOrientationStateComponent *o = Vorcel::runTimeCast<const VorcelGL::RightHandedOrientationStateComponent>( state->get( VorcelGL::RightHandedOrientationStateComponent::staticTypeId() ) ) )
		{
			inherited.rightHanded = o->value();
		}
		const Vorcel::CompoundDataMap &user = state->userAttributes()->readable();
		auto it = user.find( userName );
		if( it != user.end() )
		{
			if( const Vorcel::StringData *s = Vorcel::runTimeCast<const Vorcel::StringData>( it->second.get() ) )
			{
				inherited.user = s->readable();
			}
		}
	}
	for( const auto &child : group->children() )
	{
		if( const VorcelGL::Group *childGroup = Vorcel::runTimeCast<const VorcelGL::Group>( child.get() ) )
		{
			describeLeaves( childGroup, transform, inherited, userName, result );
		}
		else
		{
			LeafDescription leaf = inherited;
			leaf.transform = transform;
			result.push_back( leaf.str() );
		}
	}
}

/// Every leaf of the scene described, sorted: equal for scenes that draw the same things under
/// the same states, whatever order their siblings were added in.
inline std::vector<std::string> describeScene( const VorcelGL::Scene *scene, const char *userName = "user:tag" )
{
	LeafDescription root;
	root.name = "unnamed";
	root.color = Imath::Color4f( 1 );
	root.rightHanded = true;
	std::vector<std::string> result;
	describeLeaves( scene->root().get(), Imath::M44f(), root, userName, result );
	std::sort( result.begin(), result.end() );
	return result;
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERER_RENDERERPROCEDURALTESTSUPPORT_H
