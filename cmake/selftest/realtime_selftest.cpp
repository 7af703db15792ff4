// A nonblocking function that allocates: the realtime tree must stop the
// program when it runs.

#include "platform/threads/nonblocking.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// The compiler's own check would refuse this at build time; the point here is
// the check at run time, so the allocation is hidden behind a pointer.
void* (*volatile allocate)(std::size_t) = std::malloc;

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
void render(void** block) QUIVRA_NONBLOCKING
{
    *block = allocate(64);
}
#pragma clang diagnostic pop

} // namespace

int main()
{
    void* block = nullptr;
    render(&block);
    std::printf("allocated %p\n", block);
    std::free(block);
    return 0;
}
