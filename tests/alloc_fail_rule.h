// Which allocations fail, for the preloaded shim of a dynamic build
// (alloc_fail_shim.cpp) and the wrapped malloc of a static one
// (alloc_fail_wrap.cpp): from the call numbered CPSTAMP_FAIL_MALLOC_FROM on
// (1 for the first call), or at the call numbered CPSTAMP_FAIL_MALLOC_AT
// alone, so that a test can let memory run out at each allocation in turn,
// either for good or, as under a real limit where the small requests after a
// large failed one still succeed, for one call only. Calls are counted from
// the start of main: what the runtime allocates before it differs from one
// compiler and library to the next. Unset, nothing fails.
#ifndef CPSTAMP_ALLOC_FAIL_RULE_H
#define CPSTAMP_ALLOC_FAIL_RULE_H

#include <cerrno>
#include <cstdlib>

namespace alloc_fail {

inline bool counting = false;
inline long calls = 0;
inline long fail_from = 0;  // 0 for never
inline long fail_at = 0;    // 0 for never

// Reads the number by hand: malloc must not allocate to decide.
inline long read_number(const char* name)
{
    const char* text = std::getenv(name);
    long value = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

// Called as main begins.
inline void start_counting()
{
    fail_from = read_number("CPSTAMP_FAIL_MALLOC_FROM");
    fail_at = read_number("CPSTAMP_FAIL_MALLOC_AT");
    counting = true;
}

// Counts a call of malloc; true when it is to fail, with errno set as malloc
// sets it, so that a caller such as opendir can tell why.
inline bool this_call_fails()
{
    if (!counting)
        return false;
    ++calls;
    if ((fail_from > 0 && calls >= fail_from) || calls == fail_at) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

}  // namespace alloc_fail

#endif
