#ifndef VORCELGL_DISPLAY_H
#define VORCELGL_DISPLAY_H

#include "VorcelGL/FrameBuffer.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/RefCounted.h"

#include <string>

namespace VorcelGL
{

/// One image the immediate mode writes at world end: which buffer of the off-screen frame buffer
/// ("rgba", "rgb" or "z"), in which format (a file extension) and to which file. Internal to the
/// renderer.
class Display : public Vorcel::RefCounted
{

	public :

		/// The parameters are deep-copied and kept, though nothing reads them.
		Display( const std::string &name, const std::string &type, const std::string &data, const Vorcel::CompoundDataMap &parameters );
		~Display() override;

		const std::string &name() const;
		const std::string &type() const;
		const std::string &data() const;
		const Vorcel::CompoundDataMap &parameters() const;

		/// Writes the buffer the data names, read from the frame buffer, through the framework
		/// writer the type selects. An unknown data value or type warns and writes nothing; an
		/// exception from the writer propagates.
		void display( FrameBuffer *frameBuffer ) const;

	private :

		std::string m_name;
		std::string m_type;
		std::string m_data;
		Vorcel::CompoundDataMap m_parameters;

};

VORCEL_DECLAREPTR( Display )

} // namespace VorcelGL

#endif // VORCELGL_DISPLAY_H
