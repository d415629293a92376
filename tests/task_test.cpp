// The user's task as the README tells it (find the code page with GDAL, patch
// the .dbf, make the .cpg agree), run as written on a shapefile whose Russian
// text in code page 1251 carries the byte for code page 866; and the manual's
// EXAMPLES give the same value and .cpg text.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

const char* const python = debian_python;

const std::string phrase = "Съешь же ещё этих булок";

// Writes roads.shp and its companions with phrase (given in code page 1251,
// so that the script is ASCII) in code page 1251, then leaves them as such
// files come: the byte says 866 and there is no .cpg.
const char* const make_shapefile =
    "import os\n"
    "from osgeo import ogr, osr\n"
    "ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource('roads.shp')\n"
    "srs = osr.SpatialReference()\n"
    "srs.ImportFromEPSG(4326)\n"
    "layer = ds.CreateLayer('roads', srs, ogr.wkbPoint, options=['ENCODING=CP1251'])\n"
    "layer.CreateField(ogr.FieldDefn('NAME', ogr.OFTString))\n"
    "f = ogr.Feature(layer.GetLayerDefn())\n"
    "f.SetField('NAME', bytes.fromhex('d1fae5f8fc20e6e520e5f9b820fdf2e8f520e1f3ebeeea')"
    ".decode('cp1251'))\n"
    "f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (30 60)'))\n"
    "layer.CreateFeature(f)\n"
    "ds = None\n"
    "os.remove('roads.cpg')\n"
    "with open('roads.dbf', 'r+b') as t:\n"
    "    t.seek(29)\n"
    "    t.write(bytes([38]))\n";

bool gdal_installed()
{
    try {
        return run_process({"ogrinfo", "--version"}, ".").status == 0 &&
               python_imports("osgeo.ogr");
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The README's section title, up to the next section.
std::string readme_section(const std::string& title)
{
    const std::string readme = read_file(CPSTAMP_README);
    const std::string::size_type from = readme.find("## " + title + "\n");
    if (from == std::string::npos)
        return "";
    return readme.substr(from, readme.find("\n## ", from + 1) - from);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The commands of the section's code blocks (indented within its list), in
// order.
std::vector<std::string> code_lines(const std::string& section)
{
    const std::string indent = "       ";
    std::vector<std::string> code;
    for (const std::string& line : lines_of(section))
        if (line.rfind(indent, 0) == 0 && line[indent.size()] != ' ')
            code.push_back(line.substr(indent.size()));
    return code;
}

// The cells of a Markdown table row, their backticks taken off.
std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::istringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        const std::string::size_type first = cell.find_first_not_of(' ');
        cell = first == std::string::npos
                   ? ""
                   : cell.substr(first, cell.find_last_not_of(' ') + 1 - first);
        if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
            cell = cell.substr(1, cell.size() - 2);
        out.push_back(cell);
    }
    return out;
}

// The row of the section's table whose first cell is key, by the header's
// column names.
std::vector<std::string> table_row(const std::string& section, const std::string& key,
                                   std::vector<std::string>& header)
{
    header.clear();
    for (const std::string& line : lines_of(section)) {
        const std::string::size_type bar = line.find('|');
        if (bar == std::string::npos || line.compare(bar, 4, "|---") == 0)
            continue;
        const std::vector<std::string> row = cells(line.substr(bar));
        if (header.empty())
            header = row;
        else if (!row.empty() && row[0] == key)
            return row;
    }
    return {};
}

std::string column(const std::vector<std::string>& header, const std::vector<std::string>& row,
                   const std::string& name)
{
    for (std::size_t i = 0; i < header.size() && i < row.size(); ++i)
        if (header[i] == name)
            return row[i];
    return "";
}

class Task : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gdal_installed())
            GTEST_SKIP() << "ogrinfo or " << python
                         << "'s osgeo is missing (Debian packages gdal-bin, python3-gdal)";
        run_result made = run_process({python, "-c", make_shapefile}, dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // A command as a user types it at sh, with cpstamp on PATH.
    run_result shell(const std::string& command)
    {
        const std::string exe = cpstamp_exe();
        const std::string bin = exe.substr(0, exe.rfind('/') + 1);
        return run_process({"sh", "-c", "PATH='" + bin + "':$PATH; " + command}, dir.path());
    }

    bool shows_the_phrase(const std::string& command)
    {
        run_result r = shell(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        return r.out.find(phrase) != std::string::npos;
    }

    bool reads_right() { return shows_the_phrase("ogrinfo -ro -al -q roads.dbf"); }

    temp_dir dir;
};

TEST_F(Task, TheReadmeCommandsMendTheTable)
{
    const std::string section = readme_section("Mending a table's code page");
    ASSERT_NE(section, "") << CPSTAMP_README << " has no section on mending a table";
    const std::vector<std::string> code = code_lines(section);
    ASSERT_EQ(code.size(), 5u) << "four commands to look, one to patch";
    std::vector<std::string> header;
    const std::vector<std::string> sh = table_row(section, "sh, bash", header);
    ASSERT_FALSE(sh.empty()) << "no sh row in the table of .cpg commands";
    const std::string write_cpg = column(header, sh, "write `roads.cpg`");
    const std::string remove_cpg = column(header, sh, "remove it");
    ASSERT_FALSE(reads_right());

    // 1. Look, changing nothing: the old value, what GDAL makes of it, and
    // the candidates, of which the right one shows the text.
    const std::string before = read_file(dir / "roads.dbf");
    run_result old_value = shell(code[0]);
    EXPECT_EQ(old_value.out, "  38\n") << code[0];
    run_result metadata = shell(code[1]);
    EXPECT_NE(metadata.out.find("LDID_VALUE=38\n"), std::string::npos) << metadata.out;
    EXPECT_NE(metadata.out.find("ENCODING_FROM_LDID=CP866\n"), std::string::npos) << metadata.out;
    EXPECT_FALSE(shows_the_phrase(code[2]));
    EXPECT_TRUE(shows_the_phrase(code[3]));
    EXPECT_EQ(read_file(dir / "roads.dbf"), before);

    // The code page number itself is the wrong value: 1251 writes 227.
    ASSERT_NE(section.find("`cpstamp -c 1251 roads.dbf` writes 227"), std::string::npos);
    EXPECT_EQ(shell("cpstamp -c 1251 roads.dbf").status, 0);
    EXPECT_EQ(read_file(dir / "roads.dbf")[29], static_cast<char>(227));
    EXPECT_FALSE(reads_right());

    // 2-3. The guide's value, patched into the .dbf (and its .cpg text, for
    // step 4).
    std::vector<std::string> guide;
    const std::vector<std::string> row =
        table_row(readme_section("Choosing the value"), "1251", guide);
    const std::string value = column(guide, row, "value");
    EXPECT_EQ(code[4], "cpstamp -c " + value + " roads.dbf") << "the guide's value for 1251";
    EXPECT_EQ(write_cpg, "echo " + column(guide, row, ".cpg") + " > roads.cpg")
        << "the guide's .cpg text for 1251";
    run_result patched = shell(code[4]);
    EXPECT_EQ(patched.status, 0) << patched.out;
    EXPECT_TRUE(reads_right());

    // 4. A .cpg that says otherwise wins, until it is written as the README
    // says, or removed.
    write_file(dir / "roads.cpg", "CP866\n");
    EXPECT_FALSE(reads_right());
    EXPECT_EQ(shell(write_cpg).status, 0) << write_cpg;
    EXPECT_TRUE(reads_right()) << write_cpg << " wrote " << read_file(dir / "roads.cpg");
    write_file(dir / "roads.cpg", "CP866\n");
    EXPECT_EQ(shell(remove_cpg).status, 0) << remove_cpg;
    EXPECT_TRUE(reads_right());
}

// roads.* patched by mistake: the README's and the manual's command puts the
// .shp and .shx back byte for byte, and what it leaves is what they say must
// come from a copy or step 4.
TEST_F(Task, RoadsStarIsUndoneAsTheDocumentsSay)
{
    const std::string restore = "cpstamp -c 3 roads.shp roads.shx";
    ASSERT_NE(readme_section("Mending a table's code page").find("`" + restore + "`"),
              std::string::npos)
        << "the README does not give " << restore;
    write_file(dir / "roads.cpg", "1251\n");
    const char* const companions[] = {"roads.shp", "roads.shx", "roads.prj", "roads.cpg"};
    std::vector<std::string> before;
    for (const char* name : companions)
        before.push_back(read_file(dir / name));

    run_result all = shell("cpstamp -c 201 roads.*");
    ASSERT_EQ(all.status, 0) << all.out;
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(read_file(dir / companions[i]), before[i]) << companions[i] << " untouched";

    run_result undone = shell(restore);
    ASSERT_EQ(undone.status, 0) << undone.out;
    EXPECT_EQ(read_file(dir / "roads.shp"), before[0]);
    EXPECT_EQ(read_file(dir / "roads.shx"), before[1]);
    EXPECT_NE(read_file(dir / "roads.prj"), before[2]) << "the .prj needs no copy";
    EXPECT_EQ(read_file(dir / "roads.cpg").size(), 30u);
}

// roff prints "-" as a hyphen, so the manual escapes it.
std::string roff(std::string text)
{
    for (std::string::size_type at = 0; (at = text.find('-', at)) != std::string::npos; at += 2)
        text.replace(at, 1, "\\-");
    return text;
}

TEST(TaskInTheManual, GivesTheReadmesCommands)
{
    std::vector<std::string> header;
    const std::string section = readme_section("Mending a table's code page");
    const std::vector<std::string> code = code_lines(section);
    ASSERT_EQ(code.size(), 5u);
    const std::string patch = code[4];
    const std::vector<std::string> rows[] = {table_row(section, "sh, bash", header),
                                             table_row(section, "cmd", header),
                                             table_row(section, "PowerShell", header)};
    const std::string page = read_file(CPSTAMP_MANUAL);
    const std::string::size_type from = page.find(".SH EXAMPLES\n");
    ASSERT_NE(from, std::string::npos);
    const std::string examples = page.substr(from, page.find("\n.SH ", from + 1) - from);

    EXPECT_NE(examples.find(roff(patch) + "\n"), std::string::npos) << patch;
    const std::string restore = "cpstamp -c 3 roads.shp roads.shx";
    EXPECT_NE(section.find("`" + restore + "`"), std::string::npos);
    EXPECT_NE(examples.find(roff(restore) + "\n"), std::string::npos) << restore;
    for (const std::vector<std::string>& row : rows) {
        ASSERT_FALSE(row.empty());
        for (const char* name : {"write `roads.cpg`", "remove it"}) {
            const std::string command = column(header, row, name);
            EXPECT_NE(examples.find(roff(command) + "\n"), std::string::npos)
                << "the manual's EXAMPLES lack " << command;
        }
    }
}

}  // namespace
