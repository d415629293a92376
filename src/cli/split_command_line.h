// Splitting a raw Windows command line into arguments, each led by its quote
// marker. Platform-independent, so that it is tested on every build.
#ifndef CPSTAMP_SPLIT_COMMAND_LINE_H
#define CPSTAMP_SPLIT_COMMAND_LINE_H

#include "cli/system_interface.h"

// Splits line by the C runtime's rules; a two-byte character of cp is taken
// whole, so its second byte is never a quote, backslash or blank. Each entry
// of *marked is malloc'ed: the first byte the argument had on the line (for
// entry 0, the line's first byte), then its text and a NUL. The table holds
// *count entries and a null one after them. Returns 0, or 1 when memory ran
// out, with nothing left allocated.
int split_command_line(const char* line, const code_page* cp, int* count, char*** marked);

#endif
