#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The one open listing: the directory, and the last component of its
// pattern, which stays its caller's.
DIR* listing = nullptr;
const char* listing_pattern = nullptr;

void close_listing()
{
    if (listing != nullptr) {
        closedir(listing);
        listing = nullptr;
    }
}

// The run's code page, which main reads once and hands to platform_listing;
// the matcher compares names by its upper-case forms.
const code_page* name_case = nullptr;

bool is_continuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// Length of the character at s: a well-formed UTF-8 sequence, or one byte.
std::size_t character_length(const unsigned char* s)
{
    unsigned char b = s[0];
    if (b >= 0xc2 && b <= 0xdf)
        return is_continuation(s[1]) ? 2 : 1;
    if (b >= 0xe0 && b <= 0xef) {
        bool second = b == 0xe0   ? s[1] >= 0xa0 && s[1] <= 0xbf
                      : b == 0xed ? s[1] >= 0x80 && s[1] <= 0x9f
                                  : is_continuation(s[1]);
        return second && is_continuation(s[2]) ? 3 : 1;
    }
    if (b >= 0xf0 && b <= 0xf4) {
        bool second = b == 0xf0   ? s[1] >= 0x90 && s[1] <= 0xbf
                      : b == 0xf4 ? s[1] >= 0x80 && s[1] <= 0x8f
                                  : is_continuation(s[1]);
        return second && is_continuation(s[2]) && is_continuation(s[3]) ? 4 : 1;
    }
    return 1;
}

// '*' and '?' against one name, letters alike as name_case matches them. A star
// that fails is only ever retried from its last position, one character
// further on, which keeps many stars from costing more than the pattern's
// length times the name's.
bool name_matches(const char* pattern, const char* name)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* star = nullptr;
    const unsigned char* resume = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            star = ++p;
            resume = n;
        } else if (*p == '?') {
            ++p;
            n += character_length(n);
        } else if (*p != '\0' && name_case->upper[*p] == name_case->upper[*n]) {
            ++p;
            ++n;
        } else if (star != nullptr) {
            p = star;
            resume += character_length(resume);
            n = resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == '\0';
}

int next_match(list_entry* entry)
{
    for (;;) {
        // readdir leaves errno alone at the end of the listing.
        errno = 0;
        dirent* found = readdir(listing);
        if (found == nullptr)
            break;
        if (name_matches(listing_pattern, found->d_name)) {
            entry->name = found->d_name;
            entry->alias = "";
            entry->leads_elsewhere = false;
            return 0;
        }
    }
    // A null result with errno set is a listing that broke off (a read
    // error, memory): the names after it would be left out unseen.
    int error = errno;
    close_listing();
    return error != 0 ? -1 : 1;
}

// Moves descriptor from to fd. Returns 0, or 1 when it could not be moved.
int move_descriptor(int from, int fd)
{
    if (from == fd)
        return 0;
    int moved = dup2(from, fd);
    close(from);
    return moved == fd ? 0 : 1;
}

// Puts something harmless on the closed descriptor fd, the lowest one free:
// the null device, or where there is none (a bare chroot or container), a
// pipe whose other end is closed, so that reads see the end and writes fail.
// Never another standard descriptor, since messages must not reach standard
// error. Returns 0, or 1 when nothing could be put there.
int fill_descriptor(int fd)
{
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0)
        return move_descriptor(null_fd, fd);
    int ends[2];
    if (pipe(ends) != 0)
        return 1;
    int kept = fd == 0 ? ends[0] : ends[1];
    int other = fd == 0 ? ends[1] : ends[0];
    // Where the other end took fd, moving the kept end there closes it.
    if (other != fd)
        close(other);
    return move_descriptor(kept, fd);
}

int list_first(const char* pattern, std::size_t directory_length, list_entry* entry)
{
    close_listing();
    char* directory = static_cast<char*>(std::malloc(directory_length + 2));
    if (directory == nullptr)
        return -1;
    listing_pattern = pattern + directory_length;
    if (directory_length == 0) {
        directory[0] = '.';
        directory[1] = '\0';
    } else {
        std::memcpy(directory, pattern, directory_length);
        directory[directory_length] = '\0';
    }
    listing = opendir(directory);
    int error = errno;
    std::free(directory);
    if (listing == nullptr) {
        // opendir allocates a large buffer, which can fail where the small
        // requests around it would not; any other failure is no match.
        return error == ENOMEM ? -1 : 1;
    }
    return next_match(entry);
}

int list_next(list_entry* entry)
{
    if (listing == nullptr)
        return 1;
    return next_match(entry);
}

}  // namespace

int platform_prepare_streams()
{
    // A descriptor among 0, 1 and 2 that the process was started without
    // would be handed to the first table file opened, and messages meant for
    // standard output would then be written into that table. Where the gap
    // cannot be filled, no table is opened at all.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && fill_descriptor(fd) != 0)
            return 1;
    }
    // A reader that went away, or a file-size limit reached, makes writes
    // fail; the run goes on regardless, and a table write has its message.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    return 0;
}

void platform_write_error(const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(2, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

int platform_split_args(int argc, char** argv, const code_page*, int* count, char*** marked)
{
    char** table =
        static_cast<char**>(std::malloc((static_cast<std::size_t>(argc) + 1) * sizeof *table));
    if (table == nullptr)
        return 1;
    for (int i = 0; i < argc; ++i) {
        std::size_t length = std::strlen(argv[i]);
        table[i] = static_cast<char*>(std::malloc(length + 2));
        if (table[i] == nullptr) {
            while (i > 0)
                std::free(table[--i]);
            std::free(table);
            return 1;
        }
        // The shell has split, unquoted and perhaps expanded the arguments.
        // One that names an existing entry as it stands is such a name (or
        // a file with '*' or '?' in its name) and goes on as it is; any
        // other is left for the expansion to try.
        struct stat status;
        bool as_typed = std::strpbrk(argv[i], "*?") != nullptr && lstat(argv[i], &status) == 0;
        table[i][0] = as_typed ? '"' : ' ';
        std::memcpy(table[i] + 1, argv[i], length + 1);
    }
    table[argc] = nullptr;
    *count = argc;
    *marked = table;
    return 0;
}

void platform_code_page(code_page* cp)
{
    // Names are compared the same way whatever the locale says.
    single_byte_defaults(cp);
}

directory_listing platform_listing(const code_page* cp)
{
    name_case = cp;
    // A backslash and a colon are ordinary characters of names here.
    return {"/", list_first, list_next};
}
