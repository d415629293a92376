// The program's own wildcard expansion on real directories. No shell is
// involved, so every pattern reaches the program as typed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "exchange_sort.h"
#include "messages.h"
#include "run_support.h"

namespace {

TEST(WildcardExpansion, ReplacesPatternsByTheirSortedMatches)
{
    struct Case {
        const char* what;
        std::vector<std::string> entries;  // made before the run
        std::vector<std::string> args;
        std::string out;  // with "\n" line ends
        int status;
        std::vector<std::string> patched;  // files that get value; all others stay
        unsigned char value = 0x57;
    };
    // clang-format off
    const Case cases[] = {
        // Sorted letter case aside, each name spelt as the directory holds it.
        {"sorted", {"b.dbf", "A.DBF", "c.dbf"}, {"-c", "87", "*.dbf"},
         success_line("A.DBF") + success_line("b.dbf") + success_line("c.dbf"), 0,
         {"A.DBF", "b.dbf", "c.dbf"}},
        // Nothing matches: the pattern goes on as a name.
        {"no match", {"a.txt"}, {"-c", "87", "*.dbf"}, open_error("*.dbf"), 1, {}},
        // The prefix comes as typed, the names from the directory.
        {"prefix", {"sub/", "sub/b.dbf", "sub/a.dbf", "top.dbf"}, {"-c", "87", "sub/*.dbf"},
         success_line("sub/a.dbf") + success_line("sub/b.dbf"), 0, {"sub/a.dbf", "sub/b.dbf"}},
        // "." and ".." are dropped, other dot files kept.
        {"dot files", {".x", "a.dbf"}, {"-c", "87", ".*"}, success_line(".x"), 0, {".x"}},
        {"only the dot entries", {"a.dbf"}, {"-c", "87", ".*"}, open_error(".*"), 1, {}},
        // A directory is a match like any other name.
        {"directory match", {"sub/", "x.dbf"}, {"-c", "87", "s*"}, open_error("sub"), 1, {}},
        // A wildcard before the last separator matches nothing.
        {"wildcard in the directory part", {"dir1/", "dir1/x.dbf"}, {"-c", "87", "dir*/x.dbf"},
         open_error("dir*/x.dbf"), 1, {}},
        // Each pattern's names are sorted among themselves only.
        {"two patterns", {"a2.dbf", "b2.dbf", "a1.dbf", "b1.dbf"}, {"-c", "87", "b*", "a*"},
         success_line("b1.dbf") + success_line("b2.dbf") + success_line("a1.dbf") +
             success_line("a2.dbf"),
         0, {"a1.dbf", "a2.dbf", "b1.dbf", "b2.dbf"}},
        // An empty argument stays an entry: a name that cannot be opened.
        {"empty argument", {"a.dbf"}, {"-c", "87", "", "a.dbf"}, open_error(""), 1, {}},
        // Entries are counted after the expansion. One match: two entries,
        // not "-list", so the usage text.
        {"one match for the only argument", {"a.dbf"}, {"*.dbf"}, usage_text, 1, {}},
        // Three matches: patch mode, with b.dbf as the value.
        {"three matches for the only argument", {"a.dbf", "b.dbf", "c.dbf"}, {"*.dbf"},
         wrong_value_text + usage_text, 1, {}},
        // The value argument is expanded too: "?" becomes the name "7".
        {"value from a name", {"7", "t.dbf"}, {"-c", "?", "t.dbf"}, success_line("t.dbf"), 0,
         {"t.dbf"}, 7},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_entries(dir, c.entries);
        run_result r = run_cpstamp(c.args, dir.path());
        EXPECT_EQ(r.out, as_printed(c.out));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
        expect_tables(dir, c.entries, c.patched, c.value);
    }
}

// The names of dir in the order the directory yields them.
std::vector<std::string> listing_order(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* entry = d != nullptr ? readdir(d) : nullptr) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (d != nullptr)
        closedir(d);
    return names;
}

int compare_ascii_folded(const std::string& a, const std::string& b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0;; ++i) {
        int ca = i < a.size() ? fold(static_cast<unsigned char>(a[i])) : 0;
        int cb = i < b.size() ? fold(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

TEST(WildcardExpansion, OrdersCaseTwinsAsTheExchangeSortDoes)
{
    if (target_is_windows())
        GTEST_SKIP() << "one Windows directory cannot hold names that differ only in case";
    temp_dir dir;
    make_entries(dir, {"b.dbf", "B.DBF", "a.dbf", "A.dbf", "c.DBF", "C.dbf", "ab.dbf"});
    // Where equal names end depends on the order the directory lists them.
    const std::vector<std::string> names =
        exchange_sorted(listing_order(dir.path()), [](const std::string& a, const std::string& b) {
            return compare_ascii_folded(a, b) < 0;
        });
    std::string expected;
    for (const std::string& name : names)
        expected += success_line(name);
    run_result r = run_cpstamp({"-c", "87", "*.dbf"}, dir.path());
    EXPECT_EQ(r.out, as_printed(expected));
    EXPECT_EQ(r.status, 0);
}

// Runs "-c 87 pattern" in a directory of entries and checks that exactly the
// names given, in that order, were patched.
void expect_matches(const std::vector<std::string>& entries, const std::string& pattern,
                    const std::vector<std::string>& matches)
{
    temp_dir dir;
    make_entries(dir, entries);
    run_result r = run_cpstamp({"-c", "87", pattern}, dir.path());
    std::string out;
    for (const std::string& name : matches)
        out += success_line(name);
    EXPECT_EQ(r.out, matches.empty() ? open_error(pattern) : out);
    EXPECT_EQ(r.status, matches.empty() ? 1 : 0);
    EXPECT_EQ(r.err, "");
    expect_tables(dir, entries, matches);
}

TEST(WildcardExpansion, PosixMatcherTakesExactlyTheNamesThatFit)
{
    if (target_is_windows())
        GTEST_SKIP() << "the POSIX matcher; on Windows the listing matches";
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::string pattern;
        std::vector<std::string> matches;  // in the order patched
    };
    const std::vector<std::string> fold_edges = {"A.x", "Z.x", "@.x", "[.x", "`.x", "{.x"};
    // clang-format off
    const Case cases[] = {
        // After a failed try the pattern starts again behind the star.
        {"star retries the whole rest", {"a.dbf", "a.dxbf", "a.dbfx", "adbf", "ab.dbf"}, "*.dbf",
         {"a.dbf", "ab.dbf"}},
        {"question mark is one character", {"a.dbf", "a1.dbf", "ab.dbf", "a12.dbf", "b1.dbf"},
         "a?.dbf", {"a1.dbf", "ab.dbf"}},
        {"trailing star matches nothing too", {"sub", "sub.dbf", "su", "xsub"}, "sub*",
         {"sub", "sub.dbf"}},
        // Only A to Z fold; their neighbours stay themselves.
        {"A folds", fold_edges, "a.*", {"A.x"}},
        {"Z folds", fold_edges, "z.*", {"Z.x"}},
        {"@ is not `", fold_edges, "@.*", {"@.x"}},
        {"` is not @", fold_edges, "`.*", {"`.x"}},
        {"[ is not {", fold_edges, "[.*", {"[.x"}},
        {"{ is not [", fold_edges, "{.*", {"{.x"}},
        // A star steps over a whole character, so no pattern byte meets the
        // tail of one.
        {"star takes whole characters", {"\xC3\xA9.u", "x\xA9.u"}, "*\xA9.u", {"x\xA9.u"}},
        // Byte 0xFF folds to itself and sorts last, not as a terminator.
        {"bytes at the top sort last", {"b.dbf", "\xFF.dbf", "a.dbf", "\xFE.dbf"}, "*.dbf",
         {"a.dbf", "b.dbf", "\xFE.dbf", "\xFF.dbf"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_matches(c.entries, c.pattern, c.matches);
    }
}

TEST(WildcardExpansion, PosixQuestionMarkTakesOneUtf8CharacterOrOneStrayByte)
{
    if (target_is_windows())
        GTEST_SKIP() << "the POSIX matcher; on Windows the listing matches";
    struct Sequence {
        const char* bytes;
        std::size_t characters;  // how many '?' it takes
    };
    const Sequence sequences[] = {
        {"a", 1},
        {"\x80", 1},  // a stray continuation byte
        {"\xBF", 1},
        {"\xC0\x80", 2},  // overlong two-byte forms
        {"\xC1\xBF", 2},
        {"\xC2\x80", 1},  // U+0080, the first of two bytes
        {"\xC3\xA9", 1},
        {"\xDF\xBF", 1},      // U+07FF, the last
        {"\xC3x", 2},         // a lead byte without its continuation
        {"\xC3\xE9", 2},      // nor with another lead after it
        {"\xE0\x9F\xBF", 3},  // overlong three-byte form
        {"\xE0\xA0\x80", 1},  // U+0800
        {"\xE0\xBF\xBF", 1},
        {"\xE1\x80\x80", 1},
        {"\xE1\x80x", 3},  // cut short
        {"\xE2\x82\xAC", 1},
        {"\xEC\xBF\xBF", 1},
        {"\xED\x80\x80", 1},  // U+D000
        {"\xED\x9F\xBF", 1},  // U+D7FF, below the surrogates
        {"\xED\xA0\x80", 3},  // a surrogate
        {"\xEE\x80\x80", 1},
        {"\xEF\xBF\xBF", 1},      // U+FFFF
        {"\xF0\x8F\xBF\xBF", 4},  // overlong four-byte form
        {"\xF0\x90\x80\x80", 1},  // U+10000
        {"\xF0\xBF\xBF\xBF", 1},
        {"\xF0\x90\x80x", 4},  // cut short at each place
        {"\xF1\x80x\x80", 4},
        {"\xF1\x80\x80\x80", 1},
        {"\xF3\xBF\xBF\xBF", 1},
        {"\xF4\x80\x80\x80", 1},
        {"\xF4\x8F\xBF\xBF", 1},  // U+10FFFF, the last
        {"\xF4\x90\x80\x80", 4},  // beyond it
        {"\xF5\x80\x80\x80", 4},  // never a lead byte
        {"\xFF", 1},
    };
    std::vector<std::string> entries;
    for (const Sequence& s : sequences)
        entries.push_back(std::string(s.bytes) + ".u");
    for (std::size_t count = 1; count <= 4; ++count) {
        SCOPED_TRACE(std::to_string(count) + " question marks");
        std::vector<std::string> matches;
        for (const Sequence& s : sequences) {
            if (s.characters == count)
                matches.push_back(std::string(s.bytes) + ".u");
        }
        // No capital letters here, so the program's order is the bytes'.
        std::sort(matches.begin(), matches.end());
        expect_matches(entries, std::string(count, '?') + ".u", matches);
    }
}

TEST(WildcardExpansion, TakesAnExistingNameWithWildcardsAsItStands)
{
    if (target_is_windows())
        GTEST_SKIP() << "Windows file names cannot hold '*' or '?'";
    temp_dir dir;
    // b1 is there for b? to match, were it expanded.
    make_entries(dir, {"*.dbf", "a.dbf", "b?", "b1"});
    run_result r = run_cpstamp({"-c", "87", "*.dbf", "b?"}, dir.path());
    EXPECT_EQ(r.out, as_printed(success_line("*.dbf") + success_line("b?")));
    EXPECT_EQ(r.status, 0);
    expect_tables(dir, {"*.dbf", "a.dbf", "b?", "b1"}, {"*.dbf", "b?"});
}

TEST(WildcardExpansion, EndsWithStatus255WhereverMemoryRunsOutDuringIt)
{
    // A static program loads no preloaded library: its test build, the same
    // code with malloc wrapped, fails instead.
    const std::string fault_exe = env_or("CPSTAMP_ALLOC_FAULT_EXE");
    const std::string shim = CPSTAMP_ALLOC_SHIM;
    if (fault_exe.empty() && (!target_takes_preload() || shim.empty()))
        GTEST_SKIP() << "needs the allocation-failure shim, which only a dynamically linked "
                        "build without sanitizers preloads, or a static build's test build "
                        "(CPSTAMP_ALLOC_FAULT_EXE)";
    temp_dir dir;
    const std::vector<std::string> tables = {"b.dbf", "a.dbf", "c.dbf"};
    make_entries(dir, tables);
    const std::vector<std::string> args = {"-c", "87", "*.dbf", "x*"};
    // Malloc fails at the n-th call, as the variable says.
    auto failing = [&](const std::string& variable) {
        return [&, variable](int n) {
            const std::string fault = variable + "=" + std::to_string(n);
            if (!fault_exe.empty())
                return run_process(cpstamp_command(args, {}, fault_exe), dir.path(), {fault});
            return run_process(cpstamp_command(args), dir.path(), {"LD_PRELOAD=" + shim, fault});
        };
    };
    // Malloc fails from the n-th call on. Up to some n that lands in the
    // expansion; from there on it lands in the patching, which reports the
    // file it could not open.
    run_result r;
    const int failed_runs =
        count_out_of_memory_runs(failing("CPSTAMP_FAIL_MALLOC_FROM"), dir, tables, 1000, r);
    ASSERT_FALSE(HasFailure());
    // The split arguments, the nodes, three matches, the listing, the sort
    // and the vector all allocate: far more than ten calls each failed.
    EXPECT_GT(failed_runs, 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(open_error("a.dbf"), 0), 0u) << r.out;

    // Under a real limit the small requests after a large failed one still
    // succeed, so each call of the expansion fails once more alone: a step
    // that took its failure for success and went on would show here.
    EXPECT_EQ(count_out_of_memory_runs(failing("CPSTAMP_FAIL_MALLOC_AT"), dir, tables,
                                       failed_runs + 2, r),
              failed_runs);
    ASSERT_FALSE(HasFailure());
    // The first one after the expansion is the first file's.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, open_error("a.dbf"));
    expect_tables(dir, tables, {});
}

TEST(WildcardExpansion, ListingThatRunsOutOfMemoryOrBreaksOffEndsWithStatus255)
{
    const std::string shim = CPSTAMP_SYSTEM_FAULT_SHIM;
    if (!target_takes_preload() || shim.empty())
        GTEST_SKIP() << "needs the system fault shim, which only a native, dynamically linked "
                        "build without sanitizers preloads";
    const std::string enomem = std::to_string(ENOMEM);
    enum outcome { out_of_memory, no_match, listed };
    struct Case {
        const char* what;
        std::string fault;
        outcome expected;
    };
    const Case cases[] = {
        // opendir allocates a large buffer, which can fail where small
        // requests would not.
        {"opendir out of memory", "CPSTAMP_FAIL_OPENDIR=" + enomem, out_of_memory},
        {"readdir out of memory at once", "CPSTAMP_FAIL_READDIR=1:" + enomem, out_of_memory},
        // Four calls: ".", ".." and at least one match have been read.
        {"readdir out of memory after a match", "CPSTAMP_FAIL_READDIR=4:" + enomem, out_of_memory},
        {"directory that cannot be read", "CPSTAMP_FAIL_OPENDIR=" + std::to_string(EACCES),
         no_match},
        // A read error breaks the listing off as surely as memory does.
        {"readdir fails at once", "CPSTAMP_FAIL_READDIR=1:" + std::to_string(EIO), out_of_memory},
        {"readdir fails after a match", "CPSTAMP_FAIL_READDIR=4:" + std::to_string(EIO),
         out_of_memory},
        // The end of a listing leaves errno as it was.
        {"errno left over from a call that succeeded", "CPSTAMP_OPENDIR_ERRNO=" + enomem, listed},
    };
    const std::string exe = cpstamp_exe();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::vector<std::string> named = {"a.dbf", "b.dbf"};
        const std::vector<std::string> in_sub = {"sub/c.dbf", "sub/d.dbf"};
        make_entries(dir, {"a.dbf", "b.dbf", "sub/", "sub/c.dbf", "sub/d.dbf"});
        // Files before the pattern, which a run that went on would patch.
        run_result r = run_process({exe, "-c", "87", "a.dbf", "b.dbf", "sub/*.dbf"}, dir.path(),
                                   {"LD_PRELOAD=" + shim, c.fault});
        const std::string both = success_line("a.dbf") + success_line("b.dbf");
        if (c.expected == out_of_memory) {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, out_of_memory_text);
            EXPECT_EQ(r.out, "");
        } else if (c.expected == no_match) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, both + open_error("sub/*.dbf"));
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, both + success_line("sub/c.dbf") + success_line("sub/d.dbf"));
        }
        const std::vector<std::string> none;
        expect_tables(dir, in_sub, c.expected == listed ? in_sub : none);
        expect_tables(dir, named, c.expected == out_of_memory ? none : named);
    }
}

TEST(WildcardExpansion, ListingThatTheSystemBreaksOffEndsWithStatus255)
{
    if (target_is_windows())
        GTEST_SKIP()
            << "getdents64 is Linux's; the Windows build's listing fails in its test build";
    if (target_is_emulated())
        GTEST_SKIP() << "strace would trace the emulator";
    // The first getdents64 gives about a thousand of these names; the
    // second fails, at once or after the last name.
    struct Case {
        const char* what;
        int tables;
        const char* injection;
    };
    const Case cases[] = {
        {"after the first thousand", 3000, "inject=getdents64:error=EIO:when=2"},
        {"after the last name", 3, "inject=getdents64:error=EIO:when=2"},
        {"at once", 3, "inject=getdents64:error=EIO:when=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::vector<std::string> tables;
        for (int i = 0; i < c.tables; ++i)
            tables.push_back("t" + std::to_string(i) + ".dbf");
        make_entries(dir, tables);
        // LeakSanitizer cannot run under ptrace.
        run_result r = run_process({"strace", "-qq", "-o", "/dev/null", "-e", c.injection,
                                    cpstamp_exe(), "-c", "87", "*.dbf"},
                                   dir.path(), {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, out_of_memory_text);
        EXPECT_EQ(r.out, "");
        expect_tables(dir, tables, {});
    }
}

}  // namespace
