// The facts of the code page in force that the command-line handling needs:
// which bytes begin two-byte characters, and how letters compare letter case
// aside. The platform fills them once per run; the tests make their own.
#ifndef CPSTAMP_CODE_PAGE_H
#define CPSTAMP_CODE_PAGE_H

#include <cstddef>

struct code_page {
    int double_byte;          // 1: bytes marked in lead[] begin two-byte characters
    unsigned char lead[256];  // 1 for a lead byte; all 0 in single-byte mode
    unsigned char fold[256];  // what a single-byte character compares as
    // Upper-case form of a single-byte character, as the file system matches
    // names letter case aside.
    unsigned char upper[256];
    // Upper-case form of the two-byte character lead:trail as one 16-bit value
    // (lead in the high eight bits). Used in double-byte mode only.
    unsigned (*upper_pair)(unsigned char lead, unsigned char trail);
};

// Bytes taken by the character at p: 2 for a lead byte with a byte after it,
// else 1. A lead byte just before the terminator stands alone.
inline std::size_t character_width(const unsigned char* p, const code_page* cp)
{
    return cp->double_byte && cp->lead[p[0]] && p[1] != '\0' ? 2 : 1;
}

#endif
