// What the core takes from the system, which each platform fills in and the
// tests fake: the facts of the code page in force, and the directory listing.
#ifndef CPSTAMP_SYSTEM_INTERFACE_H
#define CPSTAMP_SYSTEM_INTERFACE_H

#include <cstddef>

// The facts of the code page that the command-line handling needs: which
// bytes begin two-byte characters, and how letters compare letter case
// aside. The platform fills them once per run.
struct code_page {
    int double_byte;          // 1: bytes marked in lead[] begin two-byte characters
    unsigned char lead[256];  // 1 for a lead byte; all 0 in single-byte mode
    unsigned char fold[256];  // what a single-byte character sorts as
    // Upper-case form of a single-byte character, as the file system matches
    // names letter case aside.
    unsigned char upper[256];
    // Upper-case form of the two-byte character lead:trail as one 16-bit value
    // (lead in the high eight bits). Used in double-byte mode only; null in
    // single-byte mode.
    unsigned (*upper_pair)(unsigned char lead, unsigned char trail);
};

// Fills cp for single-byte mode, with ASCII letters alike in either case and
// every other byte itself. A platform starts from this and lays the facts of
// its code page over it.
void single_byte_defaults(code_page* cp);

// Bytes taken by the character at p: 2 for a lead byte with a byte after it,
// else 1. A lead byte just before the terminator stands alone.
inline std::size_t character_width(const unsigned char* p, const code_page* cp)
{
    return cp->double_byte && cp->lead[p[0]] && p[1] != '\0' ? 2 : 1;
}

// One entry of a listing: its name, and the short (8.3) alias that the
// system matched the pattern against as well, "" when it has none.
struct list_entry {
    const char* name;
    const char* alias;
    // The name, opened, would reach something other than this entry: a
    // device, or another entry the system resolves the name to.
    bool leads_elsewhere;
};

// How the expansion lists a directory: the platform's listing in the
// program, fakes in the tests.
struct directory_listing {
    // The bytes that end a directory prefix; a ':' among them counts only as
    // the colon of a drive letter.
    const char* separators;
    // Opens a listing of the entries that match pattern and gives the first
    // one. The directory part of pattern is its first directory_length
    // bytes, its last separator included (0: the current directory); the
    // rest is the name pattern. Returns 0 with *entry set, 1 when nothing
    // matches or the pattern cannot be used, -1 when memory ran out. Any
    // listing still open is closed first. pattern stays valid while its
    // listing is open.
    int (*first)(const char* pattern, std::size_t directory_length, list_entry* entry);
    // Gives the next entry of the open listing. Returns 0 with *entry set, 1
    // at the end, or -1 when memory ran out or the listing broke off before
    // its end; at 1 and -1 the listing has been closed.
    int (*next)(list_entry* entry);
};

#endif
