#ifndef CPSTAMP_COMMAND_H
#define CPSTAMP_COMMAND_H

#include <cstdint>

// The entry point: chooses the invocation form from the argument vector and
// returns the exit status.
int cpstamp_main(int argc, char** argv);

// Decimal text to a language ID value; 0 when the text holds no number.
std::int32_t parse_language_id(const char* text);

void print_usage();

#endif
