// The code page guide (doc/code-pages.tsv) is what GDAL and dbfread do: each
// row's value, patched in by cpstamp, makes them decode a phrase in that code
// page, and the manual and the README show the rows as they are.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

const char* const python = debian_python;
const char* const none = "-";  // a column with nothing to say

struct code_page_row {
    std::string code_page;
    int value = 0;
    std::string gdal;
    std::string dbfread;
    std::string cpg;
    std::string also;
    std::string phrase;  // UTF-8
    std::string bytes;   // the phrase in the code page
    int line = 0;
};

std::string row_name(const code_page_row& row)
{
    return "code-pages.tsv line " + std::to_string(row.line) + " (" + row.code_page + ")";
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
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

std::vector<code_page_row> load_code_pages()
{
    std::ifstream in(CPSTAMP_CODE_PAGES);
    if (!in)
        throw std::runtime_error("cannot read " CPSTAMP_CODE_PAGES);
    std::vector<code_page_row> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#')
            continue;
        const std::vector<std::string> f = split(text, '\t');
        if (f.size() != 8)
            throw std::runtime_error("code-pages.tsv line " + std::to_string(line) +
                                     ": expected 8 tab-separated columns");
        code_page_row row;
        row.code_page = f[0];
        row.value = std::stoi(f[1]);
        row.gdal = f[2];
        row.dbfread = f[3];
        row.cpg = f[4];
        row.also = f[5];
        row.phrase = f[6];
        row.bytes = from_hex(f[7]);
        row.line = line;
        rows.push_back(row);
    }
    return rows;
}

enum class reader { gdal, dbfread };

// One table to read: the value in its byte 29 and what a reader must make
// of it (the code page it names, or "-" for not decoding the phrase).
struct table_case {
    const code_page_row* row;
    int value;
    std::string expected;
    std::string file;
};

// The row's value and each value of its "also" column, as read by one
// reader: "N" both readers decode alike, "N (GDAL)" or "N (dbfread)" only
// that one knows.
std::vector<table_case> cases_for(const std::vector<code_page_row>& rows, reader who)
{
    std::vector<table_case> cases;
    for (const code_page_row& row : rows) {
        const std::string& known = who == reader::gdal ? row.gdal : row.dbfread;
        cases.push_back({&row, row.value, known, ""});
        if (row.also == none)
            continue;
        for (const std::string& item : split(row.also, ',')) {
            std::istringstream in(item);
            int value = 0;
            std::string only;
            in >> value >> only;
            if (value <= 0 || (!only.empty() && only != "(GDAL)" && only != "(dbfread)"))
                throw std::runtime_error(row_name(row) + ": cannot read \"" + item + "\"");
            const bool knows = only.empty() || (only == "(GDAL)" && who == reader::gdal) ||
                               (only == "(dbfread)" && who == reader::dbfread);
            cases.push_back({&row, value, knows ? known : none, ""});
        }
    }
    return cases;
}

std::string big_endian(unsigned value)
{
    std::string out;
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// Wide enough for every row's phrase.
const unsigned name_width = 40;

// The .shp and .shx of a shapefile with one record without geometry, so
// that GDAL opens the table as a shapefile's and looks for its .cpg.
void write_null_shapes(const std::string& stem)
{
    auto header = [](unsigned length_in_words) {
        return big_endian(9994) + std::string(20, '\0') + big_endian(length_in_words) +
               little_endian(1000, 4) + little_endian(0, 4) + std::string(64, '\0');
    };
    write_file(stem + ".shp", header(56) + big_endian(1) + big_endian(2) + little_endian(0, 4));
    write_file(stem + ".shx", header(54) + big_endian(50) + big_endian(2));
}

// For each file named: the code page the reader takes from byte 29 (or
// "-"), then ':' and the text of the record's NAME field as hexadecimal
// UTF-8, left as the reader gave it when it could not decode it.
const char* const gdal_script =
    "import sys\n"
    "from osgeo import gdal, ogr\n"
    "gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
    "for p in sys.argv[1:]:\n"
    "    ds = ogr.Open(p)\n"
    "    layer = ds.GetLayer(0)\n"
    "    md = layer.GetMetadata_Dict('SHAPEFILE')\n"
    "    text = bytes(layer.GetNextFeature().GetFieldAsBinary(0))\n"
    "    print(md.get('ENCODING_FROM_LDID') or '-', ':' + text.hex())\n";

const char* const dbfread_script =
    "import sys, dbfread\n"
    "for p in sys.argv[1:]:\n"
    "    t = dbfread.DBF(p, char_decode_errors='surrogateescape')\n"
    "    try:\n"
    "        name = dbfread.codepages.guess_encoding(t.header.language_driver)\n"
    "    except LookupError:\n"
    "        name = '-'\n"
    "    text = next(iter(t))['NAME'].encode('utf-8', 'surrogateescape')\n"
    "    print(name, ':' + text.hex())\n";

struct reading {
    std::string code_page;
    std::string text;
};

std::vector<reading> read_back(const char* script, const std::vector<std::string>& files,
                               const std::string& dir)
{
    std::vector<std::string> argv = {python, "-c", script};
    argv.insert(argv.end(), files.begin(), files.end());
    const run_result r = run_process(argv, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<reading> out;
    std::istringstream lines(r.out);
    std::string code_page, hex;
    while (lines >> code_page >> hex)
        out.push_back({code_page, from_hex(hex.substr(1))});
    return out;
}

// A value that names some other code page, for the byte before the patch.
int wrong_value(const std::vector<code_page_row>& rows, const code_page_row& row)
{
    const std::size_t i = static_cast<std::size_t>(&row - rows.data());
    return rows[(i + 1) % rows.size()].value;
}

// Writes each case's table with a wrong byte, patches it with cpstamp and
// has the reader read them all back in one process.
void check_reader(reader who, const char* script)
{
    const std::vector<code_page_row> rows = load_code_pages();
    std::vector<table_case> cases = cases_for(rows, who);
    temp_dir dir;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        table_case& c = cases[i];
        c.file = "t" + std::to_string(i) + ".dbf";
        write_file(dir / c.file,
                   dbase3_table(wrong_value(rows, *c.row), c.row->bytes, name_width));
        const run_result r = run_cpstamp({"-c", std::to_string(c.value), c.file}, dir.path());
        ASSERT_EQ(r.status, 0) << row_name(*c.row) << ": " << r.out;
        ASSERT_EQ(static_cast<unsigned char>(read_file(dir / c.file).at(29)), c.value & 0xff);
        files.push_back(c.file);
    }
    const std::vector<reading> got = read_back(script, files, dir.path());
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const table_case& c = cases[i];
        SCOPED_TRACE(row_name(*c.row) + ", value " + std::to_string(c.value));
        if (c.expected == none) {
            EXPECT_NE(got[i].text, c.row->phrase) << "decodes a value the row says it does not";
        } else {
            EXPECT_EQ(got[i].code_page, c.expected);
            EXPECT_EQ(got[i].text, c.row->phrase);
        }
    }
}

TEST(CodePages, GdalDecodesEachRowAsTheTableSays)
{
    if (!python_imports("osgeo.ogr"))
        GTEST_SKIP() << python << " cannot import osgeo.ogr (Debian package python3-gdal)";
    check_reader(reader::gdal, gdal_script);
}

TEST(CodePages, DbfreadDecodesEachRowAsTheTableSays)
{
    if (!python_imports("dbfread"))
        GTEST_SKIP() << python << " cannot import dbfread (Debian package python3-dbfread)";
    check_reader(reader::dbfread, dbfread_script);
}

// The next row's .cpg text that names a code page of its own.
const std::string& other_cpg(const std::vector<code_page_row>& rows, const code_page_row& row)
{
    const std::size_t i = static_cast<std::size_t>(&row - rows.data());
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const code_page_row& other = rows[(i + k) % rows.size()];
        if (other.cpg != none && other.cpg != row.cpg)
            return other.cpg;
    }
    throw std::runtime_error("no other .cpg text in code-pages.tsv");
}

TEST(CodePages, AShapefilesCpgWinsOverTheByteInGdal)
{
    if (!python_imports("osgeo.ogr"))
        GTEST_SKIP() << python << " cannot import osgeo.ogr (Debian package python3-gdal)";
    const std::vector<code_page_row> rows = load_code_pages();
    temp_dir dir;
    std::vector<const code_page_row*> checked;
    std::vector<std::string> files;
    for (const code_page_row& row : rows) {
        if (row.cpg == none)
            continue;
        const std::string n = std::to_string(checked.size());
        checked.push_back(&row);
        // The row's .cpg text beside a byte that names another code page.
        const std::string right = "right" + n;
        write_null_shapes(dir / right);
        write_file(dir / (right + ".dbf"),
                   dbase3_table(wrong_value(rows, row), row.bytes, name_width));
        write_file(dir / (right + ".cpg"), row.cpg);
        // Another code page's .cpg text beside the row's value.
        const std::string wrong = "wrong" + n;
        write_null_shapes(dir / wrong);
        write_file(dir / (wrong + ".dbf"),
                   dbase3_table(wrong_value(rows, row), row.bytes, name_width));
        write_file(dir / (wrong + ".cpg"), other_cpg(rows, row));
        const run_result r =
            run_cpstamp({"-c", std::to_string(row.value), wrong + ".dbf"}, dir.path());
        ASSERT_EQ(r.status, 0) << row_name(row) << ": " << r.out;
        ASSERT_EQ(static_cast<unsigned char>(read_file(dir / (wrong + ".dbf")).at(29)),
                  row.value & 0xff);
        files.push_back(right + ".shp");
        files.push_back(wrong + ".shp");
    }
    const std::vector<reading> got = read_back(gdal_script, files, dir.path());
    ASSERT_EQ(got.size(), files.size());
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const code_page_row& row = *checked[i];
        EXPECT_EQ(got[2 * i].text, row.phrase)
            << row_name(row) << ": .cpg " << row.cpg << " beside value " << wrong_value(rows, row);
        EXPECT_NE(got[2 * i + 1].text, row.phrase)
            << row_name(row) << ": .cpg " << other_cpg(rows, row) << " beside value " << row.value;
    }
}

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

TEST(CodePages, TheManualShowsEveryRow)
{
    const std::vector<code_page_row> rows = load_code_pages();
    const std::string section = manual_section("CODE PAGES");
    ASSERT_NE(section, "") << CPSTAMP_MANUAL << " has no CODE PAGES section";

    std::string table = ".nf\n" + padded("Code page", 14) + padded("Value", 7) +
                        padded("GDAL", 12) + padded("dbfread", 14) + ".cpg\n";
    std::string also = ".nf\n";
    for (const code_page_row& row : rows) {
        table += roff_escaped(padded(row.code_page, 14) + padded(std::to_string(row.value), 7) +
                              padded(row.gdal, 12) + padded(row.dbfread, 14) + row.cpg) +
                 "\n";
        if (row.also != none)
            also += roff_escaped(padded(row.code_page, 14) + row.also) + "\n";
    }
    table += ".fi\n";
    also += ".fi\n";
    EXPECT_NE(section.find(table), std::string::npos)
        << "the manual's table differs from code-pages.tsv; it should read\n"
        << table;
    EXPECT_NE(section.find(also), std::string::npos)
        << "the manual's other values differ from code-pages.tsv; they should read\n"
        << also;
}

TEST(CodePages, TheReadmeShowsRowsAsTheyAre)
{
    const std::vector<code_page_row> rows = load_code_pages();
    const std::string readme = read_file(CPSTAMP_README);
    const std::string title = "## Choosing the value\n";
    const std::string::size_type from = readme.find(title);
    ASSERT_NE(from, std::string::npos) << CPSTAMP_README << " has no section " << title;
    std::istringstream section(readme.substr(from + title.size()));

    const std::string header = "| code page | value | GDAL | dbfread | `.cpg` |";
    std::string line;
    while (std::getline(section, line) && line != header && line.rfind("## ", 0) != 0) {
    }
    ASSERT_EQ(line, header) << "no table of code pages in the section";
    std::getline(section, line);  // the alignment row
    int shown = 0;
    while (std::getline(section, line) && line.rfind("| ", 0) == 0) {
        const std::string code_page = line.substr(2, line.find(" |") - 2);
        bool found = false;
        for (const code_page_row& row : rows) {
            if (row.code_page != code_page)
                continue;
            found = true;
            EXPECT_EQ(line, "| " + row.code_page + " | " + std::to_string(row.value) + " | " +
                                row.gdal + " | " + row.dbfread + " | `" + row.cpg + "` |")
                << row_name(row);
        }
        EXPECT_TRUE(found) << "the README shows code page " << code_page
                           << ", which code-pages.tsv has not";
        ++shown;
    }
    EXPECT_GT(shown, 0);
}

}  // namespace
