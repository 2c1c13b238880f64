#ifndef VORCELGL_TOGLBUFFERCONVERTER_H
#define VORCELGL_TOGLBUFFERCONVERTER_H

#include "VorcelGL/Buffer.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/Data.h"

namespace VorcelGL
{

/// Makes a buffer holding the raw bytes of numeric data, a single value or an array. Registered for
/// every data type, so it takes all typed data that has no converter of its own. Makes GL calls:
/// GL thread only.
class VORCELGL_API ToGLBufferConverter : public ToGLConverter
{

	public :

		typedef Vorcel::Data InputType;
		typedef Buffer ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLBufferConverter, ToGLBufferConverterTypeId, "VorcelGL::ToGLBufferConverter", ToGLConverter )

		explicit ToGLBufferConverter( Vorcel::ConstDataPtr toConvert );
		~ToGLBufferConverter() override;

	protected :

		/// Throws Vorcel::InvalidArgumentException "Expected numeric data" for data that is not made
		/// of numbers, before any GL call.
		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<ToGLBufferConverter> g_description;

};

VORCEL_DECLAREPTR( ToGLBufferConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLBUFFERCONVERTER_H
