#ifndef CPSTAMP_LANGIDS_H
#define CPSTAMP_LANGIDS_H

// Prints the reference list of known language ID values.
void print_language_ids();

#endif
