// Code pages for the fuzz targets, picked by one input byte.
#ifndef CPSTAMP_FUZZ_CODE_PAGES_H
#define CPSTAMP_FUZZ_CODE_PAGES_H

#include "cli/system_interface.h"

// choice % 3 gives 0: single-byte; 1: lead bytes as in code page 932; 2: as
// in 936, 949 and 950.
inline code_page fuzz_code_page(unsigned choice)
{
    code_page cp;
    single_byte_defaults(&cp);
    auto set_lead_bytes = [&cp](int first, int last) {
        for (int b = first; b <= last; ++b)
            cp.lead[b] = 1;
    };
    switch (choice % 3u) {
    case 1:
        set_lead_bytes(0x81, 0x9f);
        set_lead_bytes(0xe0, 0xfc);
        cp.double_byte = 1;
        break;
    case 2:
        set_lead_bytes(0x81, 0xfe);
        cp.double_byte = 1;
        break;
    default:
        break;
    }
    return cp;
}

#endif
