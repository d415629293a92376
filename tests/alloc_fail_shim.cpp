// Preloaded into the program under test: malloc fails from the call numbered
// CPSTAMP_FAIL_MALLOC_FROM on (1 for the first call), or at the call numbered
// CPSTAMP_FAIL_MALLOC_AT alone, so that a test can let memory run out at each
// allocation in turn, either for good or, as under a real limit where the
// small requests after a large failed one still succeed, for one call only.
// Unset, nothing fails.
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
char* getenv(const char* name);
}

namespace {

long calls = 0;
bool read_yet = false;
long fail_from = 0;  // 0 for never
long fail_at = 0;    // 0 for never

long read_number(const char* name)
{
    const char* text = getenv(name);
    long value = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

}  // namespace

extern "C" void* malloc(std::size_t size)
{
    if (!read_yet) {
        fail_from = read_number("CPSTAMP_FAIL_MALLOC_FROM");
        fail_at = read_number("CPSTAMP_FAIL_MALLOC_AT");
        read_yet = true;
    }
    ++calls;
    if ((fail_from > 0 && calls >= fail_from) || calls == fail_at) {
        // As malloc does, so that a caller such as opendir can tell why.
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
