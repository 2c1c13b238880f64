#ifndef VORCELGL_SHADER_H
#define VORCELGL_SHADER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/Data.h"
#include "Vorcel/RunTimeTyped.h"

#include "boost/noncopyable.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace VorcelGL
{

class Selector;

namespace Detail
{
class DeferredGLState;
class WorldUniforms;
} // namespace Detail

/// One compiled and linked GLSL program with the records of its active uniforms and vertex
/// attributes. A shader exists only fully built and never changes; it deletes its GL objects when
/// it dies, on whatever context is current then.
class VORCELGL_API Shader : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Shader, ShaderTypeId, "VorcelGL::Shader", Vorcel::RunTimeTyped )

		/// An empty vertex or fragment source compiles the built-in default of that stage; an empty
		/// geometry source means no geometry stage. Throws VorcelGL::Exception with the info log when
		/// a stage does not compile or the program does not link, leaving no GL object behind.
		Shader( const std::string &vertexSource, const std::string &fragmentSource );
		Shader( const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource );
		~Shader() override;

		GLuint program() const;

		/// The sources as given: empty where the default was compiled in their place.
		const std::string &vertexSource() const;
		const std::string &geometrySource() const;
		const std::string &fragmentSource() const;

		/// What GL reports for an active uniform or vertex attribute.
		struct Parameter
		{
			GLenum type;
			/// The array size; 1 for a non-array.
			GLint size;
			GLint location;
			/// The unit set-ups bind the texture of a 2-D or 3-D sampler to; 0 for everything else.
			GLuint textureUnit;

			bool operator==( const Parameter &other ) const;
		};

		/// The record of an active uniform, or null. Arrays of more than one element are found under
		/// their name without the index ("lights" for lights[0]); a one-element array keeps its index.
		const Parameter *uniformParameter( const std::string &name ) const;
		/// The record of an active vertex attribute, or null. Attribute arrays are not recorded.
		const Parameter *vertexAttribute( const std::string &name ) const;
		/// The record of the uniform "Cs", or null.
		const Parameter *csParameter() const;

		/// Append the recorded names in ascending order, keeping what the vector held.
		void uniformParameterNames( std::vector<std::string> &names ) const;
		void vertexAttributeNames( std::vector<std::string> &names ) const;

		/// The built-in sources. The default vertex source writes the same outputs under the prefixes
		/// "geometry" and "fragment", so it works before a geometry stage or directly before a
		/// fragment stage; its uniform "Cs" is the colour unless the attribute "vertexCs" is supplied
		/// and "vertexCsActive" set. There is no default geometry source: it is empty.
		static const std::string &defaultVertexSource();
		static const std::string &defaultGeometrySource();
		/// Facing ratio: surfaces shaded by how directly they face the eye, opaque.
		static const std::string &defaultFragmentSource();
		/// The unlit, opaque colour.
		static const std::string &constantFragmentSource();
		/// Diffuse lighting through the GLSL include files "VorcelGL/Lights.h", "VorcelGL/ColorAlgo.h"
		/// and "VorcelGL/Diffuse.h": compiles only once preprocessed with an include path that has them.
		static const std::string &lambertFragmentSource();

		/// The process-wide shaders of the default vertex source with the constant, or the facing-ratio,
		/// fragment source. Made at the first call on the calling thread, which needs a current
		/// context; a first call that throws is tried again by the next.
		static const Shader *constant();
		static const Shader *facingRatio();

		class Setup;
		typedef boost::intrusive_ptr<Setup> SetupPtr;
		typedef boost::intrusive_ptr<const Setup> ConstSetupPtr;

		/// Values to apply to one shader for drawing: uniform values from framework data, textures for
		/// 2-D samplers and vertex attributes in GL buffers. A set-up only grows; values are applied in
		/// the order they were added. Names the shader has no record of are ignored silently; every
		/// other refusal is a Warning and leaves the set-up unchanged.
		class Setup : public Vorcel::RefCounted
		{

			public :

				typedef boost::intrusive_ptr<Setup> Ptr;
				typedef boost::intrusive_ptr<const Setup> ConstPtr;

				explicit Setup( Shader::ConstPtr shader );
				~Setup() override;
				Setup( const Setup & ) = delete;
				Setup &operator=( const Setup & ) = delete;

				/// Primitives make theirs by the thousand, at their first draws: from a pool, where
				/// those made one after another lie together, rather than spread over the heap among
				/// what their buffers cost the driver.
				static void *operator new( std::size_t size );
				static void operator delete( void *p ) noexcept;

				const Shader *shader() const
				{
					return m_shader;
				}

				/// A texture for a 2-D sampler uniform, bound on the unit the shader gave it. A null
				/// texture binds texture 0 there.
				void addUniformParameter( const std::string &name, ConstTexturePtr value );
				/// A bool, int, ivec2, ivec3, float, vec2 to vec4, mat3 or mat4 uniform from numeric data
				/// (bool data for the integer kinds too). The data must hold at least as many numbers as
				/// the uniform (every element of an array), and matrices exactly as many.
				void addUniformParameter( const std::string &name, Vorcel::ConstDataPtr value );
				/// A vertex attribute of type float, int or their vectors from numeric data, held in a
				/// buffer of the default conversion cache. Integer attributes given integer data reach the
				/// shader as integers; given floating-point data they are refused. A divisor other than 0
				/// makes the attribute advance once per that many instances.
				void addVertexAttribute( const std::string &name, Vorcel::ConstDataPtr value, GLuint divisor = 0 );

				/// True once a float value for the uniform "Cs" was added.
				bool hasCsValue() const
				{
					return m_hasCsValue;
				}

				/// Makes the set-up's program current and applies every value for the length of a scope,
				/// then puts back what each value replaced (in the order they were applied, not reversed)
				/// and the previous program. While a selector renders IDs the shader is also handed to it.
				/// A constructor that throws part-way undoes what it had applied first.
				class ScopedBinding : boost::noncopyable
				{

					public :

						explicit ScopedBinding( const Setup &setup );
						/// For a binding made directly inside `enclosing`, with nothing between the two
						/// having changed the program: the program to give back is the enclosing
						/// binding's, which GL then need not be asked for.
						ScopedBinding( const Setup &setup, const ScopedBinding &enclosing );
						~ScopedBinding();

					private :

						// The GL form of binding, once the program to give back is known, and the form
						// that records in a scene's deferred state.
						void bindInGL();
						void bindDeferred();

						GLint m_previousProgram;
						const Setup &m_setup;
						// The picking pass handed the shader (0 for none), so that only a binding that
						// pushed pops, and only from that pass: a later selector may live at the same address.
						unsigned long m_idShaderPass;
						// The scene drawing that this binding recorded its changes in, or null when it
						// made them in GL.
						Detail::DeferredGLState *m_deferred;
						// An immediate world's, when this binding's program is the world's: its
						// uniforms went through them.
						Detail::WorldUniforms *m_worldUniforms;

				};

			private :

				struct MemberData;
				/// One value as its binding outside a scene applies it, in the order of the values.
				struct Direct;
				static constexpr size_t directSize = 48;
				static constexpr unsigned inlineDirect = 4;

				/// Keeps what a draw reads of the member data here, in one block with the set-up.
				void updateDirect();

				boost::intrusive_ptr<MemberData> m_memberData;
				// What every draw reads first: the shader, whether "Cs" is given, and the values in
				// one contiguous block, rather than each behind pointers of its own.
				const Shader *m_shader;
				// The shader's, which never changes: read beside the records rather than behind
				// the shader's own pointers.
				GLuint m_program;
				unsigned m_numDirect;
				Direct *m_direct;
				bool m_hasCsValue;
				// The records of a set-up of few values.
				alignas( 8 ) unsigned char m_inlineDirect[inlineDirect * directSize];

		};

	private :

		class Implementation;
		boost::intrusive_ptr<Implementation> m_implementation;

};

VORCEL_DECLAREPTR( Shader )

} // namespace VorcelGL

#endif // VORCELGL_SHADER_H
