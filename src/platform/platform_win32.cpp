#include "platform.h"

#include <windows.h>

#include <cstdlib>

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

// The open listing, which gives each entry's real UTF-16 name; the core gets
// it in the ANSI code page, as the open of the matched name will read it.
HANDLE listing = INVALID_HANDLE_VALUE;
WIN32_FIND_DATAW listing_record;
// At most three bytes a UTF-16 unit (UTF-8 as the ANSI code page), and
// MAX_PATH units with the terminator.
char listed_name[3 * MAX_PATH];
char listed_alias[3 * sizeof listing_record.cAlternateFileName / sizeof(WCHAR)];
// Whether the ANSI code page is UTF-8, which takes other conversion flags.
bool ansi_is_utf8 = false;

void close_listing()
{
    if (listing != INVALID_HANDLE_VALUE) {
        FindClose(listing);
        listing = INVALID_HANDLE_VALUE;
    }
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

// Puts name into out in the ANSI code page. Returns whether that form is
// exact: where the code page lacks a character, the listing's own "best
// fit" (a with macron as a) would name another entry, so the character
// becomes the default one instead and the name is not exact.
bool to_ansi(const WCHAR* name, char* out, int size)
{
    BOOL used_default = FALSE;
    const DWORD flags = ansi_is_utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    if (WideCharToMultiByte(CP_ACP, flags, name, -1, out, size, nullptr,
                            ansi_is_utf8 ? nullptr : &used_default) == 0) {
        // An unpaired surrogate has no UTF-8 form, and the name still needs
        // one to sort by. A name too long for out the listing never gives.
        if (WideCharToMultiByte(CP_ACP, 0, name, -1, out, size, nullptr, nullptr) == 0)
            out[0] = '\0';
        return false;
    }
    return !used_default;
}

// Whether name begins with the three ASCII letters of word, letter case aside.
bool begins_with(const WCHAR* name, const char* word)
{
    for (int i = 0; i < 3; ++i) {
        if (name[i] >= 0x80 || (name[i] | 0x20) != (word[i] | 0x20))
            return false;
    }
    return true;
}

// Whether the name, with or without an extension, is a device that the open
// would reach in its place: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9.
// Blanks before the extension do not count.
bool is_device_name(const WCHAR* name)
{
    std::size_t base = 0;
    while (name[base] != L'\0' && name[base] != L'.')
        ++base;
    while (base > 0 && name[base - 1] == L' ')
        --base;
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL"};
    if (base == 3) {
        for (const char* device : devices) {
            if (begins_with(name, device))
                return true;
        }
    }
    if (base == 4 && name[3] >= L'1' && name[3] <= L'9')
        return begins_with(name, "COM") || begins_with(name, "LPT");
    return false;
}

// Whether opening the name reaches this very entry. The system drops a
// trailing dot or blank from it and maps device names, and no name with a
// control character can be opened as it stands (such names reach a listing
// from network shares, from \\?\ paths, or from the Linux side under Wine).
bool reaches_itself(const WCHAR* name)
{
    std::size_t length = 0;
    for (; name[length] != L'\0'; ++length) {
        if (name[length] < 0x20)
            return false;
    }
    if (length == 0 || name[length - 1] == L'.' || name[length - 1] == L' ')
        return false;
    return !is_device_name(name);
}

int give_entry(list_entry* entry)
{
    const bool exact = to_ansi(listing_record.cFileName, listed_name, sizeof listed_name);
    to_ansi(listing_record.cAlternateFileName, listed_alias, sizeof listed_alias);
    entry->name = listed_name;
    entry->alias = listed_alias;
    entry->leads_elsewhere = !exact || !reaches_itself(listing_record.cFileName);
    return 0;
}

int list_first(const char* pattern, std::size_t, list_entry* entry)
{
    close_listing();
    ansi_is_utf8 = GetACP() == CP_UTF8;
    // As the ANSI listing would read the pattern.
    const int units = MultiByteToWideChar(CP_ACP, 0, pattern, -1, nullptr, 0);
    if (units <= 0)
        return 1;
    WCHAR* wide = static_cast<WCHAR*>(std::malloc(static_cast<std::size_t>(units) * sizeof *wide));
    if (wide == nullptr)
        return -1;
    MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide, units);
    listing = FindFirstFileW(wide, &listing_record);
    const DWORD error = GetLastError();
    std::free(wide);
    // Every other failure (no such name or directory, a name the system
    // refuses) leaves the pattern unmatched.
    if (listing == INVALID_HANDLE_VALUE)
        return out_of_memory(error) ? -1 : 1;
    return give_entry(entry);
}

int list_next(list_entry* entry)
{
    if (listing == INVALID_HANDLE_VALUE)
        return 1;
    if (!FindNextFileW(listing, &listing_record)) {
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
    char module[MAX_PATH];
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
    // A console takes each write from a heap of 64 KiB that the process
    // shares, and refuses one too large for what is left of it.
    const std::size_t largest_write = 0x8000;
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(size > largest_write ? largest_write : size);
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
