#include "cli/alias_match.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_code_pages.h"

namespace {

TEST(NameCouldMatch, KeepsEveryMatchTheSystemMakesOfTheNameItself)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool double_byte;
        bool expected;
    };
    // Three bytes a character, as with UTF-8 for the ANSI code page.
    std::string longest;
    for (int i = 0; i < 250; ++i)
        longest += "\xE3\x81\x82";
    longest += ".dbfx";
    const std::string too_long = std::string(800, 'a') + ".dbfx";
    const Case cases[] = {
        {"*.dbf", "a.dbf", false, true},
        {"*.dbf", "x.dbfx", false, false},
        {"*.dbf", "orders.dbf1", false, false},
        {"*.dbf", "old.dbf~", false, false},
        {"*.dbf", "a.b.dbf", false, true},
        {"*.dbf", ".dbf", false, true},   // a star matches nothing too
        {"*.DBF", "a.dbf", false, true},  // letter case aside
        {"a*.dbf", "ab.dbfx", false, false},
        {"*.*", "readme", false, true},  // every name, with or without a dot
        {"*.*", "a.b.c", false, true},
        {"a*.*", "abc", false, true},
        {"*", "x.dbfx", false, true},
        {"abc.", "abc", false, true},  // a trailing dot: no extension
        {"abc.", "abcd", false, false},
        {"a?.dbf", "a.dbf", false, true},  // '?' before a dot may match nothing
        {"a?.dbf", "a1.dbf", false, true},
        {"a?.dbf", "a12.dbf", false, false},
        {"a??", "a", false, true},  // and at the end
        {"a??", "a1", false, true},
        {"a??", "a123", false, false},
        {"?", "", false, true},
        {"?b", "b", false, false},  // nowhere else
        {"*.db?", "a.db", false, true},
        {"*.db?", "a.dbff", false, false},
        {"a.b", "a", false, false},                   // a dot before a letter must be there
        {"abcdefghij.*", "abcdefghij", false, true},  // dots and wildcards after the end
        {"abcdefghij.*.*", "abcdefghij", false, true},
        {"#*~*", "#long name.dbf", false, false},   // the alias's '~' is not the name's
        {"_*", "+a_.dbf", false, false},            // a match starts at the first byte
        {"*.dbf .", "long name.dbf", false, true},  // a blank and a dot, both dropped
        {"*.dbf ", "a.dbf", false, true},           // trailing blanks and dots may be dropped
        {"*.dbf.", "a.dbf", false, true},
        {"<.dbf", "x.dbfx", false, true},  // the system's own wildcards: no judgement
        {"a*b*c*d", "aXbYcZd", false, true},
        {"a*b*c*d", "aXbYcZdE", false, false},
        {"\xC9*", "\xE9.dbf", false, false},  // beyond ASCII by the table: the fake's is ASCII
        {"\xA2*", "\xA1.dbf", true, true},    // a single byte by its upper-case form
        {"\x82\x81*", "\x82\x60.dbf", true, true},  // a two-byte letter by its upper-case form
        {"\x82\x81*", "\x82\x61.dbf", true, false},
        {"?.dbf", "\x95\x5C.dbf", true, true},       // '?' takes a two-byte character whole
        {"?\x5C.dbf", "\x95\x5C.dbf", true, false},  // whose second byte is no character
        {"??.dbf", "\x95\x5C.dbf", false, true},     // in single-byte mode, two
        {"\x95*", "\x95\x5C.dbf", true, false},
        {"*.dbf", longest.c_str(), false, false},  // a listing's longest names are judged
        // longer than any name a listing gives: taken as a match
        {"*.dbf", too_long.c_str(), false, true},
    };
    for (const Case& c : cases) {
        code_page cp = c.double_byte ? double_byte() : single_byte();
        EXPECT_EQ(name_could_match(c.pattern, c.name, &cp), c.expected)
            << c.pattern << " against " << c.name << (c.double_byte ? " (double-byte)" : "");
    }
}

}  // namespace
