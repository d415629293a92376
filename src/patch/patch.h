#ifndef CPSTAMP_PATCH_H
#define CPSTAMP_PATCH_H

#include <cstdint>

// Offset of the language ID byte in a dBase table header.
constexpr long language_id_offset = 29;

// Writes the low eight bits of value at the language ID offset of each named
// file in turn. Stops at the first file that fails. Returns 0 when every file
// was patched, 1 otherwise.
int patch_files(std::int32_t value, int count, char* const* names);

// Patches one file and prints its one message. Returns 0 or 1.
int patch_language_id(std::int32_t value, const char* name);

#endif
