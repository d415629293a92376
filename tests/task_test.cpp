// The user's task as the README tells it (find the code page with GDAL, patch
// the .dbf, make the .cpg agree), run as written on a shapefile whose Russian
// text in code page 1251 carries the byte for code page 866; and the manual's
// EXAMPLES give the same value and .cpg text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages.h"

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
    return markdown_section(CPSTAMP_README, title);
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
    return ::code_lines(section, "       ");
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

// The README quotes the usage text as the program prints it, which it prints
// for --help too, with status 1.
TEST(ReadmeUsage, QuotesTheUsageText)
{
    const std::string section = readme_section("Usage");
    const std::string fence = "```text\n";
    const std::string::size_type from = section.find(fence);
    ASSERT_NE(from, std::string::npos) << "the README's Usage quotes no usage text";
    const std::string::size_type to = section.find("```\n", from + fence.size());
    ASSERT_NE(to, std::string::npos);
    const std::string quoted = section.substr(from + fence.size(), to - from - fence.size());
    temp_dir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
        run_result r = run_cpstamp(args, dir.path());
        EXPECT_EQ(r.out, quoted);
        EXPECT_EQ(r.status, 1);
    }
}

// The names of the files below dir that command prints, one a line, in its
// order.
std::vector<std::string> listed(const std::string& command, const std::string& dir)
{
    run_result r = run_process({"sh", "-c", command}, dir);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    return lines_of(r.out);
}

// The README's find command for a tree, run as written: it takes every table
// below the directory, .DBF too, and nothing else; a batch that meets a file
// it cannot patch stops there while the later batches run, find ends with 1,
// and the same command run again once the file is mended patches the rest.
TEST(TreeOfTables, FindTakesEveryTableAndSaysWhenABatchStopped)
{
    std::string find;
    for (const std::string& line : ::code_lines(readme_section("A tree of tables"), "    "))
        if (line.rfind("find ", 0) == 0)
            find = line;
    const std::string::size_type at = find.find(" DIR ");
    ASSERT_NE(at, std::string::npos) << "the README gives no find command for a tree DIR";
    find.replace(at + 1, 3, "maps");
    const std::string::size_type exec = find.find(" -exec ");
    ASSERT_NE(exec, std::string::npos) << find;

    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // More long names than find hands to one run (it fills about 128 KiB).
    std::vector<std::string> tables = {"maps/A.DBF", "maps/sub/deeper/b.dbf"};
    for (int i = 0; i < 2000; ++i)
        tables.push_back("maps/many/" + std::string(80, 't') + std::to_string(i) + ".dbf");
    const std::vector<std::string> others = {"maps/x.dbfx", "maps/roads.shp", "maps/old.dbf/"};
    make_entries(dir, tables);
    make_entries(dir, others);
    std::vector<std::string> all = tables;
    all.insert(all.end(), others.begin(), others.end());

    // find's own order, which its batches keep.
    const std::vector<std::string> order = listed(find.substr(0, exec), dir.path());
    ASSERT_EQ(order.size(), tables.size());
    const std::size_t failing = 5;
    ASSERT_EQ(chmod((dir / order[failing]).c_str(), 0444), 0);

    // Root ignores file modes: then the commands run as nobody, who owns the
    // tree, with a copy of the program that nobody can reach.
    std::string bin = cpstamp_exe().substr(0, cpstamp_exe().rfind('/') + 1);
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
        bin = dir / "bin";
        std::filesystem::create_directory(bin);
        std::filesystem::copy_file(cpstamp_exe(), bin + "/cpstamp");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    std::vector<std::string> argv = as_user;
    argv.insert(argv.end(), {"sh", "-c", "PATH='" + bin + "':$PATH; " + find});

    run_result r = run_process(argv, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    std::string expected;
    for (std::size_t i = 0; i < failing; ++i)
        expected += success_line(order[i]);
    expected += open_error(order[failing]);
    ASSERT_EQ(r.out.substr(0, expected.size()), expected);
    // The next batch starts somewhere after the failing file and runs to the
    // end; the rest of the failing batch is left alone.
    const std::string rest = r.out.substr(expected.size());
    const std::string first = lines_of(rest).empty() ? "" : lines_of(rest)[0];
    std::size_t next = failing + 1;
    while (next < order.size() && first != "File " + order[next] + " was successfully patched!")
        ++next;
    ASSERT_LT(next, order.size()) << "no later batch ran:\n" << rest;
    std::vector<std::string> patched(order.begin(), order.begin() + failing);
    std::string later;
    for (std::size_t i = next; i < order.size(); ++i) {
        later += success_line(order[i]);
        patched.push_back(order[i]);
    }
    EXPECT_EQ(rest, later);
    expect_tables(dir, all, patched, 201);

    ASSERT_EQ(chmod((dir / order[failing]).c_str(), 0644), 0);
    run_result again = run_process(argv, dir.path());
    EXPECT_EQ(again.status, 0) << again.out;
    expect_tables(dir, all, tables, 201);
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
