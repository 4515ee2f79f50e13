#include "protocol/large_buffers.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace protocol {

void keepLargeBuffersInHeap()
{
#ifdef __GLIBC__
    static const bool done = [] {
        constexpr int kMmapAbove = 32 * 1024 * 1024; // the largest threshold glibc itself would pick
        constexpr int kTrimAbove = 2 * kMmapAbove;
        return mallopt(M_MMAP_THRESHOLD, kMmapAbove) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimAbove) == 1;
    }();
    (void)done;
#endif
}

} // namespace protocol
