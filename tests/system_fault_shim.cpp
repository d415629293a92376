// Preloaded into the program under test: makes chosen system calls fail as
// they would on a system short of memory or of device nodes. Each variable
// unset leaves its call alone.
//   CPSTAMP_FAIL_OPENDIR=e      every opendir fails with errno e
//   CPSTAMP_OPENDIR_ERRNO=e     every opendir that succeeds leaves errno e,
//                               as a call that succeeds may
//   CPSTAMP_FAIL_READDIR=n:e    the n-th readdir (from 1) fails with errno e
//   CPSTAMP_REFUSE_DEV_NULL=1   "/dev/null" cannot be opened, as where it is
//                               missing
//   CPSTAMP_FAIL_PIPE=e         every pipe fails with errno e
//   CPSTAMP_FAIL_DUP2=e         every dup2 and dup3 fails with errno e
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The number at text, with *text moved past it; 0 when there is none.
long take_number(const char** text)
{
    long value = 0;
    for (; **text >= '0' && **text <= '9'; ++*text)
        value = value * 10 + (**text - '0');
    return value;
}

long env_number(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr ? take_number(&text) : 0;
}

template <typename Function>
Function next_definition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long readdir_calls = 0;

// Whether this readdir call is the one to fail; sets errno if so.
bool readdir_fails()
{
    const char* text = std::getenv("CPSTAMP_FAIL_READDIR");
    if (text == nullptr)
        return false;
    long at = take_number(&text);
    long error = 0;
    if (*text == ':') {
        ++text;
        error = take_number(&text);
    }
    if (++readdir_calls != at || error == 0)
        return false;
    errno = static_cast<int>(error);
    return true;
}

bool refused(const char* path)
{
    if (env_number("CPSTAMP_REFUSE_DEV_NULL") == 0 || std::strcmp(path, "/dev/null") != 0)
        return false;
    errno = ENOENT;
    return true;
}

// Whether the call that variable names is to fail; sets errno if so.
bool call_fails(const char* variable)
{
    long error = env_number(variable);
    if (error == 0)
        return false;
    errno = static_cast<int>(error);
    return true;
}

// The mode argument is there only when the flags ask for one.
mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(args, unsigned))
               : 0;
}

// The open call name, given leading (the arguments before the flags), the
// flags and, when they ask for one, the mode from args: refused for the
// path, or passed on to the next definition.
template <typename... Leading>
int open_unless_refused(const char* name, const char* path, int flags, va_list args,
                        Leading... leading)
{
    const mode_t mode = mode_of(flags, args);
    if (refused(path))
        return -1;
    return next_definition<int (*)(Leading..., int, ...)>(name)(leading..., flags, mode);
}

}  // namespace

extern "C" {

DIR* opendir(const char* name)
{
    long error = env_number("CPSTAMP_FAIL_OPENDIR");
    if (error != 0) {
        errno = static_cast<int>(error);
        return nullptr;
    }
    DIR* dir = next_definition<DIR* (*)(const char*)>("opendir")(name);
    long left = env_number("CPSTAMP_OPENDIR_ERRNO");
    if (dir != nullptr && left != 0)
        errno = static_cast<int>(left);
    return dir;
}

dirent* readdir(DIR* dir)
{
    if (readdir_fails())
        return nullptr;
    return next_definition<dirent* (*)(DIR*)>("readdir")(dir);
}

dirent64* readdir64(DIR* dir)
{
    if (readdir_fails())
        return nullptr;
    return next_definition<dirent64* (*)(DIR*)>("readdir64")(dir);
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = open_unless_refused("open", path, flags, args, path);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = open_unless_refused("open64", path, flags, args, path);
    va_end(args);
    return fd;
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = open_unless_refused("openat", path, flags, args, dir, path);
    va_end(args);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = open_unless_refused("openat64", path, flags, args, dir, path);
    va_end(args);
    return fd;
}

// What a fortified open calls.
int __open_2(const char* path, int flags)
{
    if (refused(path))
        return -1;
    return next_definition<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags)
{
    if (refused(path))
        return -1;
    return next_definition<int (*)(const char*, int)>("__open64_2")(path, flags);
}

int pipe(int ends[2]) noexcept
{
    if (call_fails("CPSTAMP_FAIL_PIPE"))
        return -1;
    return next_definition<int (*)(int*)>("pipe")(ends);
}

int pipe2(int ends[2], int flags) noexcept
{
    if (call_fails("CPSTAMP_FAIL_PIPE"))
        return -1;
    return next_definition<int (*)(int*, int)>("pipe2")(ends, flags);
}

int dup2(int from, int to) noexcept
{
    if (call_fails("CPSTAMP_FAIL_DUP2"))
        return -1;
    return next_definition<int (*)(int, int)>("dup2")(from, to);
}

int dup3(int from, int to, int flags) noexcept
{
    if (call_fails("CPSTAMP_FAIL_DUP2"))
        return -1;
    return next_definition<int (*)(int, int, int)>("dup3")(from, to, flags);
}

}  // extern "C"
