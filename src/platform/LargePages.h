#pragma once
// Large pages for memory of megabytes that is filled at once: filling it then costs a few page
// faults instead of one per 4 KiB page. Advice only; where the system has no such advice it does
// nothing.

#include <cstddef>

namespace LargePages {

// The size of one large page (2 MiB).
inline constexpr std::size_t kSize = std::size_t(2) << 20;

// Advises the whole large pages inside [begin, begin + bytes) to be backed by large pages.
void advise(void* begin, std::size_t bytes);

} // namespace LargePages
