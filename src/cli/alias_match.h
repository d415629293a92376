// Telling a listing's matches of a long name from its matches of the 8.3
// alias alone, which the user never asked for.
#ifndef CPSTAMP_ALIAS_MATCH_H
#define CPSTAMP_ALIAS_MATCH_H

#include "cli/system_interface.h"

// Whether the system's listing could have matched name itself, rather than
// its 8.3 alias, against pattern, one component with no separator. The
// listing's forms are kept: '*' matches any run of characters, '?' one
// character or, before a '.' or at the end, none, and a '.' followed by
// wildcards alone also matches the end of a name, so that "*.*" matches
// every name and "x." a name without an extension. Letters match in either
// case by the code page. Where the system might match, this matches too.
bool name_could_match(const char* pattern, const char* name, const code_page* cp);

#endif
