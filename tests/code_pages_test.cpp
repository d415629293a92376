// The code page guide (doc/code-pages.tsv) is what the readers do: each
// value of a row, patched in by cpstamp, makes each reader give back the
// row's phrase or fail the way the row says, a .cpg text does the same in
// the readers that read one, and the manual and the README show the rows as
// they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

const char* const none = "-";  // a column with nothing to say

// What a reader makes of a table, in the words of the data file.
enum class outcome {
    decodes,  // "yes": gives back the phrase
    refuses,  // stops with an error
    raw,      // hands the bytes on undecoded
    other,    // decodes them as another code page
};

struct reading {
    bool refused = false;
    std::string text;  // UTF-8 as the reader gave it, trailing blanks removed
    std::string error;
};

// One reader: its name in the data file and the README, its column header
// in the manual, whether it reads a .cpg, a command that succeeds when it is
// installed, and how to ask it: a script that reads every file named, or a
// function that reads one.
struct reader {
    const char* name;
    const char* header;
    bool reads_cpg;
    std::vector<std::string> probe;
    std::vector<std::string> script;
    reading (*read_one)(const std::string& file, const std::string& dir);
    const char* package;
};

// What one reader makes of a table with one value or .cpg text, "N (reader
// how; ...)": the readers named fail as said, the others decode.
struct exceptions {
    std::string text;                                 // the value or .cpg text
    std::vector<std::pair<std::string, outcome>> by;  // reader name, how it fails
};

struct code_page_row {
    std::string code_page;
    int value = 0;
    std::vector<std::string> cells;  // one per reader, as written
    std::vector<outcome> readers;    // the same, read
    std::string cpg_column;
    std::optional<exceptions> cpg;
    std::string also_column;
    std::vector<exceptions> also;
    std::string phrase;  // UTF-8
    std::string bytes;   // the phrase in the code page
    int line = 0;
};

std::string row_name(const code_page_row& row)
{
    return "code-pages.tsv line " + std::to_string(row.line) + " (" + row.code_page + ")";
}

std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + separator.size();
    }
}

// Pairs of hexadecimal digits, blanks between them or not.
std::string from_hex(const std::string& hex)
{
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    std::string bytes;
    for (std::string::size_type i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string without_trailing_blanks(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

outcome outcome_named(const std::string& word)
{
    if (word == "yes")
        return outcome::decodes;
    if (word == "refuses")
        return outcome::refuses;
    if (word == "raw")
        return outcome::raw;
    if (word == "other")
        return outcome::other;
    throw std::runtime_error("\"" + word + "\" is not yes, refuses, raw or other");
}

const std::vector<reader>& readers();

// "TEXT" or "TEXT (reader how; reader how)".
exceptions exceptions_from(const std::string& item)
{
    exceptions e;
    const std::string::size_type open = item.find(" (");
    e.text = item.substr(0, open);
    if (open == std::string::npos)
        return e;
    if (item.back() != ')')
        throw std::runtime_error("no ) after \"" + item + "\"");
    for (const std::string& part : split(item.substr(open + 2, item.size() - open - 3), "; ")) {
        const std::string::size_type blank = part.find(' ');
        const std::string name = part.substr(0, blank);
        bool known = false;
        for (const reader& r : readers())
            known = known || name == r.name;
        if (!known || blank == std::string::npos)
            throw std::runtime_error("\"" + part + "\" does not name a reader and how it fails");
        e.by.emplace_back(name, outcome_named(part.substr(blank + 1)));
    }
    return e;
}

std::vector<code_page_row> load_code_pages()
{
    std::ifstream in(CPSTAMP_CODE_PAGES);
    if (!in)
        throw std::runtime_error("cannot read " CPSTAMP_CODE_PAGES);
    const std::size_t n = readers().size();
    std::vector<code_page_row> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#')
            continue;
        const std::vector<std::string> f = split(text, "\t");
        if (f.size() != n + 6)
            throw std::runtime_error("code-pages.tsv line " + std::to_string(line) + ": expected " +
                                     std::to_string(n + 6) + " tab-separated columns");
        code_page_row row;
        row.line = line;
        row.code_page = f[0];
        row.value = std::stoi(f[1]);
        try {
            for (std::size_t i = 0; i < n; ++i) {
                row.cells.push_back(f[2 + i]);
                row.readers.push_back(outcome_named(f[2 + i]));
            }
            row.cpg_column = f[n + 2];
            if (row.cpg_column != none)
                row.cpg = exceptions_from(row.cpg_column);
            row.also_column = f[n + 3];
            if (row.also_column != none)
                for (const std::string& item : split(row.also_column, ", "))
                    row.also.push_back(exceptions_from(item));
        } catch (const std::exception& e) {
            throw std::runtime_error(row_name(row) + ": " + e.what());
        }
        row.phrase = f[n + 4];
        row.bytes = from_hex(f[n + 5]);
        rows.push_back(row);
    }
    return rows;
}

// What the exceptions say of the reader; the fallback when they name it not.
outcome outcome_for(const exceptions& e, const reader& who, outcome fallback = outcome::decodes)
{
    for (const auto& [name, how] : e.by)
        if (name == who.name)
            return how;
    return fallback;
}

bool found_by(const std::vector<std::string>& probe)
{
    try {
        return run_process(probe, ".").status == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The readers that load into Python or Ruby read every table in one
// process: for each file, "+" and the NAME field as hexadecimal UTF-8, or
// "!" and why it failed.
std::vector<reading> read_with_script(const std::vector<std::string>& command,
                                      const std::vector<std::string>& files, const std::string& dir)
{
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), files.begin(), files.end());
    const run_result r = run_process(argv, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<reading> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        reading got;
        if (line.rfind('+', 0) == 0)
            got.text = without_trailing_blanks(from_hex(line.substr(1)));
        else
            got = {true, "", line.substr(1)};
        out.push_back(got);
    }
    return out;
}

const char* const python = debian_python;

const char* const gdal_script = "import sys\n"
                                "from osgeo import gdal, ogr\n"
                                "gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
                                "for p in sys.argv[1:]:\n"
                                "    ds = ogr.Open(p)\n"
                                "    if ds is None:\n"
                                "        print('!' + gdal.GetLastErrorMsg())\n"
                                "        continue\n"
                                "    f = ds.GetLayer(0).GetNextFeature()\n"
                                "    print('+' + bytes(f.GetFieldAsBinary(0)).hex())\n";

const char* const dbfread_script =
    "import sys, dbfread\n"
    "for p in sys.argv[1:]:\n"
    "    try:\n"
    "        print('+' + next(iter(dbfread.DBF(p)))['NAME'].encode().hex())\n"
    "    except Exception as e:\n"
    "        print('!' + type(e).__name__)\n";

const char* const dbf_script =
    "import sys, dbf\n"
    "for p in sys.argv[1:]:\n"
    "    try:\n"
    "        t = dbf.Table(p)\n"
    "        t.open(dbf.READ_ONLY)\n"
    "        print('+' + t[0].name.encode('utf-8', 'surrogateescape').hex())\n"
    "        t.close()\n"
    "    except Exception as e:\n"
    "        print('!' + type(e).__name__)\n";

const char* const ruby_dbf_script =
    "require 'dbf'\n"
    "ARGV.each do |p|\n"
    "  begin\n"
    "    puts '+' + DBF::Table.new(p).record(0).attributes['NAME'].b.unpack1('H*')\n"
    "  rescue => e\n"
    "    puts '!' + e.class.to_s\n"
    "  end\n"
    "end\n";

// A quoted text's inside as it was before each quote in it was doubled.
std::string undoubled(const std::string& text, char quote)
{
    std::string out;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == quote)
            ++i;
    }
    return out;
}

// shp2pgsql prints the table as SQL; the field's text is the one string of
// its INSERT, with quotes doubled.
reading shp2pgsql_reads(const std::string& file, const std::string& dir)
{
    const run_result r = run_process({"shp2pgsql", "-n", file, "t"}, dir);
    if (r.status != 0)
        return {true, "", r.err.substr(0, r.err.find('\n'))};
    const std::string from = "VALUES ('";
    const std::string::size_type start = r.out.find(from);
    const std::string::size_type end = r.out.find("');", start);
    if (start == std::string::npos || end == std::string::npos)
        return {true, "", "no INSERT in its output"};
    return {false,
            without_trailing_blanks(
                undoubled(r.out.substr(start + from.size(), end - start - from.size()), '\'')),
            ""};
}

// ssconvert writes the table as CSV: a header line, then the field, quoted
// when it holds a comma or a quote.
reading ssconvert_reads(const std::string& file, const std::string& dir)
{
    const std::string csv = file + ".csv";
    const run_result r = run_process({"ssconvert", file, csv}, dir);
    if (r.status != 0 || !file_exists(dir + "/" + csv))
        return {true, "", r.err.substr(0, r.err.find('\n'))};
    const std::string out = read_file(dir + "/" + csv);
    std::string field = out.substr(out.find('\n') + 1);
    field = without_trailing_blanks(field.substr(0, field.find('\n')));
    if (field.size() < 2 || field.front() != '"')
        return {false, field, ""};
    return {false, without_trailing_blanks(undoubled(field.substr(1, field.size() - 2), '"')), ""};
}

const std::vector<reader>& readers()
{
    static const std::vector<reader> all = {
        {"GDAL",
         "GDAL",
         true,
         {python, "-c", "import osgeo.ogr"},
         {python, "-c", gdal_script},
         nullptr,
         "python3-gdal"},
        {"dbfread",
         "dbfread",
         false,
         {python, "-c", "import dbfread"},
         {python, "-c", dbfread_script},
         nullptr,
         "python3-dbfread"},
        {"shp2pgsql",
         "shp2pgsql",
         true,
         {"sh", "-c", "command -v shp2pgsql"},
         {},
         shp2pgsql_reads,
         "postgis"},
        {"python3-dbf",
         "dbf",
         false,
         {python, "-c", "import dbf"},
         {python, "-c", dbf_script},
         nullptr,
         "python3-dbf"},
        // ruby-dbf converts to Ruby's default encoding, the locale's.
        {"ruby-dbf",
         "ruby-dbf",
         false,
         {"ruby", "-e", "require 'dbf'"},
         {"ruby", "-E", "UTF-8", "-e", ruby_dbf_script},
         nullptr,
         "ruby-dbf"},
        {"ssconvert",
         "ssconvert",
         false,
         {"ssconvert", "--version"},
         {},
         ssconvert_reads,
         "gnumeric"},
    };
    return all;
}

std::vector<reading> read_all(const reader& who, const std::vector<std::string>& files,
                              const std::string& dir)
{
    if (!who.script.empty())
        return read_with_script(who.script, files, dir);
    std::vector<reading> out;
    for (const std::string& f : files)
        out.push_back(who.read_one(f, dir));
    return out;
}

// Code points in valid UTF-8, or npos when it is not.
std::size_t utf8_length(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80       ? 1
                              : c >> 5 == 6  ? 2
                              : c >> 4 == 14 ? 3
                              : c >> 3 == 30 ? 4
                                             : 0;
        if (n == 0 || i + n > text.size())
            return std::string::npos;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return std::string::npos;
        i += n;
    }
    return count;
}

bool is_as_said(outcome how, const reading& got, const code_page_row& row)
{
    switch (how) {
    case outcome::decodes:
        return !got.refused && got.text == row.phrase;
    case outcome::refuses:
        return got.refused;
    case outcome::raw:
        return !got.refused && got.text == row.bytes;
    case outcome::other:
        // Each byte a character, but not the phrase's.
        return !got.refused && got.text != row.phrase && got.text != row.bytes &&
               utf8_length(got.text) == row.bytes.size();
    }
    return false;
}

std::string shown(const reading& got)
{
    return got.refused ? "refused: " + got.error : "\"" + got.text + "\"";
}

// A value that names another code page, for the byte before the patch.
int wrong_value(const std::vector<code_page_row>& rows, const code_page_row& row)
{
    const std::size_t i = static_cast<std::size_t>(&row - rows.data());
    return rows[(i + 1) % rows.size()].value;
}

// One table to read: the value cpstamp writes into it, the .cpg text beside
// it ("" for none), and what the reader must make of it.
struct table_case {
    const code_page_row* row;
    int value;
    std::string cpg;
    std::optional<outcome> expected;  // none: not the phrase, whatever else
    std::string what;
};

// Writes each case's table with a wrong byte, patches it with cpstamp, has
// the reader read them all and checks each reading.
void check(const reader& who, const std::vector<code_page_row>& rows,
           const std::vector<table_case>& cases)
{
    temp_dir dir;
    std::vector<std::string> files;
    for (const table_case& c : cases) {
        const std::string stem = "t" + std::to_string(files.size());
        write_file(dir / (stem + ".dbf"),
                   dbase3_table(wrong_value(rows, *c.row), c.row->bytes, 40));
        if (!c.cpg.empty())
            write_file(dir / (stem + ".cpg"), c.cpg);
        const run_result r =
            run_cpstamp({"-c", std::to_string(c.value), stem + ".dbf"}, dir.path());
        ASSERT_EQ(r.status, 0) << row_name(*c.row) << ": " << r.out;
        ASSERT_EQ(static_cast<unsigned char>(read_file(dir / (stem + ".dbf")).at(29)),
                  c.value & 0xff);
        files.push_back(stem + ".dbf");
    }
    const std::vector<reading> got = read_all(who, files, dir.path());
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const table_case& c = cases[i];
        if (c.expected)
            EXPECT_TRUE(is_as_said(*c.expected, got[i], *c.row))
                << row_name(*c.row) << ", " << c.what << ": " << who.name << " gives "
                << shown(got[i]);
        else
            EXPECT_NE(got[i].text, c.row->phrase) << row_name(*c.row) << ", " << c.what;
    }
}

// Each test runs once per reader, the parameter being its column.
class ReaderGuide : public testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        if (!found_by(who().probe))
            GTEST_SKIP() << who().name << " is not installed (Debian package " << who().package
                         << ")";
    }
    static const reader& who() { return readers()[GetParam()]; }
};

TEST_P(ReaderGuide, ReadsEachValueAsTheRowSays)
{
    const std::vector<code_page_row> rows = load_code_pages();
    std::vector<table_case> cases;
    for (const code_page_row& row : rows) {
        cases.push_back(
            {&row, row.value, "", row.readers[GetParam()], "value " + std::to_string(row.value)});
        for (const exceptions& e : row.also)
            cases.push_back(
                {&row, std::stoi(e.text), "", outcome_for(e, who()), "value " + e.text});
    }
    check(who(), rows, cases);
}

// The next row's .cpg text that names a code page of its own.
const std::string& other_cpg(const std::vector<code_page_row>& rows, const code_page_row& row)
{
    const std::size_t i = static_cast<std::size_t>(&row - rows.data());
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const code_page_row& other = rows[(i + k) % rows.size()];
        if (other.cpg && other.cpg->text != row.cpg->text)
            return other.cpg->text;
    }
    throw std::runtime_error("no other .cpg text in code-pages.tsv");
}

// A reader that reads a .cpg takes the row's text beside a wrong byte as the
// row says, and another row's text beside the right byte wins over it; one
// that does not reads the byte as if there were no .cpg.
TEST_P(ReaderGuide, TakesTheCpgAsTheRowSaysOrIgnoresIt)
{
    const std::vector<code_page_row> rows = load_code_pages();
    std::vector<table_case> cases;
    for (const code_page_row& row : rows) {
        if (!row.cpg)
            continue;
        const std::string& other = other_cpg(rows, row);
        if (who().reads_cpg) {
            cases.push_back({&row, wrong_value(rows, row), row.cpg->text,
                             outcome_for(*row.cpg, who()), ".cpg " + row.cpg->text});
            cases.push_back({&row, row.value, other, std::nullopt,
                             ".cpg " + other + " beside value " + std::to_string(row.value)});
        } else {
            cases.push_back({&row, row.value, other, row.readers[GetParam()],
                             ".cpg " + other + " beside value " + std::to_string(row.value)});
        }
    }
    check(who(), rows, cases);
}

INSTANTIATE_TEST_SUITE_P(, ReaderGuide, testing::Range<std::size_t>(0, readers().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char* c = readers()[info.param].name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

std::string padded(const std::string& text, std::size_t width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + ' ';
}

// roff prints "-" as a hyphen; a .cpg text must come out as typed.
std::string roff_escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The manual's section from its .SH line to the next.
std::string manual_section(const std::string& title)
{
    const std::string page = read_file(CPSTAMP_MANUAL);
    const std::string start = ".SH \"" + title + "\"\n";
    const std::string::size_type from = page.find(start);
    if (from == std::string::npos)
        return "";
    const std::string::size_type to = page.find("\n.SH ", from + start.size());
    return page.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

// A reader's column is as wide as its header or its widest word.
std::size_t reader_width(const reader& who)
{
    return std::max<std::size_t>(std::string(who.header).size(), std::string("refuses").size()) + 1;
}

TEST(CodePages, TheManualShowsEveryRow)
{
    const std::vector<code_page_row> rows = load_code_pages();
    const std::string section = manual_section("CODE PAGES");
    ASSERT_NE(section, "") << CPSTAMP_MANUAL << " has no CODE PAGES section";

    std::string table = ".nf\n" + padded("Code page", 13) + padded("Value", 6);
    for (const reader& who : readers())
        table += padded(who.header, reader_width(who));
    table = without_trailing_blanks(table) + "\n";
    std::string cpg = ".nf\n" + padded("Code page", 13) + ".cpg\n";
    std::string also;
    for (const code_page_row& row : rows) {
        std::string line = padded(row.code_page, 13) + padded(std::to_string(row.value), 6);
        for (std::size_t i = 0; i < readers().size(); ++i)
            line += padded(row.cells[i], reader_width(readers()[i]));
        table += roff_escaped(without_trailing_blanks(line)) + "\n";
        cpg += roff_escaped(padded(row.code_page, 13) + row.cpg_column) + "\n";
        if (row.also_column != none)
            also += ".TP 13\n" + roff_escaped(row.code_page + "\n" + row.also_column) + "\n";
    }
    table += ".fi\n";
    cpg += ".fi\n";
    EXPECT_NE(section.find(table), std::string::npos)
        << "the manual's table differs from code-pages.tsv; it should read\n"
        << table;
    EXPECT_NE(section.find(cpg), std::string::npos)
        << "the manual's .cpg texts differ from code-pages.tsv; they should read\n"
        << cpg;
    EXPECT_NE(section.find(also), std::string::npos)
        << "the manual's other values differ from code-pages.tsv; they should read\n"
        << also;
}

// The README's cell for a .cpg text: the text as code, then the readers
// that fail on it.
std::string readme_cpg(const code_page_row& row)
{
    if (!row.cpg)
        return none;
    const std::string::size_type open = row.cpg_column.find(" (");
    return "`" + row.cpg->text + "`" +
           (open == std::string::npos ? "" : row.cpg_column.substr(open));
}

TEST(CodePages, TheReadmeShowsRowsAsTheyAre)
{
    const std::vector<code_page_row> rows = load_code_pages();
    const std::string readme = read_file(CPSTAMP_README);
    const std::string title = "## Choosing the value\n";
    const std::string::size_type from = readme.find(title);
    ASSERT_NE(from, std::string::npos) << CPSTAMP_README << " has no section " << title;
    std::istringstream section(readme.substr(from + title.size()));

    std::string header = "| code page | value |";
    for (const reader& who : readers())
        header += std::string(" ") + who.name + " |";
    header += " `.cpg` |";
    std::string line;
    while (std::getline(section, line) && line != header && line.rfind("## ", 0) != 0) {
    }
    ASSERT_EQ(line, header) << "no table of code pages in the section";
    std::getline(section, line);  // the alignment row
    int shown_rows = 0;
    while (std::getline(section, line) && line.rfind("| ", 0) == 0) {
        const std::string code_page = line.substr(2, line.find(" |") - 2);
        bool found = false;
        for (const code_page_row& row : rows) {
            if (row.code_page != code_page)
                continue;
            found = true;
            std::string expected = "| " + row.code_page + " | " + std::to_string(row.value) + " |";
            for (const std::string& cell : row.cells)
                expected += " " + cell + " |";
            EXPECT_EQ(line, expected + " " + readme_cpg(row) + " |") << row_name(row);
        }
        EXPECT_TRUE(found) << "the README shows code page " << code_page
                           << ", which code-pages.tsv has not";
        ++shown_rows;
    }
    EXPECT_GT(shown_rows, 0);
}

}  // namespace
