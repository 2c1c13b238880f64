#ifndef VORCELGL_TEXTPRIMITIVE_H
#define VORCELGL_TEXTPRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Font.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"
#include "VorcelGL/TypedStateComponent.h"

#include <string>

/// The text primitive's component, which registers at load before its own type: whether text draws
/// as glyph meshes or as sprites.
#define VORCELGL_TEXTPRIMITIVE_STATECOMPONENTS( X, CLASS ) \
	X( CLASS, Type, TextPrimitive::RenderType, TextPrimitiveTypeTypeId, TextPrimitive::Mesh )

namespace VorcelGL
{

/// A string in a font, drawn at the model-view origin as glyph meshes (each with all the passes
/// the state asks for) or as textured quads of the font's atlas, as the state's Type says.
/// Sprites draw in the state's colour, take the texture environment and blend as the state does;
/// while picking, only what their texels cover is hit (GL selection, which has no texels, picks
/// their glyph meshes), and nothing when Selectable is off.
class VORCELGL_API TextPrimitive : public Primitive
{

	public :

		enum RenderType
		{
			Mesh = 1,
			Sprite = 2
		};

		VORCEL_DECLARE_RUNTIMETYPED( TextPrimitive, TextPrimitiveTypeId, "VorcelGL::TextPrimitive", Primitive )

		/// Computes the bound from the font's metrics; no GL call.
		TextPrimitive( const std::string &text, FontPtr font );
		~TextPrimitive() override;

		void render( State *currentState ) const override;
		using Primitive::render;
		/// Every character's box at its pen position, line by line as the text is drawn, at z 0;
		/// empty for an empty text.
		Imath::Box3f bound() const override;
		/// Ignores every variable.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;
		/// Draws nothing: the text is drawn by `render` alone.
		void renderInstances( size_t numInstances = 1 ) const override;

		/// Type, with its pointer type.
		VORCELGL_TYPEDSTATECOMPONENT_MEMBERS( VORCELGL_TEXTPRIMITIVE_STATECOMPONENTS, TextPrimitive )

	private :

		void renderSprites( State *state ) const;

		struct MemberData;
		boost::intrusive_ptr<MemberData> m_memberData;

};

VORCEL_DECLAREPTR( TextPrimitive )

VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_TEXTPRIMITIVE_STATECOMPONENTS, TextPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_TEXTPRIMITIVE_H
