#include "cli/exchange_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "exchange_sort.h"
#include "fake_code_pages.h"

namespace {

using strings = std::vector<std::string>;

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// compare_names as the reference sort's order.
auto by_compare_names(const code_page* cp)
{
    return [cp](const std::string& a, const std::string& b) {
        return compare_names(a.c_str(), b.c_str(), cp) < 0;
    };
}

// A fold that maps bytes from 0x80 up as well, as a code page's table might.
code_page high_fold()
{
    code_page cp = single_byte();
    for (int b = 0xC0; b <= 0xDE; ++b) {
        if (b != 0xD7)
            cp.fold[b] = static_cast<unsigned char>(b + 0x20);
    }
    cp.fold[0x8A] = 0x9A;
    return cp;
}

strings sorted_by_sort_matches(const strings& names, const code_page* cp)
{
    strings storage = names;
    std::vector<char*> texts;
    for (std::string& name : storage)
        texts.push_back(&name[0]);
    EXPECT_EQ(sort_matches(texts.data(), texts.size(), cp), 0);
    strings sorted;
    for (const char* text : texts)
        sorted.emplace_back(text);
    return sorted;
}

TEST(ExchangeOrder, FollowsTheWorkedExampleOfItsSource)
{
    // The queue of xy, XY and Xy turns once for a and once for b; z does
    // nothing.
    code_page cp = single_byte();
    EXPECT_EQ(sorted_by_sort_matches({"xy", "a", "XY", "z", "Xy", "b"}, &cp),
              (strings{"a", "b", "XY", "Xy", "xy", "z"}));
}

TEST(CompareNames, FoldsAndOrdersByTheCodePage)
{
    struct Case {
        const char* a;
        const char* b;
        bool double_byte;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"B.DBF", "b.dbf", false, 0},               // letter case aside
        {"a_b.dbf", "aab.dbf", false, -1},          // folded to lower case: '_' before letters
        {"ab", "abc", false, -1},                   // the shorter sorts first
        {"\xC9", "\xE9", false, -1},                // no folding beyond ASCII
        {"\xE9", "z", false, 1},                    // bytes compare unsigned
        {"b\xE9.dbf", "c.dbf", false, -1},         // the first difference decides
        {"\x80", "\xFF", false, -1},
        {"\xA1", "\xA2", false, -1},                // the fake's fold is for multibyte mode only
        {"\xA1", "\xA2", true, 0},                  // single bytes fold by the code page
        {"\x82\x81", "\x82\x60", true, 0},          // a two-byte character folds to upper case
        {"\x82\x81", "\x82\x61", true, -1},         // after folding, 0x8260 < 0x8261
        {"x\x81", "x", true, 0},                    // a lead byte before the end ends the text
        {"x\x81", "x\x81\x40", true, -1},
        {"\x82\x60", "z", true, 1},                 // 16-bit values: 0x8260 > 0x7A
        {"a\x95\x5C" "b", "A\x95\x5C" "B", true, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        code_page cp = c.double_byte ? double_byte() : single_byte();
        EXPECT_EQ(sign(compare_names(c.a, c.b, &cp)), c.expected)
            << c.a << " vs " << c.b << (c.double_byte ? " (double-byte)" : "");
        EXPECT_EQ(sign(compare_names(c.b, c.a, &cp)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(SortMatches, GivesTheExchangeSortsOrderOnListingsFullOfTies)
{
    struct Mode {
        code_page cp;
        std::string prefix;    // the same for every name
        std::string alphabet;  // the rest is drawn from these bytes
    };
    const Mode modes[] = {
        // Case variants and '_', which sorts between upper and lower case.
        {single_byte(), "", "aAbB_"},
        // Names that first differ around their eighth byte.
        {single_byte(), "sUb/t00", "aAbB_"},
        // Bytes from 0x80 up, which fill all eight bits of a key byte, with
        // and without a fold for them.
        {single_byte(), "", "aAbB_\x80\xC9\xE9\xFF"},
        {single_byte(), "sUb/t00", "aAbB_\x80\xC9\xE9\xFF"},
        {high_fold(), "", "aAbB_\x80\x8A\x9A\xC9\xE9\xFF"},
        {high_fold(), "sUb/t00", "aAbB_\x80\x8A\x9A\xC9\xE9\xFF"},
        // Full-width a and A (82 81, 82 60), 95 5C, and folding single bytes.
        {double_byte(), "", std::string("aA\xA1\xA2\x82\x81\x60\x95\x5C", 9)},
    };
    std::mt19937 random(20240611);
    for (const Mode& mode : modes) {
        for (int trial = 0; trial < 3000; ++trial) {
            std::size_t count = random() % 40;
            std::size_t longest = 1 + random() % 4;
            strings names;
            for (std::size_t i = 0; i < count; ++i) {
                std::string name = mode.prefix;
                for (std::size_t k = random() % (longest + 1); k > 0; --k)
                    name += mode.alphabet[random() % mode.alphabet.size()];
                names.push_back(name);
            }
            ASSERT_EQ(sorted_by_sort_matches(names, &mode.cp),
                      exchange_sorted(names, by_compare_names(&mode.cp)))
                << "trial " << trial << (mode.cp.double_byte ? " (double-byte)" : "")
                << " prefix \"" << mode.prefix << "\"";
        }
    }
}

TEST(SortMatches, OrdersEveryPairAsCompareNamesDoes)
{
    // Most pairs are decided by a number made of the first eight folded
    // bytes: it must never order two names otherwise than the comparison,
    // whether they differ within those bytes or only after them.
    const code_page pages[] = {single_byte(), high_fold()};
    const std::string alphabet = "aAbBcz_.\x01\x7F\x80\x8A\x9A\xC9\xE9\xFF";
    std::mt19937 random(8);
    auto draw = [&](std::size_t length) {
        std::string text;
        for (; length > 0; --length)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    for (const code_page& cp : pages) {
        for (int trial = 0; trial < 20000; ++trial) {
            std::string shared = draw(random() % 12);
            std::string a = shared + draw(random() % 4);
            std::string b = shared + draw(random() % 4);
            // Listed as a, b: b goes first only when it compares below a.
            strings expected =
                compare_names(b.c_str(), a.c_str(), &cp) < 0 ? strings{b, a} : strings{a, b};
            ASSERT_EQ(sorted_by_sort_matches({a, b}, &cp), expected) << "trial " << trial;
        }
    }
}

TEST(SortMatches, GivesTheExchangeSortsOrderWhereEveryNameHasTwins)
{
    // Each listing draws a few words and lists each in two to four case
    // spellings, shuffled: every name ties with another, groups meet in the
    // merges of up to 80 names, and the words end before, at and after the
    // sixteenth byte past what all names share, where the compared key ends.
    const strings words = {
        "a",
        "a_",
        "ab",
        "abcdefghijklmno",
        "abcdefghijklmnop",
        "abcdefghijklmnopa",
        "abcdefghijklmnopb",
        "abcdefghijklmnopq_long",
        "b",
    };
    const std::string prefixes[] = {"", "sub/", "Dir/tAbLe_"};
    code_page cp = single_byte();
    std::mt19937 random(31);
    for (const std::string& prefix : prefixes) {
        for (int trial = 0; trial < 2000; ++trial) {
            strings names;
            for (std::size_t count = 1 + random() % 20; count > 0; --count) {
                const std::string& word = words[random() % words.size()];
                for (std::size_t spelling = 2 + random() % 3; spelling > 0; --spelling) {
                    std::string name = prefix + word;
                    for (char& c : name) {
                        if (c >= 'a' && c <= 'z' && random() % 2)
                            c = static_cast<char>(c - 'a' + 'A');
                    }
                    names.push_back(name);
                }
            }
            std::shuffle(names.begin(), names.end(), random);
            ASSERT_EQ(sorted_by_sort_matches(names, &cp),
                      exchange_sorted(names, by_compare_names(&cp)))
                << "trial " << trial << " prefix \"" << prefix << "\"";
        }
    }
}

TEST(SortMatches, HandlesLargeGroupsOfEqualNames)
{
    // Every case variant of one word, in a shuffled listing with smaller and
    // larger names mixed in: one large group turned many times.
    code_page cp = single_byte();
    strings names;
    for (int bits = 0; bits < 256; ++bits) {
        std::string name = "abcdefgh";
        for (int k = 0; k < 8; ++k) {
            if (bits & (1 << k))
                name[k] = static_cast<char>(name[k] - 'a' + 'A');
        }
        names.push_back(name);
        names.push_back(bits % 3 ? "a" + std::to_string(bits) : "b" + std::to_string(bits));
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    EXPECT_EQ(sorted_by_sort_matches(names, &cp), exchange_sorted(names, by_compare_names(&cp)));
}

}  // namespace
