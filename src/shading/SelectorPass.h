#ifndef VORCELGL_SELECTORPASS_H
#define VORCELGL_SELECTORPASS_H

namespace VorcelGL
{

namespace Detail
{

/// The number of the picking pass under way, 0 when none: every selector that becomes active gets
/// a number of its own, so a pass is told from a later one made at the same address.
unsigned long currentSelectorPass();

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_SELECTORPASS_H
