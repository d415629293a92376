// Wildcard expansion of the arguments, before dispatch.
#ifndef CPSTAMP_EXPAND_H
#define CPSTAMP_EXPAND_H

#include <cstddef>

#include "cli/code_page.h"

// One entry of a listing: its name, and the short (8.3) alias that the
// system matched the pattern against as well, "" when it has none.
struct list_entry {
    const char* name;
    const char* alias;
};

// How the expansion lists a directory: the platform's listing in the
// program, fakes in the tests.
struct directory_listing {
    // The bytes that end a directory prefix; a ':' among them counts only as
    // the colon of a drive letter.
    const char* separators;
    // Opens a listing of the entries that match pattern and gives the first
    // one. Returns 0 with *entry set, 1 when nothing matches or the pattern
    // cannot be used, -1 when memory ran out. Any listing still open is
    // closed first.
    int (*first)(const char* pattern, list_entry* entry);
    // Gives the next entry of the open listing. Returns 0 with *entry set, 1
    // at the end, or -1 when memory ran out or the listing broke off before
    // its end; at 1 and -1 the listing has been closed.
    int (*next)(list_entry* entry);
};

// One entry of the vector being built. Sorting moves texts between nodes and
// never relinks them.
struct expand_node {
    char* text;
    expand_node* next;
    bool owns_text;  // a match made here, which a failed expansion frees
};

// Builds the argument vector from the marked arguments (each led by its quote
// marker). Returns 0 with *argc and *argv set, or 1 when memory ran out, in
// which case nothing is handed on.
int expand_wildcards(int count, char** marked, const code_page* cp,
                     const directory_listing* listing, int* argc, char*** argv);

// Byte position of the first '*' or '?' of text, taken a character at a time
// so that no second byte of a two-byte character counts; the length of text
// when there is none.
std::size_t find_wildcard(const char* text, const code_page* cp);

// The directory prefix of a pattern whose first wildcard is at byte
// wildcard (a character start, as find_wildcard gives it): the text up to
// and including the nearest separator before it that begins a character.
// Returns 0 with *prefix_length set (0 when there is no prefix), or 1 when
// that separator is a ':' anywhere but the second byte, so that the pattern
// is not to be listed.
int directory_prefix(const char* text, std::size_t wildcard, const code_page* cp,
                     const char* separators, std::size_t* prefix_length);

#endif
