#include "KeptPrograms.h"

#include <mutex>

using namespace VorcelGL;

namespace
{

// The built-in shaders are made on first use, which may come on several threads at once.
struct KeptPrograms
{
	std::mutex mutex;
	std::vector<GLuint> programs;
};

KeptPrograms &keptProgramsOfProcess()
{
	static KeptPrograms g_kept;
	return g_kept;
}

} // namespace

ConstShaderPtr Detail::keptForProcess( ConstShaderPtr shader )
{
	KeptPrograms &kept = keptProgramsOfProcess();
	std::lock_guard<std::mutex> lock( kept.mutex );
	kept.programs.push_back( shader->program() );
	return shader;
}

std::vector<GLuint> Detail::keptPrograms()
{
	KeptPrograms &kept = keptProgramsOfProcess();
	std::lock_guard<std::mutex> lock( kept.mutex );
	return kept.programs;
}
