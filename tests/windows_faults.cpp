// Linked into a test build of cpstamp.exe, whose link wraps malloc, fclose and main
// and takes the two listing calls from here, so that a test can make the
// system fail where a real one rarely does. Environment variables choose:
//   CPSTAMP_FAIL_MALLOC_AT=N    the N-th malloc since main began (1 for the
//                               first) returns null; all others succeed
//   CPSTAMP_FIND_FIRST_ERROR=E  FindFirstFileW fails with error E
//   CPSTAMP_FIND_FIRST_AT=N     ... only at its N-th call (1 for the first)
//   CPSTAMP_FIND_NEXT_ERROR=E   FindNextFileW fails with error E
//   CPSTAMP_FAIL_FCLOSE=1       fclose closes the stream and reports a failure,
//                               as for a write-back that did not succeed
// Unset, the program runs as it would.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __real_malloc(std::size_t size);
int __real_fclose(std::FILE* stream);
int __real_main(int argc, char** argv);
}

namespace {

long malloc_calls = -1;  // -1 until main begins: the C runtime's own start-up is not counted
unsigned long find_first_calls = 0;

// The number in the variable, or 0 when it is unset or holds none.
unsigned long env_number(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
}

// Fails with the error that variable holds, returning failed, or when it is
// unset (or at isn't 0 and isn't call) calls kernel32's function name with
// args.
template <typename Result, typename... Args>
Result fail_or_call(const char* variable, unsigned long at, unsigned long call, Result failed,
                    const char* name, Args... args)
{
    DWORD error = env_number(variable);
    if (error != 0 && (at == 0 || at == call)) {
        SetLastError(error);
        return failed;
    }
    using function = Result(WINAPI*)(Args...);
    return reinterpret_cast<function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)))(args...);
}

HANDLE WINAPI find_first(LPCWSTR pattern, LPWIN32_FIND_DATAW record)
{
    return fail_or_call("CPSTAMP_FIND_FIRST_ERROR", env_number("CPSTAMP_FIND_FIRST_AT"),
                        ++find_first_calls, INVALID_HANDLE_VALUE, "FindFirstFileW", pattern,
                        record);
}

BOOL WINAPI find_next(HANDLE listing, LPWIN32_FIND_DATAW record)
{
    return fail_or_call<BOOL>("CPSTAMP_FIND_NEXT_ERROR", 0, 0, FALSE, "FindNextFileW", listing,
                              record);
}

}  // namespace

// The program calls the system through these import pointers; defined here,
// they keep the import library's from being linked.
#ifdef _WIN64
#define IMPORT_POINTER(name, stack_bytes) "__imp_" #name
#else
#define IMPORT_POINTER(name, stack_bytes) "__imp__" #name "@" #stack_bytes
#endif
extern "C" {
extern void* const find_first_pointer __asm__(IMPORT_POINTER(FindFirstFileW, 8));
void* const find_first_pointer = reinterpret_cast<void*>(find_first);
extern void* const find_next_pointer __asm__(IMPORT_POINTER(FindNextFileW, 8));
void* const find_next_pointer = reinterpret_cast<void*>(find_next);

void* __wrap_malloc(std::size_t size)
{
    if (malloc_calls >= 0 &&
        static_cast<unsigned long>(++malloc_calls) == env_number("CPSTAMP_FAIL_MALLOC_AT"))
        return nullptr;
    return __real_malloc(size);
}

int __wrap_fclose(std::FILE* stream)
{
    const int closed = __real_fclose(stream);
    return env_number("CPSTAMP_FAIL_FCLOSE") != 0 ? EOF : closed;
}

int __wrap_main(int argc, char** argv)
{
    malloc_calls = 0;
    return __real_main(argc, argv);
}
}
