#include "VorcelGL/TextPrimitive.h"

#include "FontDetail.h"
#include "../resources/GLScopes.h"
#include "../shading/KeptPrograms.h"
#include "../shading/StateValue.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/TypedData.h"

#include <vector>

using namespace VorcelGL;

//////////////////////////////////////////////////////////////////////////
// The state component registers before the primitive's own type.
//////////////////////////////////////////////////////////////////////////

namespace VorcelGL
{

VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_TEXTPRIMITIVE_STATECOMPONENTS, TextPrimitive )

} // namespace VorcelGL

VORCEL_DEFINE_RUNTIMETYPED( TextPrimitive )

namespace
{

// The ID shader of sprites: the name, where the atlas is not transparent.
const std::string &spriteIDFragmentSource()
{
	static const std::string source = R"glsl(#version 330

uniform uint vorcelGLNameIn;
uniform sampler2D glyphAtlas;

in vec2 fragmentuv;

layout( location = 0 ) out uint vorcelGLNameOut;

void main()
{
	if( texture( glyphAtlas, fragmentuv ).a <= 0.0 )
	{
		discard;
	}
	vorcelGLNameOut = vorcelGLNameIn;
}
)glsl";
	return source;
}

// Made once, also under concurrent first use; a first call that throws is tried again by the next.
const Shader *spriteIDShader()
{
	static const ConstShaderPtr shader = Detail::keptForProcess( new Shader( "", spriteIDFragmentSource() ) );
	return shader.get();
}

} // namespace

struct TextPrimitive::MemberData : public Vorcel::RefCounted
{

	MemberData( const std::string &text, FontPtr font )
		:	font( font ), text( text )
	{
	}

	FontPtr font;
	std::string text;
	Imath::Box3f bound;

	/// The sprite quads for the sprites' ID shader, made at the first pick in the ID-render mode.
	const Shader::Setup &idSetup() const;
	mutable Shader::SetupPtr idSetupStorage;
	mutable GLsizei idVertexCount = 0;

};

TextPrimitive::TextPrimitive( const std::string &text, FontPtr font )
	:	m_memberData( new MemberData( text, font ) )
{
	if( text.empty() )
	{
		return;
	}

	// Laid out as the drawing lays it out, every line included: the renderer culls by this.
	const VorcelScene::Font &coreFont = *font->coreFont();
	const std::vector<Imath::V2f> pens = Detail::fontPenPositions( coreFont, text );
	Imath::Box2f b;
	for( size_t i = 0; i < text.size(); ++i )
	{
		const Imath::Box2f &c = coreFont.bound( text[i] );
		if( !c.isEmpty() )
		{
			b.extendBy( Imath::Box2f( c.min + pens[i], c.max + pens[i] ) );
		}
	}
	if( !b.isEmpty() )
	{
		m_memberData->bound = Imath::Box3f( Imath::V3f( b.min.x, b.min.y, 0.0f ), Imath::V3f( b.max.x, b.max.y, 0.0f ) );
	}
}

TextPrimitive::~TextPrimitive()
{
}

void TextPrimitive::render( State *currentState ) const
{
	if( m_memberData->text.empty() )
	{
		return;
	}

	switch( Detail::stateValue<Type>( currentState ) )
	{
		case Mesh :
			m_memberData->font->renderMeshes( m_memberData->text, currentState );
			break;
		case Sprite :
			renderSprites( currentState );
			break;
		default :
			break;
	}
}

Imath::Box3f TextPrimitive::bound() const
{
	return m_memberData->bound;
}

void TextPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
}

void TextPrimitive::renderInstances( size_t numInstances ) const
{
}

const Shader::Setup &TextPrimitive::MemberData::idSetup() const
{
	if( !idSetupStorage )
	{
		std::vector<Imath::V2f> positions;
		Vorcel::V2fVectorDataPtr texCoords = new Vorcel::V2fVectorData;
		Detail::fontSpriteQuads( *font->coreFont(), text, positions, texCoords->writable() );
		Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData;
		for( const Imath::V2f &v : positions )
		{
			p->writable().push_back( Imath::V3f( v.x, v.y, 0.0f ) );
		}
		Shader::SetupPtr setup = new Shader::Setup( ConstShaderPtr( spriteIDShader() ) );
		setup->addVertexAttribute( "vertexP", p );
		setup->addVertexAttribute( "vertexuv", texCoords );
		setup->addUniformParameter( "glyphAtlas", ConstTexturePtr( font->texture() ) );
		idSetupStorage = setup;
		idVertexCount = positions.size();
	}
	return *idSetupStorage;
}

void TextPrimitive::renderSprites( State *state ) const
{
	if( !Detail::stateValue<Primitive::DrawSolid>( state ) )
	{
		return;
	}

	const Selector *selector = Selector::currentSelector();
	if( selector && !Detail::stateValue<Primitive::Selectable>( state ) )
	{
		return;
	}

	if( selector && selector->mode() == Selector::GLSelect )
	{
		// GL selection makes no fragments, so no texel can keep the transparent parts of the quads
		// from hitting: the glyph meshes, which cover what the opaque texels show, are picked instead.
		m_memberData->font->renderMeshes( m_memberData->text, state );
		return;
	}

	// The colour and the texture coordinates set below are current-vertex values, which the
	// attribute push does not keep.
	Detail::ScopedCurrentVertexState currentVertex;
	// The colour buffer bit for the alpha test below.
	Detail::ScopedAttributes attributes( GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT );
	Detail::ScopedModelViewMatrix modelView;

	if( selector && selector->mode() == Selector::IDRender )
	{
		// Program 0 would write undefined values into the ID buffer: the quads go through an ID
		// shader of their own, which drops the transparent texels as the alpha test does here, and
		// whose set-up hands it to the selector so that it writes the current name.
		Shader::Setup::ScopedBinding binding( m_memberData->idSetup() );
		glDrawArrays( GL_QUADS, 0, m_memberData->idVertexCount );
		return;
	}

	Detail::ScopedProgram program( 0 );
	// Unit 0 first: enabling texturing on whatever unit the host left active would modulate the
	// sprites with that unit's texture instead.
	glActiveTexture( GL_TEXTURE0 );
	glEnable( GL_TEXTURE_2D );
	glDisable( GL_LIGHTING );
	// Every quad spans the whole font's box, so neighbouring quads overlap: without the test the
	// clear parts of one would write depth over the next glyph and cut it away. While picking it is
	// what keeps the clear parts from hitting.
	glEnable( GL_ALPHA_TEST );
	glAlphaFunc( GL_GREATER, 0.0f );
	// The state's colour, as binding the state sets it, whatever an earlier draw left current;
	// opaque while picking, so that the texels alone decide what is hit, as in the ID pass.
	const Imath::Color4f color = selector ? Imath::Color4f( 1.0f ) : Detail::stateValue<Color>( state );
	glColor4fv( color.getValue() );
	const AlphaTexture *atlas = m_memberData->font->texture();
	atlas->bind();
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	m_memberData->font->renderSprites( m_memberData->text );
}
