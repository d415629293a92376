// The platform layer: everything the command needs from the operating system
// beyond standard C I/O. One implementation per platform, chosen in CMake;
// main calls it and hands what it gets to the core, which never calls it.
#ifndef CPSTAMP_PLATFORM_H
#define CPSTAMP_PLATFORM_H

#include <cstddef>

#include "cli/system_interface.h"

// Makes the standard descriptors safe to use before any file is opened: none
// of them may be left closed for a table file to take, and a reader that goes
// away (or a file-size limit on standard output) must not end the process.
// Returns 0, or 1 when a closed one could not be filled: then no table may be
// opened, and the run is to end.
int platform_prepare_streams();

// Fills cp with the facts of the code page in force.
void platform_code_page(code_page* cp);

// The arguments of the process, entry 0 first, each led by its one-byte quote
// marker ('"' when the argument is to go on unexpanded). argc and argv are
// what main received; a platform that reads its own command line ignores
// them and splits that line by cp. Returns 0, or 1 when memory ran out.
int platform_split_args(int argc, char** argv, const code_page* cp, int* count, char*** marked);

// The system's directory listing, for the expansion, matching names letter
// case aside as cp says; cp is the run's code page and must outlive the
// listing's use.
directory_listing platform_listing(const code_page* cp);

// Writes bytes to standard error exactly as given, with no line-end conversion.
void platform_write_error(const char* bytes, std::size_t size);

#endif
