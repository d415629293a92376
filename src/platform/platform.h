// The platform layer: everything the command needs from the operating system
// beyond standard C I/O. One implementation per platform, chosen in CMake.
#ifndef CPSTAMP_PLATFORM_H
#define CPSTAMP_PLATFORM_H

#include <cstddef>

// Facts of the code page in force, fixed once per run.
struct code_page {
    int double_byte;          // 1: bytes marked in lead[] begin two-byte characters
    unsigned char lead[256];  // 1 for a lead byte; all 0 in single-byte mode
    unsigned char fold[256];  // what a single-byte character compares as
    // Upper-case form of the two-byte character lead:trail as one 16-bit value
    // (lead in the high eight bits). Used in double-byte mode only.
    unsigned (*upper_pair)(unsigned char lead, unsigned char trail);
};

// Makes the standard descriptors safe to use before any file is opened: none
// of them may be left closed for a table file to take, and a reader that goes
// away must not end the process.
void platform_prepare_streams();

// The arguments of the process, entry 0 first, each led by its one-byte quote
// marker ('"' when the argument is to go on unexpanded). argc and argv are
// what main received; a platform that reads its own command line ignores
// them. Returns 0, or 1 when memory ran out.
int platform_split_args(int argc, char** argv, int* count, char*** marked);

// Fills cp with the facts of the code page in force.
void platform_code_page(code_page* cp);

// The bytes that end a directory prefix; a ':' among them is honoured only as
// the colon of a drive letter.
const char* platform_separators();

// Opens a listing of the entries that match pattern and gives the first one's
// name. Returns 0 with *name set, 1 when nothing matches or the pattern cannot
// be used, -1 when memory ran out. Any listing still open is closed first.
int platform_list_first(const char* pattern, const char** name);

// Gives the next name of the open listing. Returns 0 with *name set, 1 at the
// end, or -1 when memory ran out; either way the listing has been closed.
int platform_list_next(const char** name);

// Writes bytes to standard error exactly as given, with no line-end conversion.
void platform_write_error(const char* bytes, std::size_t size);

#endif
