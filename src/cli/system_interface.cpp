#include "system_interface.h"

void single_byte_defaults(code_page* cp)
{
    cp->double_byte = 0;
    cp->upper_pair = nullptr;
    for (int b = 0; b < 256; ++b) {
        cp->lead[b] = 0;
        cp->fold[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
        cp->upper[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    }
}
