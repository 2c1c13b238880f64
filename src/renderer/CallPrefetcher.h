#ifndef VORCELGL_CALLPREFETCHER_H
#define VORCELGL_CALLPREFETCHER_H

#include "../resources/CachedConverterDetail.h"

#include <cstddef>
#include <vector>

namespace VorcelGL
{

/// Remembers, call by call, where the mesh calls of the last immediate world found their memory,
/// so that each call of the next world can ask for what the call after it will probably read while
/// its own drawing runs, and find its content's cache record without a look-up. A host that draws
/// the same world again makes the same calls in the same order, and a world of many small meshes
/// reaches each one's data, cache record and primitive once, from memory: asked for one call
/// ahead, they arrive meanwhile.
///
/// The addresses are only ever prefetched, never read: what they pointed to may be gone. The cache
/// reads a hint's record only when it knows it is there still. Used on the host's thread alone,
/// for immediate worlds.
class CallPrefetcher
{

	public :

		/// Where one call found its memory.
		struct Call
		{
			// The data object of the points, whose count the host's variable takes, and its values.
			const void *pointsObject;
			const void *points;
			Detail::CacheHint record;
			const void *primitive;
			size_t primitiveSize;
		};

		/// Begins a call of the world that `world` names and gives the hint of the last world's
		/// call at the same place. A world other than the one of the last call starts a new
		/// record, keeping the last one's as the prediction; consecutive worlds are told apart by
		/// their drawing modes, which are alive at once while one replaces the other.
		Detail::CacheHint begin( const void *world )
		{
			if( world != m_world )
			{
				m_previous.swap( m_current );
				m_current.clear();
				m_world = world;
			}
			const size_t index = m_current.size();
			return index < m_previous.size() ? m_previous[index].record : Detail::CacheHint();
		}

		/// Ends the call begun last, recording where it found its memory, and asks for the memory
		/// of the call predicted to follow.
		void end( const Call &call )
		{
			if( m_current.size() >= m_maxCalls )
			{
				return;
			}
			m_current.push_back( call );
			const size_t next = m_current.size();
			if( next >= m_previous.size() )
			{
				return;
			}
			const Call &predicted = m_previous[next];
			// The points are the call's first reads, before anything it could overlap them with:
			// they are asked for a call earlier than the rest, and this list's entries one call
			// earlier still.
			if( next + 1 < m_previous.size() )
			{
				const Call &afterNext = m_previous[next + 1];
				__builtin_prefetch( afterNext.pointsObject );
				__builtin_prefetch( afterNext.points );
				if( next + 2 < m_previous.size() )
				{
					__builtin_prefetch( &m_previous[next + 2] );
				}
			}
			else
			{
				__builtin_prefetch( predicted.pointsObject );
				__builtin_prefetch( predicted.points );
			}
			// A cache record may straddle two lines, and a primitive's draw reads the whole of it.
			const char *record = static_cast<const char *>( predicted.record.item );
			__builtin_prefetch( record );
			__builtin_prefetch( record + 64 );
			const char *primitive = static_cast<const char *>( predicted.primitive );
			for( size_t offset = 0; offset < predicted.primitiveSize; offset += 64 )
			{
				__builtin_prefetch( primitive + offset );
			}
			__builtin_prefetch( primitive + predicted.primitiveSize - 1 );
		}

	private :

		// A world far longer than this is seldom drawn twice in a row the same way: the list
		// stops growing rather than hold memory for it.
		static const size_t m_maxCalls = 1 << 20;

		const void *m_world = nullptr;
		std::vector<Call> m_current;
		std::vector<Call> m_previous;

};

} // namespace VorcelGL

#endif // VORCELGL_CALLPREFETCHER_H
