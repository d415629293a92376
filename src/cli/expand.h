// Wildcard expansion of the arguments, before dispatch.
#ifndef CPSTAMP_EXPAND_H
#define CPSTAMP_EXPAND_H

#include <cstddef>

#include "platform/platform.h"

// What the expansion asks of the platform; the tests hand it fakes.
struct expand_env {
    const code_page* cp;
    // See platform_separators().
    const char* separators;
    int (*list_first)(const char* pattern, list_entry* entry);  // as platform_list_first
    int (*list_next)(list_entry* entry);                        // as platform_list_next
};

// One entry of the vector being built. The text is not owned by the node:
// sorting moves texts between nodes and never relinks them.
struct expand_node {
    char* text;
    expand_node* next;
    int made;  // 1 for a match made here, which a failed expansion frees
};

// The environment of the real platform, the code page read once.
expand_env platform_expand_env();

// Builds the argument vector from the marked arguments (each led by its quote
// marker). Returns 0 with *argc and *argv set, or 1 when memory ran out, in
// which case nothing is handed on.
int expand_wildcards(int count, char** marked, const expand_env* env, int* argc, char*** argv);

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

// Whether the system's listing could have matched name itself, rather than
// its 8.3 alias, against pattern, one component with no separator. The
// listing's forms are kept: '*' matches any run of characters, '?' one
// character or, before a '.' or at the end, none, and a '.' followed by
// wildcards alone also matches the end of a name, so that "*.*" matches
// every name and "x." a name without an extension. Letters match in either
// case by the code page. Where the system might match, this matches too.
bool name_could_match(const char* pattern, const char* name, const code_page* cp);

// Writes the out-of-memory message to standard error and ends the process
// with status 255.
[[noreturn]] void exit_out_of_memory();

#endif
