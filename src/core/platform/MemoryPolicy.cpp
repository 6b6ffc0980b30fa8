#include "MemoryPolicy.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace MemoryPolicy {

void apply()
{
#ifdef __GLIBC__
    // A fixed threshold also ends the library's own raising of it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace MemoryPolicy
