#ifndef VORCELGL_GLSLPREPROCESSINGHOOKS_H
#define VORCELGL_GLSLPREPROCESSINGHOOKS_H

#include "boost/wave/preprocessing_hooks.hpp"
#include "boost/wave/token_ids.hpp"

namespace VorcelGL
{

namespace Detail
{

/// Wave's default hooks, except that GLSL's own directives survive: a "#version" or "#extension"
/// line is handed on, token for token, for the GLSL compiler to read. Every other directive
/// Wave does not know stays an ill-formed directive error.
class GLSLPreprocessingHooks : public boost::wave::context_policies::default_preprocessing_hooks
{

	public :

		template<typename ContextT, typename ContainerT>
		bool found_unknown_directive( const ContextT &context, const ContainerT &line, ContainerT &pending )
		{
			// The line's first token must be the "#" itself.
			auto it = line.begin();
			if( it == line.end() || it->get_value() != "#" )
			{
				return false;
			}
			++it;
			// "# version" is not accepted: the name must follow the "#" directly.
			if( it == line.end() || ( it->get_value() != "version" && it->get_value() != "extension" ) )
			{
				return false;
			}
			pending = line;
			return true;
		}

};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_GLSLPREPROCESSINGHOOKS_H
