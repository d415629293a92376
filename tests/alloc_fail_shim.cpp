// Preloaded into a dynamically linked program under test: malloc fails as
// alloc_fail_rule.h says.
#include <dlfcn.h>

#include <cstddef>

#include "alloc_fail_rule.h"

extern "C" void* __libc_malloc(std::size_t size);

namespace {

using main_function = int (*)(int, char**, char**);

main_function program_main = nullptr;

int counted_main(int argc, char** argv, char** envp)
{
    alloc_fail::start_counting();
    return program_main(argc, argv, envp);
}

}  // namespace

extern "C" int __libc_start_main(main_function main, int argc, char** argv, void (*init)(),
                                 void (*fini)(), void (*rtld_fini)(), void* stack_end)
{
    using start_function =
        int (*)(main_function, int, char**, void (*)(), void (*)(), void (*)(), void*);
    program_main = main;
    auto start = reinterpret_cast<start_function>(dlsym(RTLD_NEXT, "__libc_start_main"));
    return start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

extern "C" void* malloc(std::size_t size)
{
    return alloc_fail::this_call_fails() ? nullptr : __libc_malloc(size);
}
