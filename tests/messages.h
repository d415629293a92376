// The program's own texts, written with "\n" line ends as the program has
// them (as_printed gives the Windows form), so that a change of a message
// is a change of one line here.
#ifndef CPSTAMP_MESSAGES_H
#define CPSTAMP_MESSAGES_H

#include <string>

// Printed whenever the arguments make no run.
inline const std::string usage_text =
    "\ncpstamp v1.0 - sets the language ID byte of dBase table files\n"
    "\tUsage: cpstamp -c # file.dbf [file2.dbf ...]\n"
    "\tWhere '#' : codepage number (decimal).\n"
    "\tEnter cpstamp -list for a list of possible values.\n"
    "\tWildcards (i.e. *.dbf) can be used as filename to process ALL dBase\n"
    "\tfile in the directory.\n";

// Printed before the usage text for a value that is zero or no number.
inline const std::string wrong_value_text = "Error: Wrong value!\n";

inline std::string success_line(const std::string& name)
{
    return "File " + name + " was successfully patched!\n";
}

inline std::string open_error(const std::string& name)
{
    return "\nError: Can't open file " + name + "!\n";
}

inline std::string seek_error(const std::string& name)
{
    return "Error: Couldn't move file pointer! File: " + name + "\n";
}

inline std::string write_error(const std::string& name)
{
    return "Error: Couldn't write byte to file! File: " + name + "\n";
}

// What standard error receives when memory runs out, before status 255: the
// same bytes, CR LF included, on every platform.
inline const std::string out_of_memory_text =
    "\r\nruntime error R6008\r\n- not enough space for arguments\r\n";

#endif
