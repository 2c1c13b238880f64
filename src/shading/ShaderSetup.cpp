#include "SelectorPass.h"
#include "../resources/DriverWorkarounds.h"

#include "DeferredGLState.h"
#include "Pooled.h"
#include "WorldUniforms.h"

#include "VorcelGL/Shader.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/NumericTraits.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/UniformFunctions.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypeTraits.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <cstdint>
#include <cstring>
#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>

using namespace VorcelGL;

//////////////////////////////////////////////////////////////////////////
// Values
//////////////////////////////////////////////////////////////////////////

namespace
{

/// Points an attribute at the bound array buffer and enables it, at its divisor.
void enableVertexArray( GLuint location, GLint size, GLenum type, GLuint divisor, bool integer )
{
	glEnableVertexAttribArrayARB( location );
	// An integer attribute fed through glVertexAttribPointer holds undefined values: only the I
	// form hands integers to the shader unconverted.
	if( integer )
	{
		glVertexAttribIPointer( location, size, type, 0, nullptr );
	}
	else
	{
		glVertexAttribPointerARB( location, size, type, GL_FALSE, 0, nullptr );
	}
	glVertexAttribDivisorARB( location, divisor );
}

/// Gives back what `enableVertexArray()` changed: the array disabled at a divisor of 0. A divisor
/// of 0 it set is still what GL holds, since every binding of the location made meanwhile gave
/// back 0 too.
void disableVertexArray( GLuint location, GLuint divisor )
{
	if( divisor )
	{
		glVertexAttribDivisorARB( location, 0 );
	}
	glDisableVertexAttribArrayARB( location );
}


/// A value as a number of the uniform's type. A floating value beyond an integer type's range
/// gives the nearer end of the range and NaN gives 0, where a plain conversion is undefined.
template<typename Number, typename Value>
Number uniformNumber( Value value )
{
	if constexpr( std::is_integral_v<Number> && std::is_floating_point_v<Value> )
	{
		if( std::isnan( value ) )
		{
			return 0;
		}
		// The ends as the floating type holds them: the upper one may round up past the range,
		// which is why a value at it is taken as the end rather than converted.
		if( value <= static_cast<Value>( std::numeric_limits<Number>::lowest() ) )
		{
			return std::numeric_limits<Number>::lowest();
		}
		if( value >= static_cast<Value>( std::numeric_limits<Number>::max() ) )
		{
			return std::numeric_limits<Number>::max();
		}
	}
	return static_cast<Number>( value );
}

/// Flattens numeric data into numbers of the container's type: every component of every element,
/// in storage order.
template<typename Container>
struct UniformDataConverter
{
	typedef void ReturnType;

	explicit UniformDataConverter( Container &result )
		:	result( result )
	{
	}

	template<typename T>
	ReturnType operator()( typename T::Ptr data )
	{
		typedef typename Container::value_type Number;
		typedef typename T::BaseType Base;
		// Half converts to int only by way of float.
		typedef std::conditional_t<std::is_same_v<Base, Imath::half>, float, Base> Widened;

		const Base *numbers = data->baseReadable();
		const size_t size = data->baseSize();
		result.reserve( result.size() + size );
		for( size_t i = 0; i < size; ++i )
		{
			result.push_back( uniformNumber<Number>( static_cast<Widened>( numbers[i] ) ) );
		}
	}

	Container &result;
};

// If the data is of a type the converter is never called for, `result` stays as it was. Callers
// pass an empty vector and treat one that is still empty as unsuitable data.
template<typename Container>
void convertUniformData( const Vorcel::Data *data, Container &result )
{
	UniformDataConverter<Container> converter( result );
	Vorcel::DespatchTypedDataIgnoreError handler;
	// The const_cast is only there to satisfy the despatcher's signature; the converter reads
	// through baseReadable() and changes nothing.
	Vorcel::despatchTypedData<UniformDataConverter<Container>, Vorcel::TypeTraits::IsNumericBasedTypedData>(
		const_cast<Vorcel::Data *>( data ), converter, handler
	);
}

// The read-back and the setter table of each number type, so that float and integer values are
// one template.
template<typename T>
struct UniformAccess;

template<>
struct UniformAccess<GLfloat>
{
	static void get( GLuint program, GLint location, GLfloat *values )
	{
		glGetUniformfv( program, location, values );
	}

	// The table is indexed by the number of components, so 3 selects the function for a vec3.
	static UniformFloatFunction setter( unsigned dimensions )
	{
		return uniformFloatFunctions().at( dimensions );
	}

	static const Detail::DeferredGLState::UniformKind kind = Detail::DeferredGLState::UniformKind::Float;
};

template<>
struct UniformAccess<GLint>
{
	static void get( GLuint program, GLint location, GLint *values )
	{
		glGetUniformiv( program, location, values );
	}

	static UniformIntFunction setter( unsigned dimensions )
	{
		return uniformIntFunctions().at( dimensions );
	}

	static const Detail::DeferredGLState::UniformKind kind = Detail::DeferredGLState::UniformKind::Integer;
};

} // namespace

struct Shader::Setup::MemberData : public Vorcel::RefCounted
{

	MemberData( Shader::ConstPtr shader )
		:	shader( shader ), hasCsValue( false )
	{
	}

	/// Saves in `bind` what it replaces and puts it back in `unbind`.
	struct Value : public Vorcel::RefCounted
	{
		virtual void bind() = 0;
		virtual void unbind() = 0;

		// Inside a scene: recorded in its deferred state where the kind can be, else made in GL at
		// once, with the set-up's program current there as the value expects.
		virtual void bindDeferred( Detail::DeferredGLState &deferred )
		{
			deferred.issueProgram();
			bind();
		}

		virtual void unbindDeferred( Detail::DeferredGLState &deferred )
		{
			deferred.issueProgram();
			unbind();
		}
	};

	typedef boost::intrusive_ptr<Value> ValuePtr;

	/// A uniform's value, which a scene records in its deferred state when it is one element.
	/// Arrays go to GL at once: their restore puts back elements that GL never read back.
	/// `Derived` names the uniform's slot in the deferred state.
	template<typename Derived, typename Number>
	struct DeferrableUniformValue : public Value
	{

		DeferrableUniformValue( GLuint program, GLint location, GLsizei count, const std::vector<Number> &value )
			:	program( program ), location( location ), count( count ), value( value ), previousValue( value.size(), 0 )
		{
		}

		void bindDeferred( Detail::DeferredGLState &deferred ) override
		{
			if( count != 1 )
			{
				Value::bindDeferred( deferred );
				return;
			}
			const unsigned s = static_cast<Derived *>( this )->slot( deferred );
			std::memcpy( previousValue.data(), deferred.wanted( s ), deferred.numbers( s ) * sizeof( Number ) );
			deferred.want( s, value.data() );
		}

		void unbindDeferred( Detail::DeferredGLState &deferred ) override
		{
			if( count != 1 )
			{
				Value::unbindDeferred( deferred );
				return;
			}
			deferred.want( static_cast<Derived *>( this )->slot( deferred ), previousValue.data() );
		}

		GLuint program;
		GLint location;
		GLsizei count;
		std::vector<Number> value;
		std::vector<Number> previousValue;
		Detail::DeferredGLState::SlotCache slotCache;

	};

	template<typename T>
	struct UniformVectorValue : public DeferrableUniformValue<UniformVectorValue<T>, T>
	{

		typedef DeferrableUniformValue<UniformVectorValue<T>, T> Base;
		using Base::program;
		using Base::location;
		using Base::count;
		using Base::value;
		using Base::previousValue;

		UniformVectorValue( GLuint program, GLint location, unsigned char dimensions, GLsizei count, const std::vector<T> &value )
			:	Base( program, location, count, value ), dimensions( dimensions )
		{
		}

		// GL reads back one element; the value holds at least `dimensions` x `count` numbers (the
		// add operation refuses less), so neither call runs past either vector.
		void bind() override
		{
			// The read-back has to come before the write, or it would fetch the new value instead
			// of the one being replaced.
			UniformAccess<T>::get( program, location, previousValue.data() );
			UniformAccess<T>::setter( dimensions )( location, count, value.data() );
		}

		void unbind() override
		{
			UniformAccess<T>::setter( dimensions )( location, count, previousValue.data() );
		}

		unsigned slot( Detail::DeferredGLState &deferred )
		{
			return deferred.uniformSlot( program, location, UniformAccess<T>::kind, dimensions, 0, Base::slotCache );
		}

		unsigned char dimensions;

	};

	typedef UniformVectorValue<GLfloat> UniformFloatValue;
	typedef UniformVectorValue<GLint> UniformIntegerValue;

	struct UniformMatrixValue : public DeferrableUniformValue<UniformMatrixValue, GLfloat>
	{

		UniformMatrixValue( GLuint program, GLint location, unsigned char columns, unsigned char rows, GLsizei count, const std::vector<GLfloat> &value )
			:	DeferrableUniformValue( program, location, count, value ), dimensions{ columns, rows }
		{
		}

		void bind() override
		{
			glGetUniformfv( program, location, previousValue.data() );
			// GL_FALSE means no transposing: the numbers are taken column by column, so the first
			// three of a mat3 fill its first column.
			setter()( location, count, GL_FALSE, value.data() );
		}

		void unbind() override
		{
			setter()( location, count, GL_FALSE, previousValue.data() );
		}

		unsigned slot( Detail::DeferredGLState &deferred )
		{
			return deferred.uniformSlot( program, location, Detail::DeferredGLState::UniformKind::Matrix, dimensions[0], dimensions[1], slotCache );
		}

		UniformMatrixFunction setter() const
		{
			return uniformMatrixFunctions().at( dimensions[0] ).at( dimensions[1] );
		}

		unsigned char dimensions[2];

	};

	struct TextureValue : public Value
	{

		TextureValue( GLint uniformLocation, GLuint textureUnit, ConstTexturePtr texture )
			:	uniformLocation( uniformLocation ), textureUnit( textureUnit ), texture( texture ), previousTexture( 0 )
		{
		}

		// The active unit is left at this value's unit, both ways.
		void bind() override
		{
			// The unit must be selected first, since both the query and the texture binding below
			// act on the active unit.
			glActiveTexture( GL_TEXTURE0 + textureUnit );
			glGetIntegerv( GL_TEXTURE_BINDING_2D, &previousTexture );
			if( texture )
			{
				texture->bind();
			}
			else
			{
				// A null texture is a valid value: it empties the unit, so a texture left there by
				// earlier drawing is not sampled.
				glBindTexture( GL_TEXTURE_2D, 0 );
			}
			// The sampler takes the plain unit number, not the enum: unit 2 is selected as
			// GL_TEXTURE0 + 2 above but passed as 2 here.
			glUniform1i( uniformLocation, textureUnit );
		}

		void unbind() override
		{
			glActiveTexture( GL_TEXTURE0 + textureUnit );
			glBindTexture( GL_TEXTURE_2D, previousTexture );
		}

		GLint uniformLocation;
		GLuint textureUnit;
		ConstTexturePtr texture;
		GLint previousTexture;

	};

	struct VertexValue : public Value
	{

		VertexValue( GLuint attributeLocation, GLenum type, GLint size, ConstBufferPtr buffer, GLuint divisor, bool integer )
			:	attributeLocation( attributeLocation ), type( type ), size( size ), buffer( buffer ), divisor( divisor ), integer( integer ), bufferName( 0 )
		{
			// The buffer keeps its name to itself; a scene's deferred state binds it by name.
			Buffer::ScopedBinding binding( *buffer, GL_ARRAY_BUFFER );
			GLint name = 0;
			glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &name );
			bufferName = GLuint( name );
		}

		void bind() override
		{
			Buffer::ScopedBinding binding( *buffer, GL_ARRAY_BUFFER );
			enableVertexArray( attributeLocation, size, type, divisor, integer );
		}

		void unbind() override
		{
			disableVertexArray( attributeLocation, divisor );
		}

		void bindDeferred( Detail::DeferredGLState &deferred ) override
		{
			if( attributeLocation >= Detail::DeferredGLState::maxArrays )
			{
				bind();
				return;
			}
			deferred.enableArray( attributeLocation, { bufferName, type, size, integer }, divisor );
		}

		void unbindDeferred( Detail::DeferredGLState &deferred ) override
		{
			if( attributeLocation >= Detail::DeferredGLState::maxArrays )
			{
				unbind();
				return;
			}
			deferred.disableArray( attributeLocation );
		}

		GLuint attributeLocation;
		GLenum type;
		GLint size;
		ConstBufferPtr buffer;
		GLuint divisor;
		bool integer;
		GLuint bufferName;

	};

	Shader::ConstPtr shader;
	std::vector<ValuePtr> values;
	bool hasCsValue;
	// The same values, one record each, as a binding outside a scene applies them.
	std::vector<Direct> direct;

	void add( const ValuePtr &value, const Direct &record );

};

/// A vertex value, or a uniform value of one element, with everything its binding reads held in
/// the record itself, the numbers included: a set-up's records lie in one block, most often in the
/// set-up's own. Any other value is bound through its object.
struct Shader::Setup::Direct
{

	enum Kind : unsigned char
	{
		Vertex,
		FloatUniform,
		IntegerUniform,
		Other
	};

	static Direct ofVertex( const MemberData::VertexValue &v )
	{
		Direct d( Vertex, v.attributeLocation );
		d.integer = v.integer;
		d.vertex.type = v.type;
		d.vertex.size = v.size;
		d.vertex.divisor = v.divisor;
		d.vertex.buffer = v.bufferName;
		return d;
	}

	template<typename T>
	static Direct ofUniform( const MemberData::UniformVectorValue<T> &v, MemberData::Value *value )
	{
		// An array's restore gives back elements that GL never read back, which its object keeps.
		if( v.count != 1 || v.dimensions > 4 )
		{
			return ofOther( value );
		}
		Direct d( std::is_same_v<T, GLfloat> ? FloatUniform : IntegerUniform, GLuint( v.location ) );
		d.dimensions = v.dimensions;
		// The add operations refuse fewer numbers than the element has; GL reads no more.
		std::memcpy( d.uniform.value, v.value.data(), v.dimensions * sizeof( T ) );
		if constexpr( std::is_same_v<T, GLfloat> )
		{
			d.call.f = UniformAccess<T>::setter( v.dimensions );
		}
		else
		{
			d.call.i = UniformAccess<T>::setter( v.dimensions );
		}
		return d;
	}

	static Direct ofOther( MemberData::Value *value )
	{
		Direct d( Other, 0 );
		d.call.object = value;
		return d;
	}

	Direct( Kind kind, GLuint location )
		:	kind( kind ), dimensions( 0 ), integer( false ), location( location )
	{
		call.object = nullptr;
		std::memset( &uniform, 0, sizeof( uniform ) );
	}

	template<typename T>
	static T *numbers( unsigned char *bytes )
	{
		return reinterpret_cast<T *>( bytes );
	}

	Detail::WorldUniforms::Setter setter() const
	{
		Detail::WorldUniforms::Setter s;
		s.integer = kind == IntegerUniform;
		if( s.integer )
		{
			s.i = call.i;
		}
		else
		{
			s.f = call.f;
		}
		return s;
	}

	/// The uniforms are the program's, which is current. With an immediate world's uniforms, of the
	/// world's program, a uniform goes through them.
	void bind( GLuint program, Detail::WorldUniforms *world )
	{
		if( world && ( kind == FloatUniform || kind == IntegerUniform ) )
		{
			world->bind( GLint( location ), setter(), dimensions, uniform.value, uniform.previous );
			return;
		}
		switch( kind )
		{
			case Vertex :
				enableVertexArray( location, vertex.size, vertex.type, vertex.divisor, integer );
				break;
			case FloatUniform :
				glGetUniformfv( program, GLint( location ), numbers<GLfloat>( uniform.previous ) );
				call.f( GLint( location ), 1, numbers<GLfloat>( uniform.value ) );
				break;
			case IntegerUniform :
				glGetUniformiv( program, GLint( location ), numbers<GLint>( uniform.previous ) );
				call.i( GLint( location ), 1, numbers<GLint>( uniform.value ) );
				break;
			case Other :
				call.object->bind();
				break;
		}
	}

	void unbind( Detail::WorldUniforms *world )
	{
		if( world && ( kind == FloatUniform || kind == IntegerUniform ) )
		{
			world->unbind( GLint( location ), setter(), dimensions, uniform.previous );
			return;
		}
		switch( kind )
		{
			case Vertex :
				disableVertexArray( location, vertex.divisor );
				break;
			case FloatUniform :
				call.f( GLint( location ), 1, numbers<GLfloat>( uniform.previous ) );
				break;
			case IntegerUniform :
				call.i( GLint( location ), 1, numbers<GLint>( uniform.previous ) );
				break;
			case Other :
				call.object->unbind();
				break;
		}
	}

	Kind kind;
	unsigned char dimensions;
	bool integer;
	// The attribute's or the uniform's.
	GLuint location;
	union
	{
		UniformFloatFunction f;
		UniformIntFunction i;
		MemberData::Value *object;
	} call;
	union
	{
		struct
		{
			GLenum type;
			GLint size;
			GLuint divisor;
			// The name of the value's buffer.
			GLuint buffer;
		} vertex;
		struct
		{
			// Four numbers of either kind, as GL reads one element back.
			alignas( 4 ) unsigned char value[16];
			alignas( 4 ) unsigned char previous[16];
		} uniform;
	};

};

void Shader::Setup::MemberData::add( const ValuePtr &value, const Direct &record )
{
	// Both or neither.
	direct.reserve( direct.size() + 1 );
	values.push_back( value );
	direct.push_back( record );
}

//////////////////////////////////////////////////////////////////////////
// Tables of GL types
//////////////////////////////////////////////////////////////////////////

namespace
{

const char *g_uniformContext = "Shader::Setup::addUniformParameter";
const char *g_attributeContext = "Shader::Setup::addVertexAttribute";

enum class UniformKind
{
	Integer,
	Float,
	Matrix
};

struct UniformType
{
	GLenum type;
	UniformKind kind;
	// Components per element, or columns of a matrix.
	unsigned char dimensions;
	// Used for matrices only; the other kinds leave it at 0.
	unsigned char rows;
};

// The types addUniformParameter() accepts for plain data. An entry needs a matching function in
// the setter tables, as the dimensions here are used to index them. Booleans count as integers
// because GL lets them be set through the integer functions.
const UniformType g_uniformTypes[] = {
	{ GL_INT, UniformKind::Integer, 1, 0 },
	{ GL_BOOL, UniformKind::Integer, 1, 0 },
	{ GL_INT_VEC2, UniformKind::Integer, 2, 0 },
	{ GL_INT_VEC3, UniformKind::Integer, 3, 0 },
	{ GL_FLOAT, UniformKind::Float, 1, 0 },
	{ GL_FLOAT_VEC2, UniformKind::Float, 2, 0 },
	{ GL_FLOAT_VEC3, UniformKind::Float, 3, 0 },
	{ GL_FLOAT_VEC4, UniformKind::Float, 4, 0 },
	{ GL_FLOAT_MAT3, UniformKind::Matrix, 3, 3 },
	{ GL_FLOAT_MAT4, UniformKind::Matrix, 4, 4 },
};

const UniformType *uniformType( GLenum type )
{
	for( const auto &t : g_uniformTypes )
	{
		if( t.type == type )
		{
			return &t;
		}
	}
	return nullptr;
}

struct AttributeType
{
	GLenum type;
	GLint components;
	bool integer;
};

// The components are those of the shader's declaration, and the flag chooses between the two
// pointer calls in VertexValue::bind(). Matrix attributes have no entry, so they are refused with
// a warning.
const AttributeType g_attributeTypes[] = {
	{ GL_FLOAT, 1, false },
	{ GL_FLOAT_VEC2, 2, false },
	{ GL_FLOAT_VEC3, 3, false },
	{ GL_FLOAT_VEC4, 4, false },
	{ GL_INT, 1, true },
	{ GL_INT_VEC2, 2, true },
	{ GL_INT_VEC3, 3, true },
};

const AttributeType *attributeType( GLenum type )
{
	for( const auto &t : g_attributeTypes )
	{
		if( t.type == type )
		{
			return &t;
		}
	}
	return nullptr;
}

bool isIntegerElementType( GLenum type )
{
	switch( type )
	{
		case GL_BYTE :
		case GL_UNSIGNED_BYTE :
		case GL_SHORT :
		case GL_UNSIGNED_SHORT :
		case GL_INT :
		case GL_UNSIGNED_INT :
			return true;
		default :
			return false;
	}
}

void warnUnsuitable( const char *context, const char *format, const std::string &name, const Vorcel::Data *data )
{
	Vorcel::msg( Vorcel::Msg::Warning, context, boost::format( format ) % name % data->typeName() );
}

void warnUnsupported( const char *context, const char *format, const std::string &name, GLenum type )
{
	Vorcel::msg( Vorcel::Msg::Warning, context, boost::format( format ) % name % int( type ) );
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Setup
//////////////////////////////////////////////////////////////////////////

Shader::Setup::Setup( Shader::ConstPtr shader )
	:	m_memberData( new MemberData( shader ) ), m_shader( shader.get() ), m_program( shader->program() ), m_numDirect( 0 ), m_direct( nullptr ), m_hasCsValue( false )
{
}

Shader::Setup::~Setup()
{
}

void *Shader::Setup::operator new( std::size_t size )
{
	return Detail::pooledAllocate( size );
}

void Shader::Setup::operator delete( void *p ) noexcept
{
	Detail::pooledRelease( p );
}

void Shader::Setup::updateDirect()
{
	static_assert( sizeof( Direct ) == directSize, "the set-up holds its first records in place" );
	static_assert( std::is_trivially_copyable_v<Direct>, "records are copied as bytes" );
	std::vector<Direct> &direct = m_memberData->direct;
	m_numDirect = unsigned( direct.size() );
	if( m_numDirect <= inlineDirect )
	{
		std::memcpy( m_inlineDirect, direct.data(), m_numDirect * sizeof( Direct ) );
		m_direct = reinterpret_cast<Direct *>( m_inlineDirect );
	}
	else
	{
		m_direct = direct.data();
	}
	m_hasCsValue = m_memberData->hasCsValue;
}

void Shader::Setup::addUniformParameter( const std::string &name, ConstTexturePtr value )
{
	const Parameter *parameter = m_memberData->shader->uniformParameter( name );
	// A 3-D sampler has a unit but no texture kind to fill it.
	if( !parameter || parameter->type != GL_SAMPLER_2D )
	{
		return;
	}
	MemberData::ValuePtr v = new MemberData::TextureValue( parameter->location, parameter->textureUnit, value );
	m_memberData->add( v, Direct::ofOther( v.get() ) );
	updateDirect();
}

void Shader::Setup::addUniformParameter( const std::string &name, Vorcel::ConstDataPtr value )
{
	const Parameter *parameter = m_memberData->shader->uniformParameter( name );
	if( !parameter )
	{
		return;
	}

	const UniformType *type = uniformType( parameter->type );
	if( !type )
	{
		warnUnsupported( g_uniformContext, "Uniform parameter \"%s\" has unsupported OpenGL type %d\"", name, parameter->type );
		return;
	}

	const GLuint program = m_memberData->shader->program();
	const GLsizei count = parameter->size;

	if( type->kind == UniformKind::Integer )
	{
		std::vector<GLint> numbers;
		if( const Vorcel::BoolData *boolData = Vorcel::runTimeCast<const Vorcel::BoolData>( value.get() ) )
		{
			numbers.push_back( boolData->readable() ? 1 : 0 );
		}
		else
		{
			convertUniformData( value.get(), numbers );
		}

		// Binding writes an element per array entry from the numbers: fewer would be read past
		// their end.
		if( numbers.empty() || numbers.size() < size_t( type->dimensions ) * count )
		{
			warnUnsuitable( g_uniformContext, "Uniform parameter \"%s\" has unsuitable data type %s\"", name, value.get() );
			return;
		}
		boost::intrusive_ptr<MemberData::UniformIntegerValue> v = new MemberData::UniformIntegerValue( program, parameter->location, type->dimensions, count, numbers );
		m_memberData->add( v, Direct::ofUniform( *v, v.get() ) );
		updateDirect();
		return;
	}

	std::vector<GLfloat> numbers;
	convertUniformData( value.get(), numbers );
	if( numbers.empty() )
	{
		warnUnsuitable( g_uniformContext, "Uniform parameter \"%s\" has unsuitable data type %s\"", name, value.get() );
		return;
	}

	if( type->kind == UniformKind::Matrix )
	{
		const size_t required = size_t( type->dimensions ) * type->rows * count;
		if( numbers.size() != required )
		{
			Vorcel::msg(
				Vorcel::Msg::Warning, g_uniformContext,
				boost::format( "Matrix parameter \"%s\" requires %d values but value of type %s\" provided %d" ) % name % required % value->typeName() % numbers.size()
			);
			return;
		}
		MemberData::ValuePtr v = new MemberData::UniformMatrixValue( program, parameter->location, type->dimensions, type->rows, count, numbers );
		m_memberData->add( v, Direct::ofOther( v.get() ) );
		updateDirect();
		return;
	}

	if( numbers.size() < size_t( type->dimensions ) * count )
	{
		warnUnsuitable( g_uniformContext, "Uniform parameter \"%s\" has unsuitable data type %s\"", name, value.get() );
		return;
	}
	boost::intrusive_ptr<MemberData::UniformFloatValue> v = new MemberData::UniformFloatValue( program, parameter->location, type->dimensions, count, numbers );
	m_memberData->add( v, Direct::ofUniform( *v, v.get() ) );
	if( name == "Cs" )
	{
		m_memberData->hasCsValue = true;
	}
	updateDirect();
}

void Shader::Setup::addVertexAttribute( const std::string &name, Vorcel::ConstDataPtr value, GLuint divisor )
{
	const Parameter *parameter = m_memberData->shader->vertexAttribute( name );
	if( !parameter )
	{
		return;
	}

	const GLenum elementType = glType( value.get() );
	if( !elementType )
	{
		warnUnsuitable( g_attributeContext, "Vertex attribute \"%s\" has unsuitable data type %s\"", name, value.get() );
		return;
	}

	const AttributeType *type = attributeType( parameter->type );
	if( !type )
	{
		warnUnsupported( g_attributeContext, "Vertex attribute \"%s\" has unsupported OpenGL type %d\"", name, parameter->type );
		return;
	}

	// glVertexAttribIPointer takes integer element types only, and floating-point numbers
	// given to an integer attribute any other way reach the shader undefined.
	if( type->integer && !isIntegerElementType( elementType ) )
	{
		warnUnsuitable( g_attributeContext, "Vertex attribute \"%s\" has unsuitable data type %s\"", name, value.get() );
		return;
	}

	ConstBufferPtr buffer = Vorcel::runTimeCast<Buffer>( CachedConverter::defaultCachedConverter()->convert( value.get() ) );
	if( !buffer )
	{
		warnUnsuitable( g_attributeContext, "Vertex attribute \"%s\" has unsuitable data type %s\"", name, value.get() );
		return;
	}
	// Mesa (22.3) crashes drawing in GL_SELECT mode from an enabled array whose buffer has no
	// storage; an array of no values has nothing to give a draw anyway.
	if( !buffer->size() )
	{
		Detail::workaround( Detail::Workaround::SelectionCrashesOnArraysWithoutStorage );
		Vorcel::msg( Vorcel::Msg::Warning, g_attributeContext, boost::format( "Vertex attribute \"%s\" has no values" ) % name );
		return;
	}

	boost::intrusive_ptr<MemberData::VertexValue> v = new MemberData::VertexValue( parameter->location, elementType, type->components, buffer, divisor, type->integer );
	m_memberData->add( v, Direct::ofVertex( *v ) );
	updateDirect();
}

//////////////////////////////////////////////////////////////////////////
// ScopedBinding
//////////////////////////////////////////////////////////////////////////

Shader::Setup::ScopedBinding::ScopedBinding( const Setup &setup )
	:	m_previousProgram( 0 ), m_setup( setup ), m_idShaderPass( 0 ), m_deferred( Detail::DeferredGLState::active() ), m_worldUniforms( nullptr )
{
	if( m_deferred )
	{
		bindDeferred();
		return;
	}
	glGetIntegerv( GL_CURRENT_PROGRAM, &m_previousProgram );
	bindInGL();
}

Shader::Setup::ScopedBinding::ScopedBinding( const Setup &setup, const ScopedBinding &enclosing )
	:	m_previousProgram( 0 ), m_setup( setup ), m_idShaderPass( 0 ), m_deferred( Detail::DeferredGLState::active() ), m_worldUniforms( nullptr )
{
	if( m_deferred )
	{
		bindDeferred();
		return;
	}
	// A binding that handed its shader to a selector, or recorded in a scene, is not trusted to
	// know what GL holds.
	if( enclosing.m_deferred || enclosing.m_idShaderPass )
	{
		glGetIntegerv( GL_CURRENT_PROGRAM, &m_previousProgram );
	}
	else
	{
		m_previousProgram = GLint( enclosing.m_setup.m_program );
	}
	bindInGL();
}

void Shader::Setup::ScopedBinding::bindDeferred()
{
	const MemberData &data = *m_setup.m_memberData;
	// No selector is current while a scene defers: there is no ID shader to hand over.
	m_previousProgram = GLint( m_deferred->program() );
	m_deferred->useProgram( data.shader->program() );
	size_t bound = 0;
	try
	{
		for( ; bound < data.values.size(); ++bound )
		{
			data.values[bound]->bindDeferred( *m_deferred );
		}
	}
	catch( ... )
	{
		for( size_t i = 0; i < bound; ++i )
		{
			data.values[i]->unbindDeferred( *m_deferred );
		}
		m_deferred->useProgram( GLuint( m_previousProgram ) );
		throw;
	}
}

void Shader::Setup::ScopedBinding::bindInGL()
{
	// A switch of program costs the driver a revalidation at the next draw, and one to switch back.
	const GLuint program = m_setup.m_program;
	if( GLuint( m_previousProgram ) != program )
	{
		glUseProgram( program );
	}
	Detail::WorldUniforms *world = Detail::WorldUniforms::offered();
	m_worldUniforms = world && world->program() == program ? world : nullptr;

	Direct *const direct = m_setup.m_direct;
	const unsigned numDirect = m_setup.m_numDirect;
	// The array-buffer binding is asked for once and given back once, after the last value: the
	// other kinds of value neither read nor change it.
	GLint previousArrayBuffer = 0;
	GLuint arrayBuffer = 0;
	bool arrayBufferKnown = false;
	const auto giveBackArrayBuffer = [&] {
		if( arrayBufferKnown && arrayBuffer != GLuint( previousArrayBuffer ) )
		{
			glBindBuffer( GL_ARRAY_BUFFER, GLuint( previousArrayBuffer ) );
		}
	};

	unsigned bound = 0;
	try
	{
		for( ; bound < numDirect; ++bound )
		{
			Direct &d = direct[bound];
			if( d.kind == Direct::Vertex )
			{
				if( !arrayBufferKnown )
				{
					glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &previousArrayBuffer );
					arrayBuffer = GLuint( previousArrayBuffer );
					arrayBufferKnown = true;
				}
				if( arrayBuffer != d.vertex.buffer )
				{
					glBindBuffer( GL_ARRAY_BUFFER, d.vertex.buffer );
					arrayBuffer = d.vertex.buffer;
				}
			}
			d.bind( program, m_worldUniforms );
		}
		giveBackArrayBuffer();

		Selector *selector = Selector::currentSelector();
		if( selector && selector->mode() == Selector::IDRender )
		{
			selector->pushIDShader( m_setup.m_shader );
			m_idShaderPass = Detail::currentSelectorPass();
		}
	}
	catch( ... )
	{
		// No destructor runs for a constructor that throws: take back what was applied, in the
		// order the destructor would.
		if( bound < numDirect )
		{
			giveBackArrayBuffer();
		}
		for( unsigned i = 0; i < bound; ++i )
		{
			direct[i].unbind( m_worldUniforms );
		}
		glUseProgram( m_previousProgram );
		throw;
	}
}

Shader::Setup::ScopedBinding::~ScopedBinding()
{
	if( m_deferred )
	{
		const MemberData &data = *m_setup.m_memberData;
		for( const auto &value : data.values )
		{
			value->unbindDeferred( *m_deferred );
		}
		m_deferred->useProgram( GLuint( m_previousProgram ) );
		return;
	}

	// The same order as binding, not reversed: a uniform given two values ends with the first.
	Direct *const direct = m_setup.m_direct;
	for( unsigned i = 0, n = m_setup.m_numDirect; i < n; ++i )
	{
		direct[i].unbind( m_worldUniforms );
	}
	// Handing the shader to a selector may have made its program current again.
	if( GLuint( m_previousProgram ) != m_setup.m_program || m_idShaderPass )
	{
		glUseProgram( m_previousProgram );
	}

	// Only the pass this binding pushed to, and only while it is still the active one.
	if( m_idShaderPass && Detail::currentSelectorPass() == m_idShaderPass )
	{
		try
		{
			Selector::currentSelector()->popIDShader();
		}
		catch( const std::exception &e )
		{
			Vorcel::msg( Vorcel::Msg::Error, "Shader::Setup::ScopedBinding", e.what() );
		}
	}
}
