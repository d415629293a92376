// The order in which a pattern's matches are handed on: that of an exchange
// sort by compare_names, ties included, reached in O(n log n).
#ifndef CPSTAMP_EXCHANGE_ORDER_H
#define CPSTAMP_EXCHANGE_ORDER_H

#include <cstddef>

#include "cli/system_interface.h"

// Puts texts[0] to texts[n-1] in the order of an exchange sort by
// compare_names, ties included. Returns 0, or 1 when memory ran out (the
// texts are then left as they were).
int sort_matches(char** texts, std::size_t n, const code_page* cp);

// Compares two names letter case aside by the code page: <0, 0 or >0.
int compare_names(const char* a, const char* b, const code_page* cp);

#endif
