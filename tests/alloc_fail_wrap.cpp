// Linked into the test build of a static program, whose link wraps malloc
// and main: a static program loads no preloaded library, so its allocations
// fail here, as alloc_fail_rule.h says. The C and C++ libraries are linked
// in as well, so their calls of malloc (operator new, opendir, fopen) come
// here too, as they reach the shim in a dynamic build.
#include <cstddef>

#include "alloc_fail_rule.h"

extern "C" {
void* __real_malloc(std::size_t size);
int __real_main(int argc, char** argv);

void* __wrap_malloc(std::size_t size)
{
    return alloc_fail::this_call_fails() ? nullptr : __real_malloc(size);
}

int __wrap_main(int argc, char** argv)
{
    alloc_fail::start_counting();
    return __real_main(argc, argv);
}
}
