// Preloaded into the program under test: malloc fails from the call numbered
// CPSTAMP_FAIL_MALLOC_FROM on (1 for the first call), so that a test can let
// memory run out at each allocation in turn. Unset, nothing fails.
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
char* getenv(const char* name);
}

namespace {

long calls = 0;
long fail_from = -1;  // -1 until read, 0 for never

long read_fail_from()
{
    const char* text = getenv("CPSTAMP_FAIL_MALLOC_FROM");
    long value = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

}  // namespace

extern "C" void* malloc(std::size_t size)
{
    if (fail_from < 0)
        fail_from = read_fail_from();
    if (fail_from > 0 && ++calls >= fail_from)
        return nullptr;
    return __libc_malloc(size);
}
