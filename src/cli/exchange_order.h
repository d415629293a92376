// The order in which a pattern's matches are handed on: that of an exchange
// sort by compare_names, ties included, reached in O(n log n).
#ifndef CPSTAMP_EXCHANGE_ORDER_H
#define CPSTAMP_EXCHANGE_ORDER_H

#include "cli/expand.h"

// Puts the texts of the run that starts at first and reaches to the end of
// its list in the order of an exchange sort by compare_names, ties included.
// Returns 0, or 1 when memory ran out (the run is then left as it was).
int sort_matches(expand_node* first, const code_page* cp);

// Compares two names letter case aside by the code page: <0, 0 or >0.
int compare_names(const char* a, const char* b, const code_page* cp);

#endif
