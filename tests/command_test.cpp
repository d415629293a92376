#include "cli/command.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ParseLanguageId, FollowsTheValueRules)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // clang-format off
    const Case cases[] = {
        {"87", 87},
        {"+87", 87},
        {" 87", 87},                // leading blank
        {"\t\n\v\f\r 87", 87},      // all six white-space bytes
        {"\xa0" "87", 0},           // no other byte is white space
        {"\x85" "87", 0},
        {"\x08" "87", 0},           // nor the bytes either side of tab to CR
        {"\x0E" "87", 0},
        {"12abc", 12},              // trailing text ignored
        {"1:", 1},                  // ':' and '/' border the digits and are none
        {"1/", 1},
        {":1", 0},
        {"/1", 0},
        {"0", 0},
        {"-0", 0},
        {"abc", 0},
        {"0x57", 0},
        {"", 0},
        {"- 87", 0},                // no blank after the sign
        {"+-87", 0},                // one sign only
        {"-1", -1},
        {"300", 300},
        {"256", 256},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},  // wraps into the negative range
        {"-2147483648", INT32_MIN},
        {"4294967296", 0},          // 2^32
        {"4294967383", 87},         // 2^32 + 87
        {"-4294967295", 1},
        {"00000000000000000000000000087", 87},
        {"99999999999999999999999999999", -1610612737},  // (10^29 - 1) mod 2^32
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(parse_language_id(c.text), c.value) << "text: \"" << c.text << "\"";
}

}  // namespace
