// The Windows executable under Wine, started with exact raw command lines
// through a small launcher, so that quotes, backslashes and code page bytes
// reach it as a user of a Windows command prompt would type them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "messages.h"
#include "run_support.h"

namespace {

// Wine maps the Linux root to drive Z.
std::string windows_path(const std::string& path)
{
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/')
            c = '\\';
    }
    return windows;
}

// Runs program (a Windows path) with line as its whole command line, in dir,
// with the launcher's further arguments and the environment assignments
// given; before: a command that starts Wine (such as timeout), out: where
// the output goes.
run_result run_line(const std::string& program, const std::string& line, const std::string& dir,
                    const std::vector<std::string>& launcher_args,
                    const std::vector<std::string>& env,
                    const std::vector<std::string>& before = {}, output out = output::captured)
{
    temp_dir holder;
    write_file(holder / "line", line);
    std::vector<std::string> argv = before;
    argv.insert(argv.end(), {env_or("CPSTAMP_RUNNER"), env_or("CPSTAMP_LAUNCHER"), program,
                             windows_path(holder / "line")});
    argv.insert(argv.end(), launcher_args.begin(), launcher_args.end());
    return run_process(argv, dir, env, out);
}

// Runs the program with line as its whole command line, in dir; with held
// set, that file is held open by another process meanwhile, shared as share
// says (FILE_SHARE_* bits).
run_result run_raw(const std::string& line, const std::string& dir, const std::string& held = "",
                   unsigned share = 0)
{
    std::vector<std::string> launcher_args;
    if (!held.empty())
        launcher_args = {windows_path(held), std::to_string(share)};
    return run_line(windows_path(cpstamp_exe()), line, dir, launcher_args, {});
}

// Runs the test build that fails where env says (see windows_faults.cpp).
run_result run_with_faults(const std::string& line, const std::string& dir,
                           const std::vector<std::string>& env)
{
    return run_line(windows_path(env_or("CPSTAMP_FAULT_EXE")), line, dir, {}, env);
}

using env_vars = std::vector<std::pair<std::string, std::string>>;

// Sets environment variables for the life of the object.
class scoped_env {
public:
    explicit scoped_env(const env_vars& vars)
    {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old != nullptr ? old : "", old != nullptr});
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~scoped_env()
    {
        for (const saved& s : saved_) {
            if (s.was_set)
                setenv(s.name.c_str(), s.value.c_str(), 1);
            else
                unsetenv(s.name.c_str());
        }
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    struct saved {
        std::string name;
        std::string value;
        bool was_set;
    };
    std::vector<saved> saved_;
};

// What runs Wine under code page 932, through a private Japanese locale.
env_vars code_page_932_vars()
{
    return {{"LOCPATH", env_or("CPSTAMP_JA_LOCPATH")},
            {"LC_ALL", "ja_JP.UTF-8"},
            {"WINEPREFIX", env_or("CPSTAMP_JA_WINEPREFIX")}};
}

scoped_env code_page_932()
{
    return scoped_env(code_page_932_vars());
}

// What runs Wine in the C locale, as in a container, where it reads the Linux
// side's UTF-8 names as ASCII.
env_vars c_locale_vars()
{
    return {{"LC_ALL", "C"}, {"WINEPREFIX", env_or("CPSTAMP_C_WINEPREFIX")}};
}

class RawCommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        if (!target_is_windows())
            GTEST_SKIP() << "raw command lines are a Windows matter, and CPSTAMP_EXE is no Windows "
                            "program";
    }
};

TEST_F(RawCommandLine, IsSplitAndExpandedAsTyped)
{
    struct Case {
        std::string line;
        std::vector<std::string> files;
        std::string out;  // with "\n" line ends
        int status;
    };
    // clang-format off
    const Case cases[] = {
        // a quoted pattern goes on unexpanded although files match
        {"cpstamp -c 87 \"*.dbf\"", {"a.dbf"}, open_error("*.dbf"), 1},
        // a quote later in the argument does not protect it
        {"cpstamp -c 87 x\"*\".dbf", {"xb.dbf", "xa.dbf", "a.dbf"},
         success_line("xa.dbf") + success_line("xb.dbf"), 0},
        {"cpstamp -c 87 \"my dir\"\\*.dbf", {"my dir/a.dbf"}, open_error("my dir\\*.dbf"), 1},
        // the directory prefix is kept as typed, separator included
        {"cpstamp -c 87 sub\\*.dbf", {"sub/b.dbf", "sub/A.DBF"},
         success_line("sub\\A.DBF") + success_line("sub\\b.dbf"), 0},
        {"cpstamp -c 87 sub/*.dbf", {"sub/b.dbf", "sub/A.DBF"},
         success_line("sub/A.DBF") + success_line("sub/b.dbf"), 0},
        // the drive of the current directory
        {"cpstamp -c 87 Z:*.dbf", {"a.dbf"}, success_line("Z:a.dbf"), 0},
        // a colon elsewhere opens no listing
        {"cpstamp -c 87 ab:*.dbf", {"a.dbf"}, open_error("ab:*.dbf"), 1},
        {"cpstamp -c 87 :*.dbf", {"a.dbf"}, open_error(":*.dbf"), 1},
        // a wildcard before the last separator matches nothing, also where the
        // system would resolve the part after it away and list another directory
        {"cpstamp -c 87 s*\\a.dbf", {"sub/a.dbf"}, open_error("s*\\a.dbf"), 1},
        {"cpstamp -c 87 sub\\*\\..\\..\\*.dbf", {"a.dbf", "sub/a.dbf"},
         open_error("sub\\*\\..\\..\\*.dbf"), 1},
        {"cpstamp -c 87 *.dbf\\.", {"a.dbf", "long name.dbf"}, open_error("*.dbf\\."), 1},
        // an escaped quote is part of the name
        {"cpstamp -c 87 a\\\"b.dbf", {}, open_error("a\"b.dbf"), 1},
        // two backslashes before a quote give one, and the quote opens quoting
        {"cpstamp -c 87 \"sub\\\\\"a.dbf", {"sub/a.dbf"}, success_line("sub\\a.dbf"), 0},
        // backslashes before anything but a quote are kept
        {"cpstamp -c 87 sub\\\\a.dbf", {"sub/a.dbf"}, success_line("sub\\\\a.dbf"), 0},
        // blanks and tabs separate; quotes keep a blank in a name
        {"cpstamp\t-c  87\t\"a b.dbf\"", {"a b.dbf"}, success_line("a b.dbf"), 0},
        // an empty argument is an entry of its own
        {"cpstamp -c 87 \"\" a.dbf", {"a.dbf"}, open_error(""), 1},
        // % and ^ are no one's business but cmd's
        {"cpstamp -c 87 100%.dbf ^a.dbf", {"100%.dbf", "^a.dbf"},
         success_line("100%.dbf") + success_line("^a.dbf"), 0},
        // the program name is expanded too unless it is quoted
        {"*.dbf -c 87 b.dbf", {"a.dbf", "b.dbf"}, wrong_value_text + usage_text, 1},
        {"\"*.dbf\" -c 87 b.dbf", {"a.dbf", "b.dbf"}, success_line("b.dbf"), 0},
        {"\"C:\\Program Files\\cpstamp.exe\" -c 87 a.dbf", {"a.dbf"}, success_line("a.dbf"), 0},
        // the listing also matches 8.3 aliases (x.dbfx is X~1.DBF or so): only
        // names that match themselves count
        {"cpstamp.exe -c 87 *.dbf", {"a.dbf", "x.dbfx", "orders.dbf1", "old.dbf~"},
         success_line("a.dbf"), 0},
        // a name with an alias that matches letter case aside beyond ASCII (\xC9 and
        // \xE9 are E and e with acute in 1252)
        {"cpstamp -c 87 \xC9*.dbf", {"\xc3\xa9.dbf"}, success_line("\xE9.dbf"), 0},
        // and at the top of the code page: \x9F and \xFF are Y with diaeresis
        {"cpstamp -c 87 \x9F*.dbf", {"\xc3\xbf long.dbf"}, success_line("\xFF long.dbf"), 0},
        // a name without a dot matches dots and wildcards after its end
        {"cpstamp -c 87 abcdefghij.* abcdefghij.*.*", {"abcdefghij"},
         success_line("abcdefghij") + success_line("abcdefghij"), 0},
        // the alias's '~' and '_' are not the name's (the alias is like #LONGN~1.DBF,
        // _A_~1.DBF), and a match starts at the name's first byte
        {"cpstamp -c 87 #*~*", {"#long name.dbf"}, open_error("#*~*"), 1},
        {"cpstamp -c 87 _*", {"+a_.dbf"}, open_error("_*"), 1},
        // trailing blanks and dots of a pattern, together, are dropped
        {"cpstamp -c 87 *.dbf\" .\"", {"a.dbf", "long name.dbf"},
         success_line("a.dbf") + success_line("long name.dbf"), 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("line: " + c.line);
        temp_dir dir;
        make_entries(dir, c.files);
        run_result r = run_raw(c.line, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, as_printed(c.out));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(RawCommandLine, NameThatWouldOpenSomethingElseIsNeverWritten)
{
    // Names that reach a listing from the Linux side, as from a network share
    // or through \\?\ paths. Opened by name, nul.dbf is the null device,
    // g.dbf. and "h.dbf " are their twins without the dot or blank, and
    // \xC4\x81.dbf (a with macron, which code page 1252 lacks) would be
    // listed in its "best fit" form a.dbf.
    // ("*.dbf" does not match g.dbf. itself, only its alias.)
    struct Case {
        const char* what;
        bool code_page_932;
        std::vector<std::string> files;
        std::string args;                  // after "-c 87"
        std::vector<std::string> patched;  // as the program names them
        std::string stop;                  // the name the run ends at; "": none
        bool c_locale = false;
    };
    const Case cases[] = {
        // A refused entry takes its sorted place and stops the run there as
        // the pattern, a name that cannot be opened.
        {"device", false, {"nul.dbf", "a.dbf", "z.dbf"}, "*.dbf", {"a.dbf"}, "*.dbf"},
        // any letter case, blanks before the extension
        {"devices",
         false,
         {"b.dbf", "Com1 .dbf", "LPT9.dbf", "a.dbf"},
         "*.dbf",
         {"a.dbf", "b.dbf"},
         "*.dbf"},
        {"trailing dot", false, {"g.dbf.", "g.dbf"}, "g*", {"g.dbf"}, "g*"},
        {"trailing blank", false, {"h.dbf ", "h.dbf"}, "h*", {"h.dbf"}, "h*"},
        // with no exact form, the name sorts as ?.dbf
        {"best fit", false, {"\xc4\x81.dbf", "a.dbf", "0.dbf"}, "*.dbf", {"0.dbf"}, "*.dbf"},
        // \xC3\xA9.dbf read as ASCII is C).dbf, as is the real one
        {"listed twice",
         false,
         {"\xc3\xa9.dbf", "C).dbf", "b.dbf", "d.dbf"},
         "*.dbf",
         {"b.dbf", "C).dbf"},
         "*.dbf",
         true},
        // \xC4\x81.dbf read as ASCII holds a control character: D\x01.dbf
        {"control character",
         false,
         {"\xc4\x81.dbf", "c.dbf", "e.dbf"},
         "*.dbf",
         {"c.dbf"},
         "*.dbf",
         true},
        // Each of these opens its own entry, whatever the pattern's directory
        // part holds, so each is patched.
        {"directory part", false, {"sub/ab.dbf"}, "sub\\a*.dbf", {"sub\\ab.dbf"}, ""},
        {"semicolon", false, {"a;bc.dbf"}, "a;b*.dbf", {"a;bc.dbf"}, ""},
        // 95 5C ends the pattern as one character, not as a separator.
        {"two-byte character", true, {"a\xe8\xa1\xa8"}, "*\x95\x5c", {"a\x95\x5c"}, ""},
        // The names after the pattern go on as typed, and all matches first.
        {"a name after the pattern",
         false,
         {"a.dbf", "c.dbf"},
         "*.dbf Z:\\y.dbf",
         {"a.dbf", "c.dbf"},
         "Z:\\y.dbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_entries(dir, c.files);
        const scoped_env locale(c.c_locale ? c_locale_vars() : env_vars{});
        const scoped_env code_page(c.code_page_932 ? code_page_932_vars() : env_vars{});
        run_result r = run_raw("cpstamp -c 87 " + c.args, dir.path());
        std::string out;
        for (const std::string& name : c.patched)
            out += success_line(name);
        if (!c.stop.empty())
            out += open_error(c.stop);
        EXPECT_EQ(r.out, as_printed(out));
        EXPECT_EQ(r.status, c.stop.empty() ? 0 : 1);
        EXPECT_EQ(r.err, "");
        // A twin written twice would show no more than once; the untouched
        // entry shows what went astray.
        std::vector<std::string> patched_files;
        for (std::string name : c.patched) {
            for (char& ch : name) {
                if (ch == '\\')
                    ch = '/';
            }
            patched_files.push_back(name);
        }
        // The one file of the 932 case has its name in UTF-8 here.
        expect_tables(dir, c.files, c.code_page_932 ? c.files : patched_files);
    }
}

TEST_F(RawCommandLine, LongPathPrefixHoldsNoWildcard)
{
    temp_dir dir;
    make_entries(dir, {"b.dbf", "a.dbf"});
    const std::string path = "\\\\?\\" + windows_path(dir.path()) + "\\";
    struct Case {
        std::string name;
        std::vector<std::string> patched;
    };
    const Case cases[] = {
        {"a.dbf", {"a.dbf"}},
        {"*.dbf", {"a.dbf", "b.dbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run_raw("cpstamp -c 87 " + path + c.name, dir.path());
        std::string out;
        for (const std::string& name : c.patched)
            out += success_line(path + name);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, as_printed(out));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(RawCommandLine, PatternOnAnotherDriveIsListedFromThatDrive)
{
    // The tests run on drive Z:; Y: is mapped to a directory of this test's
    // own for the time it runs.
    temp_dir dir;
    make_entries(dir, {"a.dbf", "sub/b.dbf"});
    const std::string drive = env_or("WINEPREFIX") + "/dosdevices/y:";
    unlink(drive.c_str());
    ASSERT_EQ(symlink(dir.path().c_str(), drive.c_str()), 0) << drive;
    temp_dir elsewhere;
    struct Case {
        std::string pattern;
        std::string patched;  // as the program names it
    };
    const Case cases[] = {
        {"Y:*.dbf", "Y:a.dbf"},
        {"Y:sub\\*.dbf", "Y:sub\\b.dbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        run_result r = run_raw("cpstamp -c 87 " + c.pattern, elsewhere.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, as_printed(success_line(c.patched)));
        EXPECT_EQ(r.err, "");
    }
    unlink(drive.c_str());
    expect_tables(dir, {"a.dbf", "sub/b.dbf"}, {"a.dbf", "sub/b.dbf"});
}

TEST_F(RawCommandLine, NameBeyondMaxPathThatOpensIsPatched)
{
    // A relative directory part of 3 x 100 bytes and separators: with the
    // name, past the 260 characters of MAX_PATH.
    const std::string part(100, 'd');
    const std::string linux_dir = part + "/" + part + "/" + part + "/";
    const std::string windows_dir = part + "\\" + part + "\\" + part + "\\";
    temp_dir dir;
    make_entries(dir, {linux_dir + "a.dbf", linux_dir + "b.dbf"});
    run_result r = run_raw("cpstamp -c 87 " + windows_dir + "*.dbf", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, as_printed(success_line(windows_dir + "a.dbf") +
                                success_line(windows_dir + "b.dbf")));
    EXPECT_EQ(r.err, "");
    expect_tables(dir, {linux_dir + "a.dbf", linux_dir + "b.dbf"},
                  {linux_dir + "a.dbf", linux_dir + "b.dbf"});
}

TEST_F(RawCommandLine, TableFileIsOpenedSharedForReadingAndWriting)
{
    const unsigned share_read = 1;
    const unsigned share_write = 2;
    struct Case {
        unsigned share;  // how the other process shares the file it holds
        std::string out;
        int status;
    };
    const Case cases[] = {
        // a holder that reads and writes: the program must share both
        {share_read | share_write, success_line("a.dbf"), 0},
        // a holder that lets no one else write
        {share_read, open_error("a.dbf"), 1},
        {0, open_error("a.dbf"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("share " + std::to_string(c.share));
        temp_dir dir;
        make_entries(dir, {"a.dbf"});
        run_result r = run_raw("cpstamp -c 87 a.dbf", dir.path(), dir / "a.dbf", c.share);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, as_printed(c.out));
        expect_tables(dir, {"a.dbf"},
                      c.status == 0 ? std::vector<std::string>{"a.dbf"}
                                    : std::vector<std::string>{});
    }
}

// The README's cmd loops for a tree of tables, run by Wine's cmd as typed at
// the prompt and from a batch file (its percent signs doubled), with the
// program's folder on PATH: for /r takes the tables below the folder, .DBF
// too, and through their 8.3 aliases x.dbfx and old.dbf~ as well, unless
// the loop checks the extension.
TEST_F(RawCommandLine, CmdLoopsOfTheReadmePatchATree)
{
    std::vector<std::string> loops;
    const std::string section = markdown_section(CPSTAMP_README, "A tree of tables");
    for (const std::string& line : code_lines(section, "    "))
        if (line.rfind("for /r DIR ", 0) == 0)
            loops.push_back(line);
    ASSERT_EQ(loops.size(), 2u) << "the README's cmd loops, without and with a check";

    const std::vector<std::string> tables = {"maps/a.dbf", "maps/B.DBF", "maps/sub/deeper/c.dbf"};
    const std::vector<std::string> aliased = {"maps/x.dbfx", "maps/sub/old.dbf~"};
    std::vector<std::string> all = tables;
    all.insert(all.end(), aliased.begin(), aliased.end());
    all.push_back("maps/roads.shp");
    std::vector<std::string> tables_and_aliased = tables;
    tables_and_aliased.insert(tables_and_aliased.end(), aliased.begin(), aliased.end());

    struct Case {
        std::string loop;
        bool in_batch_file;
        std::vector<std::string> patched;
    };
    const Case cases[] = {
        {loops[0], false, tables_and_aliased},
        {loops[0], true, tables_and_aliased},
        {loops[1], false, tables},
        {loops[1], true, tables},
    };
    const std::string exe = cpstamp_exe();
    const std::string on_path = "WINEPATH=" + windows_path(exe.substr(0, exe.rfind('/')));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop + (c.in_batch_file ? " in a batch file" : " typed"));
        temp_dir dir;
        make_entries(dir, all);
        // The whole path, as %f then holds it (Wine's cmd would keep a
        // relative one relative).
        const std::string loop = std::string(c.loop).replace(7, 3, windows_path(dir / "maps"));
        std::string line = "cmd /c " + loop;
        if (c.in_batch_file) {
            std::string doubled;
            for (char ch : loop)
                doubled += ch == '%' ? "%%" : std::string(1, ch);
            write_file(dir / "tree.bat", "@echo off\r\n" + doubled + "\r\n");
            line = "cmd /c tree.bat";
        }
        run_result r = run_line("C:\\windows\\system32\\cmd.exe", line, dir.path(), {}, {on_path});
        EXPECT_EQ(r.status, 0);
        // In the order of the listing, which is the file system's.
        std::vector<std::string> lines;
        for (std::string::size_type at = 0, end; (end = r.out.find('\n', at)) != std::string::npos;
             at = end + 1)
            lines.push_back(r.out.substr(at, end - at + 1));
        std::vector<std::string> expected;
        for (const std::string& name : c.patched)
            expected.push_back(as_printed(success_line(windows_path(dir / name))));
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected) << r.out;
        expect_tables(dir, all, c.patched, 201);
    }
}

TEST_F(RawCommandLine, SecondByteOfATwoByteCharacterIsNoSeparator)
{
    // Lead bytes of code page 932 in both of its ranges, 81-9F and E0-FC,
    // before a second byte 5C; and a half-width katakana byte, a character
    // of one byte, before the '*'.
    struct Case {
        std::string file;     // the Linux name, in UTF-8
        std::string pattern;  // in code page 932
        std::string listed;   // as the program prints the name
    };
    const Case cases[] = {
        {"\xe8\xa1\xa8.dbf", "\x95\x5c*.dbf", "\x95\x5c.dbf"},  // 表
        {"\xe6\xbf\xac"
         "b.dbf",
         "\xe0\x5c*.dbf",
         "\xe0\x5c"
         "b.dbf"},  // 濬
        {"\xe6\xad\x83"
         "b.dbf",
         "\x9f\x5c*.dbf",
         "\x9f\x5c"
         "b.dbf"},  // 歃
        {"\xef\xbd\xb1"
         "b.dbf",
         "\xb1*.dbf",
         "\xb1"
         "b.dbf"},  // ｱ
    };
    scoped_env ja = code_page_932();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        temp_dir dir;
        make_entries(dir, {c.file});
        run_result r = run_raw("cpstamp -c 87 " + c.pattern, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, as_printed(success_line(c.listed)));
        EXPECT_EQ(r.err, "");
        expect_tables(dir, {c.file}, {c.file});
    }
}

TEST_F(RawCommandLine, TwoByteLettersSortByTheirUpperCaseForms)
{
    // Each pair as the program orders it, by the 16-bit value of the upper-
    // case form, lead byte high; the listing has them by UTF-16 or so.
    struct Case {
        std::vector<std::string> files;  // the Linux names, in UTF-8
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        // Ｂ is 82 61 and ａ 82 81: by their bytes Ｂ comes first, but ａ
        // compares as its upper-case form Ａ, 82 60.
        {{"\xef\xbc\xa2.dbf", "\xef\xbd\x81.dbf"}, {"\x82\x81.dbf", "\x82\x61.dbf"}},
        // ａ (82 81, as 82 60) before あ (82 A0)
        {{"\xe3\x81\x82.dbf", "\xef\xbd\x81.dbf"}, {"\x82\x81.dbf", "\x82\xa0.dbf"}},
        // ん (82 F1) before ァ (83 40): the lead byte decides
        {{"\xe3\x82\xa1.dbf", "\xe3\x82\x93.dbf"}, {"\x82\xf1.dbf", "\x83\x40.dbf"}},
        // Ⅰ (87 54) before ㍉ (87 5F)
        {{"\xe3\x8d\x89.dbf", "\xe2\x85\xa0.dbf"}, {"\x87\x54.dbf", "\x87\x5f.dbf"}},
    };
    scoped_env ja = code_page_932();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed[0] + " " + c.listed[1]);
        temp_dir dir;
        make_entries(dir, c.files);
        run_result r = run_raw("cpstamp -c 87 *.dbf", dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, as_printed(success_line(c.listed[0]) + success_line(c.listed[1])));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(RawCommandLine, SortsNamesInItsOwnOrderWhateverOrderTheListingHasThem)
{
    // The listing comes sorted by upper case already, so only names it
    // orders otherwise show the program's own order.
    struct Case {
        const char* what;
        bool code_page_932;
        std::vector<std::string> files;   // Linux names, in UTF-8
        std::vector<std::string> listed;  // as the program prints them, sorted
    };
    const Case cases[] = {
        // Only A to Z fold: '_' sorts before the letters, and bytes beyond
        // ASCII by their values, 0xFF (\xFF, y with diaeresis) last.
        {"1252",
         false,
         {"AAB.dbf", "a_b.dbf", "b.dbf", "a.dbf", "\xc3\xa0.dbf", "\xc3\x89.dbf", "\xc3\xbf.dbf"},
         {"a.dbf", "a_b.dbf", "AAB.dbf", "b.dbf", "\xc9.dbf", "\xe0.dbf", "\xff.dbf"}},
        // Single bytes folded to lower case, so '_' before the letters as in
        // 1252; then two-byte characters by their upper-case forms: A b (41,
        // 62), full-width A b (82 60, 82 82), then 95 5C.
        {"932",
         true,
         {"\xe8\xa1\xa8.dbf", "\xef\xbd\x82.dbf", "\xef\xbc\xa1.dbf", "b.dbf", "A.dbf", "AAB.dbf",
          "a_b.dbf"},
         {"A.dbf", "a_b.dbf", "AAB.dbf", "b.dbf", "\x82\x60.dbf", "\x82\x82.dbf", "\x95\x5c.dbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_entries(dir, c.files);
        std::string expected;
        for (const std::string& name : c.listed)
            expected += success_line(name);
        const scoped_env code_page(c.code_page_932 ? code_page_932_vars() : env_vars{});
        run_result r = run_raw("cpstamp -c 87 *.dbf", dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, as_printed(expected));
        EXPECT_EQ(r.err, "");
    }
}

class Faults : public RawCommandLine {
protected:
    void SetUp() override
    {
        RawCommandLine::SetUp();
        if (env_or("CPSTAMP_FAULT_EXE").empty())
            GTEST_SKIP() << "needs the test build that fails on request (CPSTAMP_FAULT_EXE)";
    }
};

TEST_F(Faults, AListingThatFailsForWantOfMemoryOrIsCutShortEndsTheRunWith255)
{
    const std::string before = "cpstamp -c 87 c.dbf ";
    struct Case {
        const char* fault;  // environment assignment
        std::string out;    // with "\n" line ends
        int status;
    };
    const Case cases[] = {
        // ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY
        {"CPSTAMP_FIND_FIRST_ERROR=8", "", 255},
        {"CPSTAMP_FIND_FIRST_ERROR=14", "", 255},
        // no such file, no such directory, a name the system refuses: no
        // match, and the pattern goes on as a name
        {"CPSTAMP_FIND_FIRST_ERROR=2", success_line("c.dbf") + open_error("*.dbf"), 1},
        {"CPSTAMP_FIND_FIRST_ERROR=3", success_line("c.dbf") + open_error("*.dbf"), 1},
        {"CPSTAMP_FIND_FIRST_ERROR=123", success_line("c.dbf") + open_error("*.dbf"), 1},
        // ERROR_NO_MORE_FILES after the first name is the listing's end
        {"CPSTAMP_FIND_NEXT_ERROR=18", success_line("c.dbf") + success_line("a.dbf"), 0},
        // any other error would leave names out unseen
        {"CPSTAMP_FIND_NEXT_ERROR=8", "", 255},
        {"CPSTAMP_FIND_NEXT_ERROR=14", "", 255},
        {"CPSTAMP_FIND_NEXT_ERROR=59", "", 255},  // ERROR_UNEXP_NET_ERR
        {"CPSTAMP_NO_FAULT=1",
         success_line("c.dbf") + success_line("a.dbf") + success_line("b.dbf") +
             success_line("c.dbf"),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        temp_dir dir;
        make_entries(dir, {"a.dbf", "b.dbf", "c.dbf"});
        run_result r = run_with_faults(before + "*.dbf", dir.path(), {c.fault});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, as_printed(c.out));
        EXPECT_EQ(r.err, c.status == 255 ? out_of_memory_text : "");
        if (c.status == 255)
            expect_tables(dir, {"a.dbf", "b.dbf", "c.dbf"}, {});
    }
}

TEST_F(Faults, EndsWithStatus255WhereverASingleListingCallRunsOutOfMemory)
{
    const std::vector<std::string> tables = {"a.dbf", "b.dbf", "c.dbf"};
    for (const char* error : {"8", "14"}) {
        SCOPED_TRACE(std::string("error ") + error);
        temp_dir dir;
        make_entries(dir, tables);
        // Only the n-th call fails; past the calls made, the run is whole.
        run_result r;
        count_out_of_memory_runs(
            [&](int n) {
                return run_with_faults("cpstamp -c 87 *.dbf", dir.path(),
                                       {std::string("CPSTAMP_FIND_FIRST_ERROR=") + error,
                                        "CPSTAMP_FIND_FIRST_AT=" + std::to_string(n)});
            },
            dir, tables, 20, r);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, as_printed(success_line("a.dbf") + success_line("b.dbf") +
                                    success_line("c.dbf")));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Faults, CloseThatFailsIsAWriteErrorAndStopsTheRun)
{
    temp_dir dir;
    make_entries(dir, {"a.dbf", "b.dbf"});
    run_result r =
        run_with_faults("cpstamp -c 87 a.dbf b.dbf", dir.path(), {"CPSTAMP_FAIL_FCLOSE=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, as_printed(write_error("a.dbf")));
    EXPECT_EQ(r.err, "");
    expect_tables(dir, {"b.dbf"}, {});
}

TEST_F(Faults, EndsWithStatus255WhereverASingleAllocationFailsDuringTheExpansion)
{
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::string args;  // after "cpstamp -c 87"
        // The file arguments after the expansion, in order.
        std::vector<std::string> files;
    };
    const std::vector<std::string> twenty = numbered_tables(20);
    const Case cases[] = {
        {"three matches and a pattern that matches nothing",
         {"b.dbf", "a.dbf", "c.dbf"},
         "c.dbf *.dbf x*",
         {"c.dbf", "a.dbf", "b.dbf", "c.dbf", "x*"}},
        // What failed must free what it made, and no argument taken as typed.
        {"an argument taken as typed before a pattern",
         {"d/", "a.dbf", "b.dbf"},
         "d*\\x.dbf *.dbf",
         {"d*\\x.dbf", "a.dbf", "b.dbf"}},
        // The vector outgrows its first room among the matches.
        {"more matches than the first room holds", twenty, "*.dbf", twenty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // Only the n-th allocation fails; up to some n it lands in the
        // expansion. After it the program allocates nothing of its own.
        const int failed_runs = count_single_failure_runs(
            [&](int n) {
                return run_with_faults("cpstamp -c 87 " + c.args, dir.path(),
                                       {"CPSTAMP_FAIL_MALLOC_AT=" + std::to_string(n)});
            },
            dir, c.entries, c.files, 400);
        // The split arguments, the vector, the matches and the listing: more
        // than five allocations.
        EXPECT_GT(failed_runs, 5);
    }

    // Standard error's reader is gone, so the message cannot be written:
    // the run still ends at once, with 255. The time limit ends a run that
    // would not, Wine's processes with it.
    temp_dir dir;
    make_entries(dir, {"a.dbf"});
    run_result r = run_line(windows_path(env_or("CPSTAMP_FAULT_EXE")), "cpstamp -c 87 *.dbf",
                            dir.path(), {}, {"CPSTAMP_FAIL_MALLOC_AT=1"},
                            {"timeout", "-k", "5", "120"}, output::error_reader_gone);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    expect_tables(dir, {"a.dbf"}, {});
}

}  // namespace
