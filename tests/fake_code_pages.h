// Code pages for the tests: single-byte mode as on POSIX, and a double-byte
// one shaped like code page 932.
#ifndef CPSTAMP_FAKE_CODE_PAGES_H
#define CPSTAMP_FAKE_CODE_PAGES_H

#include "cli/system_interface.h"

namespace {

inline code_page single_byte()
{
    code_page cp;
    single_byte_defaults(&cp);
    return cp;
}

// Full-width a..z (82 81..82 9A) upper-case to A..Z (82 60..82 79), as in
// code page 932.
inline unsigned fake_upper_pair(unsigned char lead, unsigned char trail)
{
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A)
        return 0x8260u + (trail - 0x81u);
    return static_cast<unsigned>(lead) << 8 | trail;
}

// Lead bytes as in code page 932, where 0x5C is a common second byte, and
// one made-up pair of single-byte letters: 0xA1 upper case, 0xA2 lower.
inline code_page double_byte()
{
    code_page cp = single_byte();
    cp.double_byte = 1;
    for (int b = 0x81; b <= 0x9F; ++b)
        cp.lead[b] = 1;
    for (int b = 0xE0; b <= 0xFC; ++b)
        cp.lead[b] = 1;
    cp.fold[0xA1] = 0xA2;
    cp.upper[0xA2] = 0xA1;
    cp.upper_pair = fake_upper_pair;
    return cp;
}

}  // namespace

#endif
