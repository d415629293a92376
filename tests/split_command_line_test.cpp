#include "cli/split_command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_code_pages.h"

namespace {

// Each argument as its marker byte followed by its text, the line read from
// a heap block of exactly the given bytes.
std::vector<std::string> split_block(const std::string& block, const code_page& cp)
{
    char* line = static_cast<char*>(std::malloc(block.size()));
    std::memcpy(line, block.data(), block.size());
    int count = -1;
    char** marked = nullptr;
    EXPECT_EQ(split_command_line(line, &cp, &count, &marked), 0);
    std::free(line);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(std::string(1, marked[i][0]) + (marked[i] + 1));
        std::free(marked[i]);
    }
    EXPECT_EQ(marked[count], nullptr);
    std::free(marked);
    return args;
}

// A read past the terminator is an overflow under the address sanitizer in
// the exact-size block, and takes in the text after it in the other one.
std::vector<std::string> split(const std::string& line, const code_page& cp)
{
    std::vector<std::string> args = split_block(line + '\0', cp);
    EXPECT_EQ(split_block(line + std::string("\0 x\" y", 6), cp), args)
        << "text after the terminator was read: [" << line << "]";
    return args;
}

struct Case {
    const char* line;
    std::vector<std::string> args;  // marker byte, then the text
};

void expect_splits(const std::vector<Case>& cases, const code_page& cp)
{
    for (const Case& c : cases)
        EXPECT_EQ(split(c.line, cp), c.args) << "line: [" << c.line << "]";
}

TEST(SplitCommandLine, FollowsTheDocumentedExamples)
{
    expect_splits(
        {
            {"p \"a b c\" d e", {"pp", "\"a b c", "dd", "ee"}},
            {"p \"ab\\\"c\" \"\\\\\" d", {"pp", "\"ab\"c", "\"\\", "dd"}},
            {"p a\\\\\\b d\"e f\"g h", {"pp", "aa\\\\\\b", "dde fg", "hh"}},
            {"p a\\\\\\\"b c d", {"pp", "aa\\\"b", "cc", "dd"}},
            {"p a\\\\\\\\\"b c\" d e", {"pp", "aa\\\\b c", "dd", "ee"}},
            {"p \"a\"\"b\" c", {"pp", "\"a\"b", "cc"}},
            {"p a \"\" b", {"pp", "aa", "\"", "bb"}},
            {"p \"a\\\\\" b", {"pp", "\"a\\", "bb"}},
        },
        single_byte());
}

TEST(SplitCommandLine, HandlesQuotesBlanksAndBackslashes)
{
    expect_splits(
        {
            // only space and tab separate; a run of them is one separator
            {"p \t a\t\t b  ", {"pp", "aa", "bb"}},
            {"p a\vb\rc", {"pp", "aa\vb\rc"}},
            // a quoted part inside an argument; the marker is the first byte as typed
            {"p x\"*\".dbf", {"pp", "xx*.dbf"}},
            {"p \"my dir\"\\*.dbf", {"pp", "\"my dir\\*.dbf"}},
            // "" inside quotes gives a quote and quoting goes on
            {"p \"a\"\"b c\" d", {"pp", "\"a\"b c", "dd"}},
            {"p \"\"\"\"", {"pp", "\"\""}},
            // a line that ends inside quotes ends the argument there
            {"p \"a b", {"pp", "\"a b"}},
            {"p a\"", {"pp", "aa"}},
            // empty arguments stay, wherever they stand
            {"p \"\"", {"pp", "\""}},
            {"p \"\" \"\"", {"pp", "\"", "\""}},
            {"p \"\"\"", {"pp", "\"\""}},
            // backslashes at the end, or before a non-quote, are literal
            {"p a\\", {"pp", "aa\\"}},
            {"p \\\\server\\share", {"pp", "\\\\\\server\\share"}},
            // an even run before a quote gives half and the quote acts
            {"p \\\\\"a b\"", {"pp", "\\\\a b"}},
            // an odd run gives half and a literal quote, marker still the backslash
            {"p \\\"a b", {"pp", "\\\"a", "bb"}},
            // a closing quote preceded by an escaped one
            {"p \"a\\\"\" b", {"pp", "\"a\"", "bb"}},
            {"p %PATH% ^&", {"pp", "%%PATH%", "^^&"}},
        },
        single_byte());
}

TEST(SplitCommandLine, TakesTheProgramNameByItsOwnRules)
{
    expect_splits(
        {
            // quotes in the name are dropped and protect blanks; marker is the line's first byte
            {"\"C:\\Program Files\\cpstamp.exe\" -list",
             {"\"C:\\Program Files\\cpstamp.exe", "--list"}},
            {"C:\\a\"b c\"\\p.exe x", {"CC:\\ab c\\p.exe", "xx"}},
            // backslashes before a quote stay literal in the name
            {"a\\\"b c\" d", {"aa\\b c", "dd"}},
            // "" in the name is no literal quote
            {"\"\"p x", {"\"p", "xx"}},
            // a wildcard in the name is kept for the expansion to see
            {"c*.exe x", {"cc*.exe", "xx"}},
            // a blank at the very start leaves the name empty
            {" p x", {" ", "pp", "xx"}},
            // an empty line still gives entry 0
            {"", {std::string(1, '\0')}},
            {"p", {"pp"}},
            {"p   ", {"pp"}},
        },
        single_byte());
}

TEST(SplitCommandLine, StepsOverTwoByteCharactersWhole)
{
    // clang-format off
    expect_splits({
        // 0x95 0x5C: the 0x5C is no backslash, so the quote after it acts
        {"p \x95\\\"a b\"", {"pp", "\x95\x95\\a b"}},
        // a second byte 0x22 is not a quote; 0x20 is not a blank
        {"p \x81\" x", {"pp", "\x81\x81\"", "xx"}},
        {"p \x81 x", {"pp", "\x81\x81 x"}},
        {"\x95\\ \"x\"", {"\x95\x95\\", "\"x"}},
        // nor at the very end of the line, inside quotes or out
        {"p a\x81\"", {"pp", "aa\x81\""}},
        {"p \"a\x81\"", {"pp", "\"a\x81\""}},
        {"p\x81\"", {"pp\x81\""}},
        // full-width letters pass unchanged
        {"p \x82\x60\x82\x81.dbf", {"pp", "\x82\x82\x60\x82\x81.dbf"}},
        // a lead byte at the very end stands alone
        {"p a\x95", {"pp", "aa\x95"}},
        {"p \x95", {"pp", "\x95\x95"}},
        {"p \"a\x95", {"pp", "\"a\x95"}},
        {"p a\\\x95", {"pp", "aa\\\x95"}},
        {"\x95", {"\x95\x95"}},
        // 0xA0 to 0xDF are single-byte characters
        {"p \xB1\"a b\"", {"pp", "\xB1\xB1" "a b"}},
    }, double_byte());
    // clang-format on
}

TEST(SplitCommandLine, TakesHighBytesSinglyInSingleByteMode)
{
    expect_splits(
        {
            {"p \x95\\\"a b\"", {"pp", "\x95\x95\"a", "bb"}},
        },
        single_byte());
}

}  // namespace
