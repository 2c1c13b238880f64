#ifndef VORCELGL_CALLPREFETCHER_H
#define VORCELGL_CALLPREFETCHER_H

#include <cstddef>
#include <vector>

namespace VorcelGL
{

/// Remembers, call by call, where the geometry calls of the last immediate world found their
/// memory, so that each call of the next world can ask for what the call after it will probably
/// read while its own drawing runs. A host that draws the same world again makes the same calls in
/// the same order, and a world of many small meshes reaches each one's data, cache record and
/// primitive once, from memory: asked for one call ahead, they arrive meanwhile.
///
/// The addresses are only ever prefetched, never read: what they pointed to may be gone. Used on
/// the host's thread alone, for immediate worlds.
class CallPrefetcher
{

	public :

		static const size_t addressesPerCall = 5;

		/// Where one call found its memory; null addresses are passed over.
		struct Call
		{
			const void *addresses[addressesPerCall];
		};

		/// Records the call that a world is making and asks for the memory of the next one as the
		/// last world made it. A world other than the one of the last call starts a new record,
		/// keeping the last one's as the prediction; consecutive worlds are told apart by their
		/// drawing modes, alive at once while one replaces the other.
		void record( const void *world, const Call &call )
		{
			if( world != m_world )
			{
				m_previous.swap( m_current );
				m_current.clear();
				m_world = world;
			}
			if( m_current.size() >= m_maxCalls )
			{
				return;
			}
			m_current.push_back( call );
			const size_t next = m_current.size();
			if( next < m_previous.size() )
			{
				for( const void *address : m_previous[next].addresses )
				{
					if( address )
					{
						__builtin_prefetch( address );
					}
				}
			}
		}

	private :

		// A world far longer than this is seldom drawn twice in a row the same way: the record
		// stops growing rather than hold memory for it.
		static const size_t m_maxCalls = 1 << 20;

		const void *m_world = nullptr;
		std::vector<Call> m_current;
		std::vector<Call> m_previous;

};

} // namespace VorcelGL

#endif // VORCELGL_CALLPREFETCHER_H
