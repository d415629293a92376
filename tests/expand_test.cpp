#include "cli/expand.h"
#include "cli/alias_match.h"
#include "cli/exchange_order.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fake_code_pages.h"

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// A listing that yields chosen names for chosen patterns, in the order given,
// each with its alias if it has one, and remembers what it was asked.
struct fake_listing {
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::string> aliases;
    std::vector<std::string> asked;
    bool out_of_memory = false;
    bool breaks_off = false;  // fails after the first name
    const std::vector<std::string>* open = nullptr;
    std::size_t next = 0;
};

fake_listing* listing = nullptr;

int fake_list_next(list_entry* entry)
{
    if (listing->open == nullptr || listing->next >= listing->open->size()) {
        listing->open = nullptr;
        return 1;
    }
    if (listing->breaks_off && listing->next > 0) {
        listing->open = nullptr;
        return -1;
    }
    const std::string& name = (*listing->open)[listing->next++];
    entry->name = name.c_str();
    auto alias = listing->aliases.find(name);
    entry->alias = alias != listing->aliases.end() ? alias->second.c_str() : "";
    return 0;
}

int fake_list_first(const char* pattern, list_entry* entry)
{
    listing->asked.push_back(pattern);
    if (listing->out_of_memory)
        return -1;
    auto found = listing->names.find(pattern);
    if (found == listing->names.end())
        return 1;
    listing->open = &found->second;
    listing->next = 0;
    return fake_list_next(entry);
}

class ExpandWildcards : public ::testing::Test {
protected:
    void SetUp() override { listing = &fake; }
    void TearDown() override { listing = nullptr; }

    // Runs the expansion on arguments given as marker byte + text and
    // returns the vector's entries.
    std::vector<std::string> expand(const std::vector<std::string>& args,
                                    const char* separators = "\\/:")
    {
        std::vector<std::string> storage = args;
        std::vector<char*> marked;
        std::set<const char*> own;
        for (std::string& s : storage) {
            marked.push_back(&s[0]);
            own.insert(&s[0] + 1);
        }
        directory_listing directory{separators, fake_list_first, fake_list_next};
        int argc = -1;
        char** argv = nullptr;
        status = expand_wildcards(static_cast<int>(marked.size()), marked.data(), &cp, &directory, &argc,
                                  &argv);
        std::vector<std::string> entries;
        if (status != 0)
            return entries;
        for (int i = 0; i < argc; ++i) {
            entries.emplace_back(argv[i]);
            if (own.count(argv[i]) == 0)
                std::free(argv[i]);
        }
        EXPECT_EQ(argv[argc], nullptr);
        std::free(argv);
        return entries;
    }

    fake_listing fake;
    code_page cp = single_byte();
    int status = -1;
};

using strings = std::vector<std::string>;

TEST(CompareNames, FoldsAndOrdersByTheCodePage)
{
    struct Case {
        const char* a;
        const char* b;
        bool double_byte;
        int expected;
    };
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
    for (const Case& c : cases) {
        code_page cp = c.double_byte ? double_byte() : single_byte();
        EXPECT_EQ(sign(compare_names(c.a, c.b, &cp)), c.expected)
            << c.a << " vs " << c.b << (c.double_byte ? " (double-byte)" : "");
        EXPECT_EQ(sign(compare_names(c.b, c.a, &cp)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(FindWildcard, StepsOverTwoByteCharactersWhole)
{
    struct Case {
        const char* text;
        bool double_byte;
        std::size_t expected;
    };
    const Case cases[] = {
        {"*.dbf", false, 0},
        {"a?c", false, 1},
        {"abc", false, 3},          // none: the length
        {"\x81*", false, 1},        // every byte a character
        {"\x81*.dbf", true, 6},     // '*' is the second byte of a character
        {"\x81?a*", true, 3},
        {"ab\x81", true, 3},        // a lead byte at the end is no character
        {"", true, 0},
    };
    for (const Case& c : cases) {
        code_page cp = c.double_byte ? double_byte() : single_byte();
        EXPECT_EQ(find_wildcard(c.text, &cp), c.expected) << c.text;
    }
}

TEST(DirectoryPrefix, StopsAtTheNearestSeparatorThatBeginsACharacter)
{
    const int no_listing = -1;
    struct Case {
        const char* text;
        const char* separators;
        bool double_byte;
        int expected;  // prefix length, or no_listing
    };
    const Case cases[] = {
        {"*.dbf", "\\/:", false, 0},
        {"sub\\*.dbf", "\\/:", false, 4},
        {"sub/*.dbf", "\\/:", false, 4},
        {"C:*.dbf", "\\/:", false, 2},              // the colon of a drive letter
        {"\\*.dbf", "\\/:", false, 1},              // a separator as the first byte
        {"ab:*.dbf", "\\/:", false, no_listing},    // a colon at the third byte
        {":*.dbf", "\\/:", false, no_listing},      // a colon at the first byte
        {"C:sub\\*.dbf", "\\/:", false, 6},         // the nearest separator counts
        {"a\\b:*", "\\/:", false, no_listing},
        {"sub\\*.dbf", "/", false, 0},              // POSIX: a backslash is a name's
        {"ab:*.dbf", "/", false, 0},                // POSIX: so is a colon
        {":*.dbf", "/", false, 0},
        {"a/b/*.dbf", "/", false, 4},
        {"/*", "/", false, 1},
        {"\x95\x5C*.dbf", "\\/:", true, 0},         // 0x5C as a second byte is no separator
        {"x\x95\x5C\\*", "\\/:", true, 4},
        {"\x81\\\\*", "\\/:", true, 3},             // 81 5C is one character, then a '\'
        {"\x95\x5C*.dbf", "\\/:", false, 2},        // in single-byte mode it is one
    };
    for (const Case& c : cases) {
        code_page cp = c.double_byte ? double_byte() : single_byte();
        std::size_t prefix = 99;
        int status = directory_prefix(c.text, find_wildcard(c.text, &cp), &cp, c.separators,
                                      &prefix);
        if (c.expected == no_listing) {
            EXPECT_EQ(status, 1) << c.text;
        } else {
            EXPECT_EQ(status, 0) << c.text;
            EXPECT_EQ(prefix, static_cast<std::size_t>(c.expected)) << c.text;
        }
    }
}

TEST_F(ExpandWildcards, ReplacesAPatternByItsSortedMatchesAsListed)
{
    fake.names["*.dbf"] = {".", "..", "b.dbf", "A.DBF", "c.dbf", "b\xE9.dbf"};
    EXPECT_EQ(expand({" cpstamp", " -c", " 87", " *.dbf"}),
              (strings{"cpstamp", "-c", "87", "A.DBF", "b.dbf", "b\xE9.dbf", "c.dbf"}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake.asked, strings{"*.dbf"});
}

TEST_F(ExpandWildcards, LeavesArgumentsWithoutMatchesAsTheyAre)
{
    struct Case {
        strings listed;  // what the listing yields for the pattern
        const char* pattern;
        const char* entry;
    };
    const Case cases[] = {
        {{}, "*.dbf", "*.dbf"},                    // nothing matches
        {{".", ".."}, ".*", ".*"},                 // only the dot entries
        {{".", "..", ".x"}, ".*", ".x"},           // the dot entries are dropped
        {{"x"}, "?", "x"},                         // a value argument is expanded too
    };
    for (const Case& c : cases) {
        fake.names.clear();
        fake.names[c.pattern] = c.listed;
        EXPECT_EQ(expand({" p", std::string(" ") + c.pattern}), (strings{"p", c.entry}))
            << c.pattern;
    }
}

TEST_F(ExpandWildcards, TakesQuotedAndPlainArgumentsUnchanged)
{
    fake.names["*.dbf"] = {"a.dbf"};
    fake.names["cp*"] = {"cpstamp"};
    // Entry 0 is expanded like any other; a quoted pattern and an empty
    // argument go on as they are, and only the unquoted pattern is listed.
    EXPECT_EQ(expand({" cp*", "\"*.dbf", "\"", " ", " plain", "\"\"*.dbf", " *.dbf"}),
              (strings{"cpstamp", "*.dbf", "", "", "plain", "\"*.dbf", "a.dbf"}));
    EXPECT_EQ(fake.asked, (strings{"cp*", "*.dbf"}));
}

TEST_F(ExpandWildcards, SortsEachPatternsMatchesAmongThemselves)
{
    fake.names["b*.dbf"] = {"b2.dbf", "b1.dbf"};
    fake.names["a*.dbf"] = {"a2.dbf", "a1.dbf"};
    EXPECT_EQ(expand({" p", " b*.dbf", " a*.dbf", " b*.dbf"}),
              (strings{"p", "b1.dbf", "b2.dbf", "a1.dbf", "a2.dbf", "b1.dbf", "b2.dbf"}));
}

TEST_F(ExpandWildcards, OrdersNamesThatCompareEqualAsTheExchangeSortDoes)
{
    // Listed as b1, b2, a with b1 and b2 equal: they end as a, b2, b1.
    fake.names["*"] = {"B", "b", "a"};
    EXPECT_EQ(expand({" p", " *"}), (strings{"p", "a", "b", "B"}));
}

TEST_F(ExpandWildcards, PutsThePrefixAsTypedBeforeEachName)
{
    struct Case {
        const char* pattern;
        const char* separators;
        strings entries;
        bool listed;
    };
    const Case cases[] = {
        {"sub\\*.dbf", "\\/:", {"sub\\a.dbf"}, true},
        {"sub/*.dbf", "\\/:", {"sub/a.dbf"}, true},
        {"C:*.dbf", "\\/:", {"C:a.dbf"}, true},
        {"ab:*.dbf", "\\/:", {"ab:*.dbf"}, false},  // the colon rule: no listing
        {"sub\\*.dbf", "/", {"a.dbf"}, true},       // POSIX: no prefix before a '\'
        {"ab:*.dbf", "/", {"a.dbf"}, true},
    };
    for (const Case& c : cases) {
        fake.names.clear();
        fake.asked.clear();
        fake.names[c.pattern] = {"a.dbf"};
        strings expected = {"p"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(expand({" p", std::string(" ") + c.pattern}, c.separators), expected)
            << c.pattern << " with " << c.separators;
        EXPECT_EQ(fake.asked.size(), c.listed ? 1u : 0u) << c.pattern;
    }
}

TEST_F(ExpandWildcards, TakesTwoByteCharactersWholeInMultibyteMode)
{
    cp = double_byte();
    // 95 5C is one character: the pattern has neither prefix nor a '\'.
    fake.names["\x95\x5C*.dbf"] = {"\x95\x5C" "b.dbf", "\x95\x5C" "A.dbf"};
    // '*' as a second byte is no wildcard: no listing is asked.
    EXPECT_EQ(expand({" p", " \x95\x5C*.dbf", " \x81*"}),
              (strings{"p", "\x95\x5C" "A.dbf", "\x95\x5C" "b.dbf", "\x81*"}));
    EXPECT_EQ(fake.asked, strings{"\x95\x5C*.dbf"});
}

TEST_F(ExpandWildcards, FailsWithNothingHandedOnWhenTheListingRunsOutOfMemory)
{
    fake.names["a*"] = {"a1", "a2"};
    fake.out_of_memory = true;
    EXPECT_EQ(expand({" p", " x", " a*"}), strings{});
    EXPECT_EQ(status, 1);
}

TEST_F(ExpandWildcards, FailsWithNothingHandedOnWhenTheListingBreaksOff)
{
    // The names after the first would be left out unseen.
    fake.names["a*"] = {"a1", "a2"};
    fake.breaks_off = true;
    EXPECT_EQ(expand({" p", " x", " a*"}), strings{});
    EXPECT_EQ(status, 1);
}

TEST_F(ExpandWildcards, SkipsEntriesThatOnlyTheirAliasMatches)
{
    // As a listing that matches 8.3 aliases too gives them. An entry that
    // has no alias, or whose alias is its name, was matched by that name.
    fake.names["*.dbf"] = {"a.dbf", "x.dbfx", "orders.dbf1", "old.dbf~", "B.DBF", "c.dbfz"};
    fake.aliases = {{"x.dbfx", "X~1.DBF"},
                    {"orders.dbf1", "ORDERS~1.DBF"},
                    {"old.dbf~", "OLDDBF~1.DBF"},
                    {"c.dbfz", "c.dbfz"}};
    fake.names["sub\\*.dbf"] = {"x.dbfx", "long name.dbf"};
    fake.aliases["long name.dbf"] = "LONGNA~1.DBF";
    fake.names["x*"] = {"x.dbfx"};
    EXPECT_EQ(expand({" p", " *.dbf", " sub\\*.dbf", " x*"}),
              (strings{"p", "a.dbf", "B.DBF", "c.dbfz", "sub\\long name.dbf", "x.dbfx"}));
    // Nothing left: the pattern goes on as a name.
    fake.names["*.dbf"] = {"x.dbfx"};
    EXPECT_EQ(expand({" p", " *.dbf"}), (strings{"p", "*.dbf"}));
}

TEST(NameCouldMatch, KeepsEveryMatchTheSystemMakesOfTheNameItself)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool double_byte;
        bool expected;
    };
    const std::string too_long = std::string(600, 'a') + ".dbfx";
    const Case cases[] = {
        {"*.dbf", "a.dbf", false, true},
        {"*.dbf", "x.dbfx", false, false},
        {"*.dbf", "orders.dbf1", false, false},
        {"*.dbf", "old.dbf~", false, false},
        {"*.dbf", "a.b.dbf", false, true},
        {"*.dbf", ".dbf", false, true},          // a star matches nothing too
        {"*.DBF", "a.dbf", false, true},         // letter case aside
        {"a*.dbf", "ab.dbfx", false, false},
        {"*.*", "readme", false, true},          // every name, with or without a dot
        {"*.*", "a.b.c", false, true},
        {"a*.*", "abc", false, true},
        {"*", "x.dbfx", false, true},
        {"abc.", "abc", false, true},            // a trailing dot: no extension
        {"abc.", "abcd", false, false},
        {"a?.dbf", "a.dbf", false, true},        // '?' before a dot may match nothing
        {"a?.dbf", "a1.dbf", false, true},
        {"a?.dbf", "a12.dbf", false, false},
        {"a??", "a", false, true},               // and at the end
        {"a??", "a1", false, true},
        {"a??", "a123", false, false},
        {"?", "", false, true},
        {"?b", "b", false, false},               // nowhere else
        {"*.db?", "a.db", false, true},
        {"*.db?", "a.dbff", false, false},
        {"a.b", "a", false, false},              // a dot before a letter must be there
        {"*.dbf ", "a.dbf", false, true},        // trailing blanks and dots may be dropped
        {"*.dbf.", "a.dbf", false, true},
        {"<.dbf", "x.dbfx", false, true},        // the system's own wildcards: no judgement
        {"a*b*c*d", "aXbYcZd", false, true},
        {"a*b*c*d", "aXbYcZdE", false, false},
        {"\xC9*", "\xE9.dbf", false, false},     // beyond ASCII by the table: the fake's is ASCII
        {"\xA2*", "\xA1.dbf", true, true},       // a single byte by its upper-case form
        {"\x82\x81*", "\x82\x60.dbf", true, true},   // a two-byte letter by its upper-case form
        {"\x82\x81*", "\x82\x61.dbf", true, false},
        {"?.dbf", "\x95\x5C.dbf", true, true},      // '?' takes a two-byte character whole
        {"?\x5C.dbf", "\x95\x5C.dbf", true, false},  // whose second byte is no character
        {"??.dbf", "\x95\x5C.dbf", false, true},    // in single-byte mode, two
        {"\x95*", "\x95\x5C.dbf", true, false},
        // longer than any name a listing gives: taken as a match
        {"*.dbf", too_long.c_str(), false, true},
    };
    for (const Case& c : cases) {
        code_page cp = c.double_byte ? double_byte() : single_byte();
        EXPECT_EQ(name_could_match(c.pattern, c.name, &cp), c.expected)
            << c.pattern << " against " << c.name << (c.double_byte ? " (double-byte)" : "");
    }
}

// The exchange sort itself, as the order's reference.
strings exchange_sorted(strings names, const code_page* cp)
{
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (compare_names(names[j].c_str(), names[i].c_str(), cp) < 0)
                std::swap(names[i], names[j]);
        }
    }
    return names;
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
    std::vector<expand_node> nodes(storage.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i] = {&storage[i][0], i + 1 < nodes.size() ? &nodes[i + 1] : nullptr, 0};
    EXPECT_EQ(sort_matches(nodes.empty() ? nullptr : &nodes[0], cp), 0);
    strings sorted;
    for (const expand_node& node : nodes)
        sorted.emplace_back(node.text);
    return sorted;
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
            ASSERT_EQ(sorted_by_sort_matches(names, &mode.cp), exchange_sorted(names, &mode.cp))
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
            strings expected = compare_names(b.c_str(), a.c_str(), &cp) < 0 ? strings{b, a}
                                                                              : strings{a, b};
            ASSERT_EQ(sorted_by_sort_matches({a, b}, &cp), expected) << "trial " << trial;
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
    EXPECT_EQ(sorted_by_sort_matches(names, &cp), exchange_sorted(names, &cp));
}

}  // namespace
