// Wildcard expansion of the arguments, before dispatch.
#ifndef CPSTAMP_EXPAND_H
#define CPSTAMP_EXPAND_H

#include <cstddef>

#include "platform/platform.h"

// What the expansion asks of the platform; the tests hand it fakes.
struct expand_env {
    const code_page* cp;
    const char* separators;  // see platform_separators()
    int (*list_first)(const char* pattern, const char** name);  // as platform_list_first
    int (*list_next)(const char** name);                        // as platform_list_next
};

// The environment of the real platform, the code page read once.
expand_env platform_expand_env();

// Builds the argument vector from the marked arguments (each led by its quote
// marker). Returns 0 with *argc and *argv set, or 1 when memory ran out, in
// which case nothing is handed on.
int expand_wildcards(int count, char** marked, const expand_env* env, int* argc, char*** argv);

// Compares two names letter case aside by the code page: <0, 0 or >0.
int compare_names(const char* a, const char* b, const code_page* cp);

// Writes the out-of-memory message to standard error and ends the process
// with status 255.
[[noreturn]] void exit_out_of_memory();

#endif
