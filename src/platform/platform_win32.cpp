#include "platform.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "cli/split_command_line.h"

// The program expands its own arguments from the raw command line; the C
// runtime must leave argv as it is.
extern "C" {
int _dowildcard = 0;
}

namespace {

// The code page facts come from the system locale, whose ANSI code page is
// the one GetACP names.
const LCID code_page_locale = LOCALE_SYSTEM_DEFAULT;

HANDLE listing = INVALID_HANDLE_VALUE;
WIN32_FIND_DATAA* listing_record = nullptr;
// The open listing's directory part, with room after it for any name: where
// each name is looked up once more.
char* listing_path = nullptr;
std::size_t listing_directory = 0;

void close_listing()
{
    if (listing != INVALID_HANDLE_VALUE) {
        FindClose(listing);
        listing = INVALID_HANDLE_VALUE;
    }
    std::free(listing_path);
    listing_path = nullptr;
}

unsigned upper_pair(unsigned char lead, unsigned char trail)
{
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char upper[8];
    int size = LCMapStringA(code_page_locale, LCMAP_UPPERCASE, pair, 2, upper, sizeof upper);
    if (size == 2)
        return static_cast<unsigned>(static_cast<unsigned char>(upper[0])) << 8 |
               static_cast<unsigned char>(upper[1]);
    if (size == 1)
        return static_cast<unsigned char>(upper[0]);
    return static_cast<unsigned>(lead) << 8 | trail;
}

// Lower-case form of a single byte the code page calls an upper-case letter.
unsigned char fold_byte(unsigned char b)
{
    const char in = static_cast<char>(b);
    WORD type = 0;
    if (!GetStringTypeA(code_page_locale, CT_CTYPE1, &in, 1, &type) || (type & C1_UPPER) == 0)
        return b;
    char lower[8];
    if (LCMapStringA(code_page_locale, LCMAP_LOWERCASE, &in, 1, lower, sizeof lower) != 1)
        return b;
    return static_cast<unsigned char>(lower[0]);
}

unsigned char upper_byte(unsigned char b)
{
    const char in = static_cast<char>(b);
    char upper[8];
    if (LCMapStringA(code_page_locale, LCMAP_UPPERCASE, &in, 1, upper, sizeof upper) != 1)
        return b;
    return static_cast<unsigned char>(upper[0]);
}

bool out_of_memory(DWORD error)
{
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

// Whether looking up the listed name by itself, without wildcards, finds
// this very entry. It finds another, or none, where the system changes the
// name on the way (a trailing dot or blank dropped, a device name such as
// nul.dbf) or where the listing changed it (a letter that the code page
// lacks, given in a "best fit" form).
bool leads_back(const WIN32_FIND_DATAA& listed)
{
    std::memcpy(listing_path + listing_directory, listed.cFileName, sizeof listed.cFileName);
    WIN32_FIND_DATAA found;
    HANDLE look = FindFirstFileA(listing_path, &found);
    if (look == INVALID_HANDLE_VALUE)
        return false;
    FindClose(look);
    return std::strcmp(found.cFileName, listed.cFileName) == 0 &&
           std::strcmp(found.cAlternateFileName, listed.cAlternateFileName) == 0;
}

int give_entry(list_entry* entry)
{
    entry->name = listing_record->cFileName;
    entry->alias = listing_record->cAlternateFileName;
    entry->leads_elsewhere = !leads_back(*listing_record);
    return 0;
}

// Bytes of pattern up to and including its last separator, taken a
// character at a time so that no second byte counts as one.
std::size_t directory_length(const char* pattern)
{
    std::size_t length = 0;
    for (std::size_t i = 0; pattern[i] != '\0';) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c == '\\' || c == '/' || c == ':')
            length = i + 1;
        i += IsDBCSLeadByte(c) && pattern[i + 1] != '\0' ? 2 : 1;
    }
    return length;
}

int list_first(const char* pattern, list_entry* entry)
{
    close_listing();
    if (listing_record == nullptr) {
        listing_record = static_cast<WIN32_FIND_DATAA*>(std::malloc(sizeof *listing_record));
        if (listing_record == nullptr)
            return -1;
    }
    listing_directory = directory_length(pattern);
    listing_path =
        static_cast<char*>(std::malloc(listing_directory + sizeof listing_record->cFileName));
    if (listing_path == nullptr)
        return -1;
    std::memcpy(listing_path, pattern, listing_directory);
    listing = FindFirstFileA(pattern, listing_record);
    // Every other failure (no such name or directory, a name the system
    // refuses) leaves the pattern unmatched.
    if (listing == INVALID_HANDLE_VALUE) {
        const int status = out_of_memory(GetLastError()) ? -1 : 1;
        close_listing();
        return status;
    }
    return give_entry(entry);
}

int list_next(list_entry* entry)
{
    if (listing == INVALID_HANDLE_VALUE)
        return 1;
    if (!FindNextFileA(listing, listing_record)) {
        // A listing cut short would leave names out unseen.
        int status = GetLastError() == ERROR_NO_MORE_FILES ? 1 : -1;
        close_listing();
        return status;
    }
    return give_entry(entry);
}

}  // namespace

int platform_prepare_streams()
{
    // Standard output starts as a text stream, which the messages need; the
    // table files are opened in binary, so nothing else has to change.
    return 0;
}

int platform_split_args(int, char**, const code_page* cp, int* count, char*** marked)
{
    const char* line = GetCommandLineA();
    char module[260];
    if (line == nullptr || line[0] == '\0') {
        DWORD size = GetModuleFileNameA(nullptr, module, sizeof module);
        // A truncated path is not terminated on every version of Windows.
        module[size < sizeof module ? size : sizeof module - 1] = '\0';
        line = module;
    }
    return split_command_line(line, cp, count, marked);
}

void platform_code_page(code_page* cp)
{
    // In single-byte mode names sort with ASCII letters alike in either
    // case; the system's upper-case forms below are for matching names.
    single_byte_defaults(cp);
    CPINFO info;
    if (GetCPInfo(GetACP(), &info) && info.MaxCharSize == 2) {
        cp->double_byte = 1;
        cp->upper_pair = upper_pair;
        for (int i = 0;
             i + 1 < MAX_LEADBYTES && (info.LeadByte[i] != 0 || info.LeadByte[i + 1] != 0);
             i += 2) {
            for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
                cp->lead[b] = 1;
        }
        for (int b = 0; b < 256; ++b)
            cp->fold[b] = cp->lead[b] ? static_cast<unsigned char>(b)
                                      : fold_byte(static_cast<unsigned char>(b));
    }
    // A lead byte alone is no character.
    for (int b = 0; b < 256; ++b)
        cp->upper[b] =
            cp->lead[b] ? static_cast<unsigned char>(b) : upper_byte(static_cast<unsigned char>(b));
}

void platform_write_error(const char* bytes, std::size_t size)
{
    // WriteFile passes the bytes as they are; the C runtime's stderr would
    // turn each line feed into CR LF.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    while (size > 0) {
        DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(err, bytes, chunk, &written, nullptr) || written == 0)
            return;
        bytes += written;
        size -= written;
    }
}

directory_listing platform_listing(const code_page*)
{
    return {"\\/:", list_first, list_next};
}
