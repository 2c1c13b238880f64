#ifndef VORCELGL_TEST_TEMPORARYDIRECTORY_H
#define VORCELGL_TEST_TEMPORARYDIRECTORY_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace VorcelGLTest
{

/// A fresh, empty directory for the files of one test, removed with all it holds at the end.
/// Free of GL, so that the framework's tests can use it too.
class TemporaryDirectory
{

	public :

		TemporaryDirectory()
		{
			// Tests of several processes run at once: a name already taken is never reused.
			std::random_device random;
			do
			{
				m_path = std::filesystem::temp_directory_path() / ( "vorcelgl-test-" + std::to_string( ::getpid() ) + "-" + std::to_string( random() ) );
			} while( !std::filesystem::create_directory( m_path ) );
		}

		~TemporaryDirectory()
		{
			std::error_code ignored;
			std::filesystem::remove_all( m_path, ignored );
		}

		TemporaryDirectory( const TemporaryDirectory & ) = delete;
		TemporaryDirectory &operator=( const TemporaryDirectory & ) = delete;

		const std::filesystem::path &path() const
		{
			return m_path;
		}

		/// The name of the file at `relativePath` inside the directory.
		std::string fileName( const std::string &relativePath ) const
		{
			return ( m_path / relativePath ).string();
		}

		/// Writes `contents` exactly, making the directories on the way.
		std::filesystem::path write( const std::string &relativePath, const std::string &contents ) const
		{
			const std::filesystem::path file = m_path / relativePath;
			std::filesystem::create_directories( file.parent_path() );
			std::ofstream stream( file, std::ios::binary );
			stream << contents;
			return file;
		}

	private :

		std::filesystem::path m_path;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_TEMPORARYDIRECTORY_H
