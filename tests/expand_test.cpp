#include "cli/expand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_code_pages.h"

namespace {

// A listing that yields chosen names for chosen patterns, in the order given,
// each with its alias if it has one, and remembers what it was asked.
struct fake_listing {
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::string> aliases;
    std::set<std::string> elsewhere;  // names that would open something else
    std::vector<std::string> asked;
    std::vector<std::size_t> directory_lengths;  // as handed with each pattern asked
    bool out_of_memory = false;
    std::size_t breaks_off_after = 0;  // names given before the listing fails; 0: never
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
    if (listing->breaks_off_after > 0 && listing->next >= listing->breaks_off_after) {
        listing->open = nullptr;
        return -1;
    }
    const std::string& name = (*listing->open)[listing->next++];
    entry->name = name.c_str();
    auto alias = listing->aliases.find(name);
    entry->alias = alias != listing->aliases.end() ? alias->second.c_str() : "";
    entry->leads_elsewhere = listing->elsewhere.count(name) != 0;
    return 0;
}

int fake_list_first(const char* pattern, std::size_t directory_length, list_entry* entry)
{
    listing->asked.push_back(pattern);
    listing->directory_lengths.push_back(directory_length);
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
        status = expand_wildcards(static_cast<int>(marked.size()), marked.data(), &cp, &directory,
                                  &argc, &argv);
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

TEST(FindWildcard, StepsOverTwoByteCharactersWhole)
{
    struct Case {
        const char* text;
        bool double_byte;
        std::size_t expected;
    };
    // clang-format off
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
    // clang-format on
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
        {"C:*.dbf", "\\/:", false, 2},            // the colon of a drive letter
        {"\\*.dbf", "\\/:", false, 1},            // a separator as the first byte
        {"ab:*.dbf", "\\/:", false, no_listing},  // a colon at the third byte
        {":*.dbf", "\\/:", false, no_listing},    // a colon at the first byte
        {"C:sub\\*.dbf", "\\/:", false, 6},       // the nearest separator counts
        {"a\\b:*", "\\/:", false, no_listing},
        {"sub\\*.dbf", "/", false, 0},  // POSIX: a backslash is a name's
        {"ab:*.dbf", "/", false, 0},    // POSIX: so is a colon
        {":*.dbf", "/", false, 0},
        {"a/b/*.dbf", "/", false, 4},
        {"/*", "/", false, 1},
        {"\x95\x5C*.dbf", "\\/:", true, 0},  // 0x5C as a second byte is no separator
        {"x\x95\x5C\\*", "\\/:", true, 4},
        {"\x81\\\\*", "\\/:", true, 3},       // 81 5C is one character, then a '\'
        {"\x95\x5C*.dbf", "\\/:", false, 2},  // in single-byte mode it is one
    };
    for (const Case& c : cases) {
        code_page cp = c.double_byte ? double_byte() : single_byte();
        std::size_t prefix = 99;
        int status =
            directory_prefix(c.text, find_wildcard(c.text, &cp), &cp, c.separators, &prefix);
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
        {{}, "*.dbf", "*.dbf"},           // nothing matches
        {{".", ".."}, ".*", ".*"},        // only the dot entries
        {{".", "..", ".x"}, ".*", ".x"},  // the dot entries are dropped
        {{"x"}, "?", "x"},                // a value argument is expanded too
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
        std::size_t directory_length;  // handed to the listing with the pattern
    };
    const Case cases[] = {
        {"sub\\*.dbf", "\\/:", {"sub\\a.dbf"}, true, 4},
        {"sub/*.dbf", "\\/:", {"sub/a.dbf"}, true, 4},
        {"C:*.dbf", "\\/:", {"C:a.dbf"}, true, 2},
        {"D:sub\\*.dbf", "\\/:", {"D:sub\\a.dbf"}, true, 6},
        {"ab:*.dbf", "\\/:", {"ab:*.dbf"}, false, 0},  // the colon rule: no listing
        {"sub\\*.dbf", "/", {"a.dbf"}, true, 0},       // POSIX: no prefix before a '\'
        {"ab:*.dbf", "/", {"a.dbf"}, true, 0},
        {"a/b/*.dbf", "/", {"a/b/a.dbf"}, true, 4},
    };
    for (const Case& c : cases) {
        fake.names.clear();
        fake.asked.clear();
        fake.directory_lengths.clear();
        fake.names[c.pattern] = {"a.dbf"};
        strings expected = {"p"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(expand({" p", std::string(" ") + c.pattern}, c.separators), expected)
            << c.pattern << " with " << c.separators;
        EXPECT_EQ(fake.asked.size(), c.listed ? 1u : 0u) << c.pattern;
        if (c.listed) {
            EXPECT_EQ(fake.directory_lengths, std::vector<std::size_t>{c.directory_length})
                << c.pattern;
        }
    }
}

TEST_F(ExpandWildcards, TakesTwoByteCharactersWholeInMultibyteMode)
{
    cp = double_byte();
    // 95 5C is one character: the pattern has neither prefix nor a '\'.
    const std::string pair_5c = "\x95\x5C";
    fake.names[pair_5c + "*.dbf"] = {pair_5c + "b.dbf", pair_5c + "A.dbf"};
    // '*' as a second byte is no wildcard: no listing is asked.
    EXPECT_EQ(expand({" p", " " + pair_5c + "*.dbf", " \x81*"}),
              (strings{"p", pair_5c + "A.dbf", pair_5c + "b.dbf", "\x81*"}));
    EXPECT_EQ(fake.asked, strings{pair_5c + "*.dbf"});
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
    // The names after the break would be left out unseen. What the earlier
    // pattern and the first names made is freed, as the sanitizers check.
    fake.names["b*"] = {"b1"};
    fake.names["a*"] = {"a1", "a2", "a3", "a4"};
    for (std::size_t after : {1u, 3u}) {
        fake.breaks_off_after = after;
        EXPECT_EQ(expand({" p", " b*", " x", " a*"}), strings{}) << after;
        EXPECT_EQ(status, 1) << after;
    }
}

TEST_F(ExpandWildcards, HoldsVectorsFarLongerThanItsFirstRoom)
{
    // Plain arguments and many matches mixed, so that the vector grows with
    // both in it; a listing that breaks off after that frees every match.
    // 16 and 32 entries fill a room exactly, with the closing null after
    // them, as the sanitizers check.
    struct Case {
        int plain;    // arguments before the pattern
        int matches;  // of the pattern
    };
    const Case cases[] = {{1, 13}, {10, 20}, {20, 300}};
    for (const Case& c : cases) {
        const int entries = 1 + c.plain + c.matches + 1;
        SCOPED_TRACE(std::to_string(entries) + " entries");
        strings listed;
        for (int i = c.matches - 1; i >= 0; --i)
            listed.push_back("m" + std::to_string(1000 + i));
        fake.names["m*"] = listed;
        strings args = {" p"};
        strings expected = {"p"};
        for (int i = 0; i < c.plain; ++i) {
            args.push_back(" x" + std::to_string(i));
            expected.push_back("x" + std::to_string(i));
        }
        args.push_back(" m*");
        expected.insert(expected.end(), listed.rbegin(), listed.rend());
        args.push_back(" y");
        expected.push_back("y");
        fake.breaks_off_after = 0;
        EXPECT_EQ(expand(args), expected);
        EXPECT_EQ(status, 0);

        fake.breaks_off_after = static_cast<std::size_t>(c.matches) * 2 / 3;
        EXPECT_EQ(expand(args), strings{});
        EXPECT_EQ(status, 1);
    }
}

TEST_F(ExpandWildcards, HandsOnAnEmptyVectorForNoArguments)
{
    EXPECT_EQ(expand({}), strings{});
    EXPECT_EQ(status, 0);
}

TEST_F(ExpandWildcards, MatchesNothingWithAWildcardBeforeTheLastSeparator)
{
    // The system can resolve such a part away and list another directory
    // than the prefix names; the listing is never asked.
    struct Case {
        const char* pattern;
        const char* separators;
        bool double_byte;
        const char* entry;  // nullptr: the pattern as it stands, not listed
    };
    const Case cases[] = {
        {"sub\\*\\..\\..\\*.dbf", "\\/:", false, nullptr},
        {"*.dbf\\.", "\\/:", false, nullptr},
        {"*.dbf/", "\\/:", false, nullptr},
        {"s*/x.dbf", "\\/:", false, nullptr},
        {"*.dbf:x", "\\/:", false, nullptr},  // a colon after it, too
        {"dir*/x.dbf", "/", false, nullptr},
        {"dir*\\x.dbf", "/", false, "a.dbf"},       // POSIX: a backslash is a name's
        {"*\x95\x5C.dbf", "\\/:", true, "a.dbf"},   // 95 5C is one character
        {"*\x95\x5C.dbf", "\\/:", false, nullptr},  // in single-byte mode, a '\'
        {"sub\\*.dbf", "\\/:", false, "sub\\a.dbf"},
    };
    for (const Case& c : cases) {
        fake.names.clear();
        fake.asked.clear();
        fake.names[c.pattern] = {"a.dbf"};
        cp = c.double_byte ? double_byte() : single_byte();
        EXPECT_EQ(expand({" p", std::string(" ") + c.pattern}, c.separators),
                  (strings{"p", c.entry != nullptr ? c.entry : c.pattern}))
            << c.pattern << " with " << c.separators;
        EXPECT_EQ(fake.asked.size(), c.entry != nullptr ? 1u : 0u) << c.pattern;
    }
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

TEST_F(ExpandWildcards, StepsOverALongPathPrefixWhereABackslashSeparates)
{
    struct Case {
        const char* pattern;
        const char* separators;
        const char* entry;  // with "a.dbf" listed for the pattern
        bool listed;
    };
    const Case cases[] = {
        {"\\\\?\\C:\\data\\a.dbf", "\\/:", "\\\\?\\C:\\data\\a.dbf", false},
        {"\\\\?\\C:\\data\\*.dbf", "\\/:", "\\\\?\\C:\\data\\a.dbf", true},
        {"\\\\?\\UNC\\server\\share\\*.dbf", "\\/:", "\\\\?\\UNC\\server\\share\\a.dbf", true},
        {"\\\\?\\C:\\d?ta\\a.dbf", "\\/:", "\\\\?\\C:\\d?ta\\a.dbf", false},
        {"x\\\\?\\a.dbf", "\\/:", "x\\\\?\\a.dbf", false},  // only at the start
        // only "\\?\": with another fourth byte, or a slash, its '?' is a
        // wildcard before the last separator
        {"\\\\?/C:\\data\\*.dbf", "\\/:", "\\\\?/C:\\data\\*.dbf", false},
        {"\\\\?xC:\\data\\*.dbf", "\\/:", "\\\\?xC:\\data\\*.dbf", false},
        {"\\\\?\\a.dbf", "/", "a.dbf", true},  // POSIX: a name like any
    };
    for (const Case& c : cases) {
        fake.names.clear();
        fake.asked.clear();
        fake.names[c.pattern] = {"a.dbf"};
        EXPECT_EQ(expand({" p", std::string(" ") + c.pattern}, c.separators),
                  (strings{"p", c.entry}))
            << c.pattern << " with " << c.separators;
        EXPECT_EQ(fake.asked.size(), c.listed ? 1u : 0u) << c.pattern;
    }
}

TEST_F(ExpandWildcards, NeverHandsOnANameThatWouldOpenSomethingElse)
{
    // Such a name, and a name listed once more (which stands for an entry no
    // name reaches), gives way to the pattern where it sorts, so that the run
    // ends there as at a name it cannot open; the matches after it go.
    struct Case {
        strings listed;
        std::set<std::string> elsewhere;
        strings entries;
    };
    const Case cases[] = {
        {{"z.dbf", "nul.dbf", "a.dbf"}, {"nul.dbf"}, {"a.dbf", "*.dbf"}},
        {{"g.dbf.", "g.dbf", "b.dbf"}, {"g.dbf."}, {"b.dbf", "g.dbf", "*.dbf"}},
        {{"nul.dbf", "con.dbf"}, {"nul.dbf", "con.dbf"}, {"*.dbf"}},
        {{"a.dbf", "b.dbf"}, {}, {"a.dbf", "b.dbf"}},
        {{"d.dbf", "C).dbf", "b.dbf", "C).dbf"}, {}, {"b.dbf", "C).dbf", "*.dbf"}},
        // a repeat that sorts apart from its first, a tie between them
        {{"a.dbf", "A.DBF", "a.dbf", "b.dbf"}, {}, {"a.dbf", "A.DBF", "*.dbf"}},
    };
    for (const Case& c : cases) {
        fake.names["*.dbf"] = c.listed;
        fake.elsewhere = c.elsewhere;
        strings expected = {"p"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        expected.push_back("x");
        EXPECT_EQ(expand({" p", " *.dbf", " x"}), expected) << c.listed.front();
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
