#include "command.h"

#include <cstdio>
#include <cstring>

#include "langids/langids.h"
#include "patch/patch.h"

namespace {

bool is_white_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::int32_t parse_language_id(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_white_space(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Unsigned arithmetic wraps modulo 2^32 by definition; overlong values
    // wrap rather than saturate or fail.
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    // Two's complement reading without an implementation-defined conversion.
    if (value <= 0x7fffffffu)
        return static_cast<std::int32_t>(value);
    return -static_cast<std::int32_t>(0xffffffffu - value) - 1;
}

void print_usage()
{
    std::fputs("\ncpstamp v1.0 - sets the language ID byte of dBase table files\n", stdout);
    std::fputs("\tUsage: cpstamp -c # file.dbf [file2.dbf ...]\n", stdout);
    std::fputs("\tWhere '#' : codepage number (decimal).\n", stdout);
    std::fputs("\tEnter cpstamp -list for a list of possible values.\n", stdout);
    std::fputs("\tWildcards (i.e. *.dbf) can be used as filename to process ALL dBase\n", stdout);
    std::fputs("\tfile in the directory.\n", stdout);
}

int cpstamp_main(int argc, char** argv)
{
    if (argc >= 4) {
        // Entry 1 is the option; any text there is taken as "-c".
        std::int32_t value = parse_language_id(argv[2]);
        if (value == 0) {
            std::fputs("Error: Wrong value!\n", stdout);
            print_usage();
            return 1;
        }
        return patch_files(value, argc - 3, argv + 3);
    }
    if (argc == 2 && std::strcmp(argv[1], "-list") == 0) {
        print_language_ids();
        return 1;
    }
    print_usage();
    return 1;
}
