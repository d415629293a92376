// Wildcard expansion of the arguments, before dispatch.
#ifndef CPSTAMP_EXPAND_H
#define CPSTAMP_EXPAND_H

#include <cstddef>

#include "cli/system_interface.h"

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
