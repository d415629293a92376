#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "messages.h"
#include "run_support.h"

namespace {

// The rows as printed, written out here rather than taken from the program,
// so that a slip in either shows as a difference.
// clang-format off
const char* const expected_rows[] = {
    "1: \tParadox 'ascii'\n",
    "2: \tParadox 'intl'\n",
    "3: \tParadox 'japan'\n",
    "4: \tParadox 'nordan'\n",
    "5: \tParadox 'nordan40'\n",
    "6: \tParadox 'swedfin'\n",
    "8: \tdBASE DAN cp865\n",
    "9: \tdBASE NLD cp437\n",
    "10: \tdBASE NLD cp850\n",
    "11: \tdBASE FIN cp437\n",
    "13: \tdBASE FRA cp437\n",
    "14: \tdBASE FRA cp850\n",
    "15: \tdBASE DEU cp437\n",
    "16: \tdBASE DEU cp850\n",
    "17: \tdBASE ITA cp437\n",
    "18: \tdBASE ITA cp850\n",
    "19: \tdBASE JPN cp932\n",
    "20: \tdBASE ESP cp850\n",
    "21: \tdBASE SVE cp437\n",
    "22: \tdBASE SVE cp850\n",
    "23: \tdBASE NOR cp865\n",
    "24: \tdBASE ESP cp437\n",
    "25: \tdBASE ENG cp437\n",
    "26: \tdBASE ENG cp850\n",
    "27: \tdBASE ENU cp437\n",
    "28: \tdBASE FRC cp863\n",
    "29: \tdBASE FRC cp850\n",
    "31: \tdBASE CSY cp852\n",
    "32: \tdBASE CSY cp867\n",
    "34: \tdBASE HUN cp852\n",
    "35: \tdBASE PLK cp852\n",
    "36: \tdBASE PTG cp860\n",
    "37: \tdBASE PTB cp850\n",
    "38: \tdBASE RUS cp866\n",
    "39: \tBorland DAN Latin-1\n",
    "40: \tBorland NLD Latin-1\n",
    "41: \tBorland FIN Latin-1\n",
    "42: \tBorland FRA Latin-1\n",
    "43: \tBorland FRC Latin-1\n",
    "44: \tBorland DEU Latin-1\n",
    "45: \tBorland ISL Latin-1\n",
    "46: \tBorland ITA Latin-1\n",
    "48: \tBorland NOR Latin-1\n",
    "49: \tBorland ESP Latin-1\n",
    "51: \tBorland SVE Latin-1\n",
    "52: \tBorland ENG Latin-1\n",
    "53: \tBorland ENU Latin-1\n",
    "54: \tBorland PTG Latin-1\n",
    "55: \tdBASE ENU cp850\n",
    "57: \tParadox 'intl' 850\n",
    "58: \tParadox ESP 437\n",
    "59: \tParadox ISL 861\n",
    "60: \tPdox ANSI Intl\n",
    "61: \tPdox ANSI Intl850\n",
    "62: \tPdox ANSI Spanish\n",
    "63: \tPdox ANSI Swedfin\n",
    "64: \tPdox ANSI Nordan4\n",
    "69: \tParadox China 936\n",
    "70: \tParadox Korea 949\n",
    "71: \tParadox Taiwan 950\n",
    "72: \tParadox Thai 874\n",
    "77: \tdBASE CHS cp936\n",
    "78: \tdBASE KOR cp949\n",
    "79: \tdBASE CHT cp950\n",
    "80: \tdBASE THA cp874\n",
    "86: \tdBASE JPN Dic932\n",
    "87: \t'ascii' ANSI\n",
    "88: \t'WEurope' ANSI\n",
    "89: \t'Spanish' ANSI\n",
    "90: \tAccess General\n",
    "91: \tAccess Nord/Danish\n",
    "92: \tAccess Swed/Finnish\n",
    "93: \tAccess Japanese\n",
    "94: \tFoxPro German 437\n",
    "95: \tFoxPro Nordic 437\n",
    "96: \tFoxPro Nordic 850\n",
    "97: \tFoxPro German 1252\n",
    "98: \tFoxPro Nordic 1252\n",
    "100: \tParadox Czech 852\n",
    "101: \tpdx ISO L_2\n",
    "102: \tParadox Polish 852\n",
    "103: \tParadox Cyrr 866\n",
    "104: \tParadox Hun 852\n",
    "105: \tParadox Greek GR437\n",
    "107: \tParadox 'hebrew'\n",
    "109: \tParadox Slovene 852\n",
    "110: \tParadox 'turk'\n",
    "113: \tParadox BUL 868\n",
    "116: \tBorland ANSI Arabic\n",
    "117: \tParadox ANSI HEBREW\n",
    "120: \tPdox ANSI Czech\n",
    "121: \tpdx Czech 852\n",
    "122: \tpdx Czech 867\n",
    "123: \tParadox Czech 867\n",
    "124: \tpdx ANSI Czech\n",
    "125: \tPdox ANSI Polish\n",
    "126: \tPdox ANSI Cyrillic\n",
    "127: \tPdox ANSI Hun.\n",
    "128: \tPdox ANSI Greek\n",
    "130: \tPdox ANSI Slovene\n",
    "131: \tPdox ANSI Turkish\n",
    "133: \tHebrew dBASE\n",
    "134: \tdBASE ELL GR437\n",
    "135: \tdBASE SLO cp852\n",
    "136: \tdBASE TRK cp857\n",
    "142: \tdBASE BUL 868\n",
    "145: \tAccess Greece\n",
    "146: \tpdx ANSI ISO\n",
    "148: \tPdox ANSI Bulgaria\n",
    "155: \tFoxPro Czech 1250\n",
    "156: \tFoxPro Czech DOS895\n",
    "199: \tPdox 'ascii' Japan\n",
    "201: \tSQL Link ROMAN8\n",
    "202: \tOracle SQL WE850\n",
    "203: \tSybase SQL Dic850\n",
    "204: \tSybase SQL Dic437\n",
    "205: \tDB2 SQL ANSI\n",
    "209: \tMSSQL ANSI Greek\n",
};
// clang-format on
// A row lost or doubled in the writing out would change the count.
static_assert(sizeof expected_rows / sizeof expected_rows[0] == 118, "118 rows");

std::string list_text()
{
    std::string text = "List of Language IDs for dBase Files.\n"
                       "Compiled by Quarnell and posted to news:comp.databases.xbase.fox\n"
                       "on 11 May 2003.\n"
                       "Some of these values look a bit obscure, but in most cases those with the\n"
                       "'dBASE' prefix will do.\n"
                       "\n"
                       "Dec\tIdentifier\n";
    for (const char* row : expected_rows)
        text += row;
    return text;
}

// Runs cpstamp with args in a directory that holds a.dbf alone, and checks
// what it prints (out with "\n" line ends), its status and what a.dbf holds
// at offset 29 afterwards (byte29 -1: the file is untouched).
void expect_run_on_one_table(const std::vector<std::string>& args, const std::string& out,
                             int status, int byte29)
{
    temp_dir dir;
    const std::string before = pattern_bytes(64);
    write_file(dir / "a.dbf", before);
    run_result r = run_cpstamp(args, dir.path());
    EXPECT_EQ(r.out, as_printed(out));
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.err, "");
    const std::string expected =
        byte29 < 0 ? before : with_language_id(before, static_cast<unsigned char>(byte29));
    EXPECT_EQ(read_file(dir / "a.dbf"), expected);
}

// ---------------------------------------------------------------------------
// Choosing the form of the run

TEST(Dispatch, ChoosesTheFormFromTheArguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
        int byte29;  // what a.dbf holds at offset 29 afterwards; -1: untouched
    };
    const std::string usage = usage_text;
    const Case cases[] = {
        {{}, usage, 1, -1},               // no arguments
        {{"-list"}, list_text(), 1, -1},  // list mode ends with 1 too
        {{"-LIST"}, usage, 1, -1},        // letter case counts
        {{"--list"}, usage, 1, -1},       // no prefix matching
        {{"-list "}, usage, 1, -1},       // nothing may follow
        {{"-list", "x"}, usage, 1, -1},   // three entries
        {{"-c", "87"}, usage, 1, -1},     // three entries: no value parsed
        {{"-c"}, usage, 1, -1},           // two entries, not -list
        {{"-list", "87", "a.dbf"}, success_line("a.dbf"), 0, 0x57},  // entry 1 is not examined
        {{"x", "87", "a.dbf"}, success_line("a.dbf"), 0, 0x57},      // any option text will do
        {{"-c", "0", "a.dbf"}, wrong_value_text + usage, 1, -1},     // zero value
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        SCOPED_TRACE("args: " + label);
        expect_run_on_one_table(c.args, c.out, c.status, c.byte29);
    }
}

TEST(Dispatch, ListHasItsHeaderAndOneRowPerIdAtNaturalWidth)
{
    temp_dir dir;
    run_result r = run_cpstamp({"-list"}, dir.path());
    const std::string out = r.out;
    const std::string line_end = as_printed("\n");
    // Seven line ends up to the column heading, then one row for each of the
    // 118 IDs, each an ID, ": \t" and a name: no empty line among them.
    const std::string heading = as_printed("'dBASE' prefix will do.\n\nDec\tIdentifier\n");
    const std::size_t rows_start = out.find(heading);
    ASSERT_NE(rows_start, std::string::npos);
    std::size_t header_line_ends = 0;
    for (std::size_t at = out.find(line_end); at < rows_start + heading.size();
         at = out.find(line_end, at + 1))
        ++header_line_ends;
    EXPECT_EQ(header_line_ends, 7u);
    std::size_t rows = 0;
    for (std::size_t at = rows_start + heading.size(); at < out.size();) {
        std::size_t end = out.find(line_end, at);
        ASSERT_NE(end, std::string::npos) << "the last row has no line end";
        const std::string row = out.substr(at, end - at);
        const std::size_t digits = row.find_first_not_of("0123456789");
        EXPECT_TRUE(digits > 0 && digits != std::string::npos &&
                    row.compare(digits, 3, ": \t") == 0 && row.size() > digits + 3)
            << row;
        ++rows;
        at = end + line_end.size();
    }
    EXPECT_EQ(rows, 118u);
    EXPECT_EQ(out.rfind(as_printed("List of Language IDs for dBase Files.\n"), 0), 0u);
    for (const char* row :
         {"1: \tParadox 'ascii'\n", "6: \tParadox 'swedfin'\n8: \tdBASE DAN cp865\n",
          "55: \tdBASE ENU cp850\n", "100: \tParadox Czech 852\n",
          "'dBASE' prefix will do.\n\nDec\tIdentifier\n1: \t"})
        EXPECT_NE(out.find(as_printed(row)), std::string::npos) << row;
    const std::string last = as_printed("\n209: \tMSSQL ANSI Greek\n");
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

// ---------------------------------------------------------------------------
// The value

TEST(Value, LowByteOfTheParsedValueIsWrittenAndZeroIsRejected)
{
    struct Case {
        const char* text;
        int byte;  // expected byte at offset 29; -1: rejected
    };
    const Case cases[] = {
        {"87", 0x57},
        {" 87", 0x57},    // leading blank skipped
        {"\t 87", 0x57},  // tab too
        {"+87", 0x57},    // plus sign
        {"-1", 0xFF},     // negative: two's complement low byte, still success
        {"255", 0xFF},
        {"300", 0x2C},  // no range check
        {"256", 0x00},  // non-zero value whose low byte is 0 is accepted
        {"-256", 0x00},
        {"2147483648", 0x00},  // wraps to INT32_MIN, not zero
        {"12abc", 0x0C},       // trailing text ignored
        {"7", 0x07},           // no list entry, still written
        {"210", 0xD2},         // above the last listed ID
        {"4294967383", 0x57},  // 2^32 + 87 wraps to 87
        {"4294967296", -1},    // 2^32 wraps to 0
        {"0", -1},
        {"-0", -1},
        {"abc", -1},   // no digits
        {"0x57", -1},  // decimal only: stops at the x
        {"", -1},      // empty argument
        {"- 87", -1},  // no blank allowed after the sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value: \"") + c.text + "\"");
        const bool rejected = c.byte < 0;
        expect_run_on_one_table({"-c", c.text, "a.dbf"},
                                rejected ? wrong_value_text + usage_text : success_line("a.dbf"),
                                rejected ? 1 : 0, c.byte);
    }
}

// ---------------------------------------------------------------------------
// What happens to the files

TEST(Patch, OnlyByteTwentyNineChangesAndShortFilesGrowToThirtyBytes)
{
    struct Case {
        const char* what;
        std::string before;
        const char* value;
        unsigned char byte;
    };
    std::string ends_in_eof = pattern_bytes(100);
    ends_in_eof.back() = '\x1a';
    const Case cases[] = {
        {"1,000-byte file", pattern_bytes(1000), "87", 0x57},
        {"line feed goes in alone", pattern_bytes(64), "10", 0x0A},
        {"0x1A is no end of file", pattern_bytes(64), "26", 0x1A},
        {"a final 0x1A stays", ends_in_eof, "87", 0x57},
        {"exactly 30 bytes: the last byte", pattern_bytes(30), "87", 0x57},
        {"29 bytes: grows by one", pattern_bytes(29), "87", 0x57},
        {"10 bytes: gap before the byte", pattern_bytes(10), "87", 0x57},
        {"empty file", "", "87", 0x57},
        {"not a table at all", "just some text, and more than thirty bytes of it\n", "38", 0x26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_file(dir / "t.dbf", c.before);
        run_result r = run_cpstamp({"-c", c.value, "t.dbf"}, dir.path());
        EXPECT_EQ(r.out, as_printed(success_line("t.dbf")));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string after = read_file(dir / "t.dbf");
        const std::string expected = with_language_id(c.before, c.byte);
        if (target_is_windows() && c.before.size() < 29) {
            // The gap's fill is the platform's; the kept bytes, the length
            // and the value are ours.
            ASSERT_EQ(after.size(), 30u);
            EXPECT_EQ(after.substr(0, c.before.size()), c.before);
            EXPECT_EQ(static_cast<unsigned char>(after[29]), c.byte);
        } else {
            EXPECT_EQ(after, expected);
        }
    }
}

// Past 4 GiB, and sparse so that it costs no disk: a 32-bit build with
// 32-bit file offsets cannot even open it.
TEST(Patch, TableLargerThanFourGibibytesIsPatchedInPlace)
{
    temp_dir dir;
    const std::string head = pattern_bytes(64);
    write_file(dir / "big.dbf", head);
    const std::uintmax_t size = (std::uintmax_t{1} << 32) + head.size();
    std::filesystem::resize_file(dir / "big.dbf", size);
    run_result r = run_cpstamp({"-c", "87", "big.dbf"}, dir.path());
    EXPECT_EQ(r.out, as_printed(success_line("big.dbf")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(std::filesystem::file_size(dir / "big.dbf"), size);
    std::ifstream in(dir / "big.dbf", std::ios::binary);
    std::string start(head.size(), '\0');
    in.read(&start[0], static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, with_language_id(head, 0x57));
}

TEST(Patch, NamesArePatchedInTurnWithOneLineEach)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;  // after "-c 87", in this order
    };
    const Case cases[] = {
        {"in the order given", {"c.dbf", "a.dbf", "b.dbf"}},
        {"a name given twice is patched twice", {"a.dbf", "a.dbf"}},
        {"percent signs are printed as they are", {"100%s.dbf", "a%d%n.dbf", "%%.dbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // Each file of its own length, so that a byte written into the
        // wrong one shows.
        std::map<std::string, std::string> before;
        std::vector<std::string> args = {"-c", "87"};
        std::string out;
        for (const std::string& name : c.names) {
            if (before.count(name) == 0) {
                const std::string bytes = pattern_bytes(40 + before.size());
                before[name] = bytes;
                write_file(dir / name, bytes);
            }
            args.push_back(name);
            out += success_line(name);
        }
        run_result r = run_cpstamp(args, dir.path());
        EXPECT_EQ(r.out, as_printed(out));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(read_file(dir / name), with_language_id(bytes, 0x57)) << name;
    }
}

// The system calls made on each table file, in order, as strace reports them:
// the open by name, then everything on its descriptor up to the close.
std::vector<std::string> calls_on(const std::string& trace, const std::string& name,
                                  const std::string& path)
{
    std::vector<std::string> calls;
    std::istringstream lines(trace);
    std::string line;
    const std::string on_descriptor = "<" + path + ">";
    while (std::getline(lines, line)) {
        bool opens =
            line.rfind("open", 0) == 0 && line.find("\"" + name + "\"") != std::string::npos;
        if (!opens && line.find(on_descriptor) == std::string::npos)
            continue;
        // 32-bit x86 and ARM seek with _llseek, the call for 64-bit offsets.
        std::string call = line.substr(0, line.find('('));
        calls.push_back(call == "_llseek" ? "lseek" : call);
    }
    return calls;
}

// Runs cpstamp with args in dir under strace, with launcher (strace's
// options, or a command that starts the program) put before the program,
// and sets trace to what strace wrote.
run_result run_traced(const temp_dir& dir, const std::vector<std::string>& launcher,
                      const std::vector<std::string>& args, std::string& trace)
{
    std::vector<std::string> argv = {"strace", "-qq", "-y", "-o", dir / "trace"};
    argv.insert(argv.end(), launcher.begin(), launcher.end());
    argv.push_back(cpstamp_exe());
    argv.insert(argv.end(), args.begin(), args.end());
    // LeakSanitizer cannot run under ptrace.
    run_result r = run_process(argv, dir.path(), {"ASAN_OPTIONS=detect_leaks=0"});
    trace = read_file(dir / "trace");
    return r;
}

// ---------------------------------------------------------------------------
// How each file ends

TEST(Outcome, EachIsReportedOnStandardOutputAndAFileOpenedIsClosed)
{
    const std::vector<std::string> patch_calls = {"openat", "lseek", "write", "close"};
    struct Case {
        const char* what;
        bool posix_only;
        std::string name;
        std::vector<std::string> launcher;  // put before the program
        std::string out;
        int status;
        // The system calls on the file, as a native run makes them: one open,
        // and a file that was opened is closed on every path.
        std::vector<std::string> calls;
    };
    // clang-format off
    const Case cases[] = {
        {"table", false, "a.dbf", {}, success_line("a.dbf"), 0, patch_calls},
        // The gap before the byte is the platform's to fill.
        {"short table", true, "short.dbf", {}, success_line("short.dbf"), 0, patch_calls},
        {"missing file", false, "missing.dbf", {}, open_error("missing.dbf"), 1, {"openat"}},
        {"directory", false, "sub", {}, open_error("sub"), 1, {"openat"}},
        {"FIFO cannot be positioned", true, "pipe.dbf", {}, seek_error("pipe.dbf"), 1,
         {"openat", "lseek", "close"}},
        {"device refuses the byte", true, "/dev/full", {}, write_error("/dev/full"), 1,
         patch_calls},
        // The byte would lie past the limit: the write fails, and the signal
        // the limit raises must not end the run before its message.
        {"file-size limit", true, "short.dbf", {"prlimit", "--fsize=29"}, write_error("short.dbf"),
         1, patch_calls},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.posix_only && target_is_windows())
            continue;
        temp_dir dir;
        std::filesystem::create_directory(dir / "sub");
        ASSERT_EQ(mkfifo((dir / "pipe.dbf").c_str(), 0600), 0);
        const std::pair<std::string, std::string> tables[] = {{"a.dbf", pattern_bytes(64)},
                                                              {"short.dbf", pattern_bytes(3)}};
        for (const auto& [name, bytes] : tables)
            write_file(dir / name, bytes);
        const std::vector<std::string> args = {"-c", "87", c.name};
        run_result r;
        if (target_is_windows() || target_is_emulated()) {
            // The outcome alone: a trace would follow Wine or the emulator.
            r = run_process(cpstamp_command(args, c.launcher), dir.path());
        } else {
            std::string trace;
            r = run_traced(dir, c.launcher, args, trace);
            const std::string path =
                std::filesystem::weakly_canonical(c.name[0] == '/' ? c.name : dir / c.name)
                    .string();
            EXPECT_EQ(calls_on(trace, c.name, path), c.calls) << "in\n" << trace;
        }
        EXPECT_EQ(r.out, as_printed(c.out));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(file_exists(dir / "missing.dbf")) << "the open created a file";
        for (const auto& [name, bytes] : tables) {
            const bool patched_here = c.status == 0 && c.name == name;
            EXPECT_EQ(read_file(dir / name), patched_here ? with_language_id(bytes, 0x57) : bytes)
                << name;
        }
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST(Failure, RunStopsAtTheFirstFileThatCannotBeOpened)
{
    temp_dir dir;
    write_file(dir / "a.dbf", pattern_bytes(64));
    write_file(dir / "c.dbf", pattern_bytes(64));
    run_result r = run_cpstamp({"-c", "87", "a.dbf", "b.dbf", "c.dbf"}, dir.path());
    EXPECT_EQ(r.out, as_printed(success_line("a.dbf") + open_error("b.dbf")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "a.dbf"), with_language_id(pattern_bytes(64), 0x57));
    EXPECT_FALSE(file_exists(dir / "b.dbf"));
    EXPECT_EQ(read_file(dir / "c.dbf"), pattern_bytes(64));
}

TEST(Failure, CloseThatFailsIsAWriteErrorAndStopsTheRun)
{
    if (target_is_windows())
        GTEST_SKIP() << "the Windows build's close fails in its test build (windows_e2e_test)";
    if (target_is_emulated())
        GTEST_SKIP() << "strace would trace the emulator";
    temp_dir dir;
    for (const char* name : {"a.dbf", "b.dbf"})
        write_file(dir / name, pattern_bytes(64));
    // As a network file system reports a write-back that failed.
    const std::string path = std::filesystem::weakly_canonical(dir / "a.dbf").string();
    std::string trace;
    run_result r = run_traced(dir, {"-P", path, "-e", "inject=close:error=EIO"},
                              {"-c", "87", "a.dbf", "b.dbf"}, trace);
    EXPECT_EQ(r.out, write_error("a.dbf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // The stream is gone after a close that failed: it is not closed again.
    // (-P traces the calls on the descriptor; the open by a relative name is
    // not among them.)
    EXPECT_EQ(calls_on(trace, "a.dbf", path), (std::vector<std::string>{"lseek", "write", "close"}))
        << "in\n"
        << trace;
    EXPECT_EQ(read_file(dir / "b.dbf"), pattern_bytes(64));
}

TEST(Failure, FileWithoutWritePermissionIsNotOpened)
{
    if (target_is_windows())
        GTEST_SKIP() << "file modes and setpriv are POSIX matters";
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    write_file(dir / "ok.dbf", pattern_bytes(64));
    write_file(dir / "ro.dbf", pattern_bytes(64));
    ASSERT_EQ(chmod((dir / "ro.dbf").c_str(), 0444), 0);

    // Root ignores file modes, so the program runs as nobody, who owns both
    // files. A copy of it in the temp dir is reachable whatever the modes of
    // the build tree.
    std::vector<std::string> prefix;
    std::string exe = cpstamp_exe();
    if (geteuid() == 0) {
        std::filesystem::copy_file(exe, dir / "cpstamp");
        ASSERT_EQ(chmod((dir / "cpstamp").c_str(), 0755), 0);
        exe = dir / "cpstamp";
        for (const char* name : {"ok.dbf", "ro.dbf"})
            ASSERT_EQ(chown((dir / name).c_str(), 65534, 65534), 0);
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    auto run = [&](const std::string& name) {
        return run_process(cpstamp_command({"-c", "87", name}, prefix, exe), dir.path());
    };

    // The same user can patch a file that allows it, so it is the mode alone
    // that stops the second run.
    run_result ok = run("ok.dbf");
    EXPECT_EQ(ok.out, success_line("ok.dbf"));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err, "");

    run_result r = run("ro.dbf");
    EXPECT_EQ(r.out, open_error("ro.dbf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "ro.dbf"), pattern_bytes(64));
}

// ---------------------------------------------------------------------------
// Standard output never changes the outcome

// Enough tables that their messages overflow any stream buffer while files
// are still waiting, so that output is written in the middle of the run.
std::vector<std::string> make_many_tables(const temp_dir& dir)
{
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("table" + std::to_string(i) + ".dbf");
        write_file(dir / names.back(), pattern_bytes(64));
    }
    return names;
}

TEST(Output, ReaderThatGoesAwayDoesNotStopTheRun)
{
    if (target_is_windows())
        GTEST_SKIP() << "SIGPIPE is a POSIX matter";
    temp_dir dir;
    const std::vector<std::string> names = make_many_tables(dir);
    // SIGPIPE at its default action, as a shell pipeline would leave it.
    std::vector<std::string> args = {"-c", "87"};
    args.insert(args.end(), names.begin(), names.end());
    run_result r = run_process(cpstamp_command(args), dir.path(), {}, output::reader_gone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& name : names)
        ASSERT_EQ(read_file(dir / name), with_language_id(pattern_bytes(64), 0x57)) << name;
}

// A file-size limit on standard output makes its writes fail, and must not
// end the run as the limit's signal would.
TEST(Output, SizeLimitOnStandardOutputDoesNotStopTheRun)
{
    if (target_is_windows())
        GTEST_SKIP() << "file-size limits are a POSIX matter";
    temp_dir dir;
    const std::vector<std::string> names = make_many_tables(dir);
    std::vector<std::string> args = {"-c", "87"};
    args.insert(args.end(), names.begin(), names.end());
    const std::vector<std::string> limited = {"sh", "-c", "exec \"$0\" \"$@\" >log", "prlimit",
                                              "--fsize=1024"};
    run_result r = run_process(cpstamp_command(args, limited), dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string messages;
    for (const std::string& name : names) {
        messages += success_line(name);
        ASSERT_EQ(read_file(dir / name), with_language_id(pattern_bytes(64), 0x57)) << name;
    }
    EXPECT_EQ(read_file(dir / "log"), messages.substr(0, 1024));
}

// The descriptor that each open of name returned, as strace reports the calls
// (-1 for an open that failed).
std::vector<int> descriptors_opened(const std::string& trace, const std::string& name)
{
    std::vector<int> descriptors;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t result = line.rfind(") = ");
        if (line.rfind("open", 0) == 0 && line.find("\"" + name + "\"") != std::string::npos &&
            result != std::string::npos)
            descriptors.push_back(std::atoi(line.c_str() + result + 4));
    }
    return descriptors;
}

// A run with standard descriptors closed by redirection: what it needs of
// the system fault shim, and what it must do.
struct ClosedDescriptorsCase {
    const char* redirection;
    std::vector<std::string> faults;  // for the system fault shim
    bool then_fifo;                   // a FIFO after the tables, whose error message ends the run
    bool runs;                        // false: nothing can fill the gap, so no table may be opened
};

void expect_no_table_on_a_standard_descriptor(const ClosedDescriptorsCase& c,
                                              const std::string& shim)
{
    std::string label = c.redirection;
    for (const std::string& fault : c.faults)
        label += " " + fault;
    SCOPED_TRACE(label + (c.then_fifo ? ", then a FIFO" : ""));
    temp_dir dir;
    std::vector<std::string> names = make_many_tables(dir);
    const std::size_t tables = names.size();
    if (c.then_fifo) {
        ASSERT_EQ(mkfifo((dir / "pipe.dbf").c_str(), 0600), 0);
        names.push_back("pipe.dbf");
    }
    std::vector<std::string> launcher;
    if (!c.faults.empty())
        launcher.insert(launcher.end(), {"-E", "LD_PRELOAD=" + shim});
    for (const std::string& fault : c.faults)
        launcher.insert(launcher.end(), {"-E", fault});
    launcher.insert(launcher.end(),
                    {"sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirection});
    std::vector<std::string> args = {"-c", "87"};
    args.insert(args.end(), names.begin(), names.end());
    // Messages are printed once a table is closed, so one landing in a
    // table could not show in its bytes alone: the trace tells where each
    // table was opened.
    std::string trace;
    run_result r = run_traced(dir, launcher, args, trace);
    EXPECT_EQ(r.status, c.runs && !c.then_fifo ? 0 : 1);
    EXPECT_EQ(r.err, "");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::vector<int> descriptors = descriptors_opened(trace, names[i]);
        ASSERT_EQ(descriptors.size(), c.runs ? 1u : 0u) << names[i];
        if (c.runs) {
            ASSERT_GE(descriptors[0], 3) << names[i] << " was opened as a standard descriptor";
        }
        if (i < tables) {
            const std::string expected =
                c.runs ? with_language_id(pattern_bytes(64), 0x57) : pattern_bytes(64);
            ASSERT_EQ(read_file(dir / names[i]), expected) << names[i];
        }
    }
}

TEST(Output, ClosedStandardDescriptorsNeverReceiveATable)
{
    if (target_is_windows())
        GTEST_SKIP() << "descriptor numbering is a POSIX matter";
    if (target_is_emulated())
        GTEST_SKIP() << "the emulator holds descriptors of its own, and strace would trace it";
    const ClosedDescriptorsCase cases[] = {
        {">&-", {}, false, true},   // output closed: the first table would become descriptor 1
        {"<&-", {}, false, true},   // input closed
        {"2>&-", {}, false, true},  // error closed
        {"<&- >&- 2>&-", {}, false, true},  // all three
        {">&-", {}, true, true},            // and an error message at the end
    };
    for (const ClosedDescriptorsCase& c : cases)
        expect_no_table_on_a_standard_descriptor(c, "");
}

TEST(Output, ClosedStandardDescriptorsNeverReceiveATableWithoutDevNullOrAPipe)
{
    const std::string shim = CPSTAMP_SYSTEM_FAULT_SHIM;
    if (target_is_windows() || target_is_emulated() || !target_takes_preload() || shim.empty())
        GTEST_SKIP() << "needs the system fault shim, which only a dynamically linked build "
                        "without sanitizers preloads, and strace";
    const std::string no_dev_null = "CPSTAMP_REFUSE_DEV_NULL=1";
    const ClosedDescriptorsCase cases[] = {
        // No /dev/null, as in a bare chroot or container.
        {">&-", {no_dev_null}, false, true},
        {"<&-", {no_dev_null}, false, true},
        {"2>&-", {no_dev_null}, false, true},
        {"<&- >&- 2>&-", {no_dev_null}, false, true},
        {">&-", {no_dev_null}, true, true},
        // Nor a pipe to be had.
        {">&-", {no_dev_null, "CPSTAMP_FAIL_PIPE=" + std::to_string(EMFILE)}, false, false},
    };
    for (const ClosedDescriptorsCase& c : cases)
        expect_no_table_on_a_standard_descriptor(c, shim);
}

}  // namespace
