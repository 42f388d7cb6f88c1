/*
 * Shrinks a memory range inward to whole 2 MiB pages and asks the kernel to back them with huge
 * pages; on other systems it does nothing.
 */
#include "platform/LargePages.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace LargePages {

void advise(void* begin, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // For begin 0x1000 and 4 MiB, first is 0x200000 and last is 0x400000.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kSize - 1) & ~(kSize - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

} // namespace LargePages
