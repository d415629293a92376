// Preloaded into the program under test: malloc fails from the call numbered
// CPSTAMP_FAIL_MALLOC_FROM on (1 for the first call), or at the call numbered
// CPSTAMP_FAIL_MALLOC_AT alone, so that a test can let memory run out at each
// allocation in turn, either for good or, as under a real limit where the
// small requests after a large failed one still succeed, for one call only.
// Calls are counted from the start of main: what the runtime allocates
// before it differs from one compiler and library to the next. Unset,
// nothing fails.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

using main_function = int (*)(int, char**, char**);

main_function program_main = nullptr;
bool counting = false;
long calls = 0;
long fail_from = 0;  // 0 for never
long fail_at = 0;    // 0 for never

long read_number(const char* name)
{
    const char* text = std::getenv(name);
    long value = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

int counted_main(int argc, char** argv, char** envp)
{
    fail_from = read_number("CPSTAMP_FAIL_MALLOC_FROM");
    fail_at = read_number("CPSTAMP_FAIL_MALLOC_AT");
    counting = true;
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
    if (counting) {
        ++calls;
        if ((fail_from > 0 && calls >= fail_from) || calls == fail_at) {
            // As malloc does, so that a caller such as opendir can tell why.
            errno = ENOMEM;
            return nullptr;
        }
    }
    return __libc_malloc(size);
}
