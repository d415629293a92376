// The code page guide (doc/code-pages.tsv) is what the readers do, character
// by character: each value of a row, patched in by cpstamp into a table that
// holds every character of the code page, makes each reader give back each
// character as Python's codec for that code page decodes it, but for the
// bytes the row lists, or fail the way the row says; a .cpg text does the
// same in the readers that read one; and the manual and the README show the
// rows as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

const char* const none = "-";  // a column with nothing to say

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

std::string to_hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::string without_trailing_blanks(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// One character of a code page: its bytes, and its UTF-8 as the oracle
// decodes them.
struct character {
    std::string bytes;
    std::string utf8;
};

// Every character of a code page that a table's text can hold: each
// printable, non-combining one above 0x7F of a single-byte code page; of a
// double-byte one, the first and the last of each lead byte's and each
// single high byte's. Python's codecs are the oracle, not any reader here.
const char* const repertoire_script =
    "import sys, codecs, unicodedata\n"
    "def shown(b, codec):\n"
    "    try:\n"
    "        s = b.decode(codec)\n"
    "    except UnicodeDecodeError:\n"
    "        return None\n"
    "    if len(s) != 1 or not s.isprintable() or unicodedata.combining(s):\n"
    "        return None\n"
    "    return s\n"
    "for codec, double in (a.split(':') for a in sys.argv[1:]):\n"
    "    out = []\n"
    "    for b in range(0x80, 0x100):\n"
    "        s = shown(bytes([b]), codec)\n"
    "        if s is not None:\n"
    "            out.append((bytes([b]), s))\n"
    "        if double == '2':\n"
    "            trail = [(bytes([b, t]), shown(bytes([b, t]), codec)) for t in range(0x40, "
    "0x100)]\n"
    "            trail = [c for c in trail if c[1] is not None]\n"
    "            out += trail[:1] + trail[-1:] if len(trail) > 1 else trail\n"
    "    print(' '.join(b.hex() + ':' + s.encode().hex() for b, s in out))\n";

// What a reader makes of a table, as a cell of the data file says it:
// "yes" every character right; "refuses" an error and nothing; "raw" the
// bytes as they are; "other" most characters as another code page; or
// "but B..." every character right but those listed, where "last B..."
// lists those read otherwise only where they end a field. B is a
// character's bytes in hexadecimal, or a run of characters as "first-last".
using cell = std::string;

bool is_cell(const std::string& text)
{
    return text == "yes" || text == "refuses" || text == "raw" || text == "other" ||
           text.rfind("but ", 0) == 0;
}

struct reading {
    bool refused = false;
    std::vector<std::string> records;  // UTF-8 as the reader gave them, trailing blanks removed
    std::string error;
};

struct reader;

// How to ask a reader: every file named at once, in its directory.
using read_function = std::vector<reading> (*)(const reader& who,
                                               const std::vector<std::string>& files,
                                               const std::string& dir);

// One reader: its name in the data file and the README, its column header
// in the manual, whether it reads a .cpg, a command that succeeds when it is
// installed and what to install when it is not, and how to ask it.
struct reader {
    const char* name;
    const char* header;
    bool reads_cpg;
    std::vector<std::string> probe;
    const char* package;
    std::vector<std::string> command;  // what read runs, before the file names
    read_function read;
};

const std::vector<reader>& readers();
const reader& shpjs();

// shpjs has no column, so it is named in a .cpg text's exceptions by an
// index past the columns (and past LibreOffice's).
std::size_t shpjs_index()
{
    return readers().size() + 1;
}

std::size_t reader_index(const std::string& name)
{
    for (std::size_t i = 0; i < readers().size(); ++i)
        if (name == readers()[i].name)
            return i;
    if (name == shpjs().name)
        return shpjs_index();
    throw std::runtime_error("\"" + name + "\" is not a reader");
}

// A value or .cpg text and the readers that read it otherwise than the
// row's value, "TEXT" or "TEXT (reader cell; reader cell)".
struct exceptions {
    std::string text;
    std::vector<std::pair<std::size_t, cell>> by;  // reader index, what it makes of it
};

struct code_page_row {
    std::string code_page;
    int value = 0;
    std::vector<cell> cells;  // one per reader
    std::string cpg_column;
    std::optional<exceptions> cpg;
    std::string also_column;
    std::vector<exceptions> also;
    std::optional<exceptions> libreoffice;  // its number for the code page, and what it reads
    std::string codec;                      // Python's name of the code page
    bool double_byte = false;
    std::vector<character> repertoire;
    int line = 0;
};

std::string row_name(const code_page_row& row)
{
    return "code-pages.tsv line " + std::to_string(row.line) + " (" + row.code_page + ")";
}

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
        const std::string how = blank == std::string::npos ? "" : part.substr(blank + 1);
        if (!is_cell(how))
            throw std::runtime_error("\"" + part + "\" does not name a reader and what it reads");
        e.by.emplace_back(reader_index(part.substr(0, blank)), how);
    }
    return e;
}

// "N" or "N (cell)": LibreOffice's number for the code page, and what it
// reads with it when not every character.
exceptions libreoffice_from(const std::string& item)
{
    exceptions e;
    const std::string::size_type open = item.find(" (");
    e.text = item.substr(0, open);
    const std::string how =
        open == std::string::npos ? "yes" : item.substr(open + 2, item.size() - open - 3);
    if (!is_cell(how))
        throw std::runtime_error("\"" + item + "\" is not a number and a reader's cell");
    e.by.emplace_back(readers().size(), how);
    return e;
}

// The data file's rows, without their repertoires: the document checks
// need no oracle, and so run where Python is not installed.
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
                if (!is_cell(f[2 + i]))
                    throw std::runtime_error("\"" + f[2 + i] + "\" is not a reader's cell");
                row.cells.push_back(f[2 + i]);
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
        if (f[n + 4] != none)
            row.libreoffice = libreoffice_from(f[n + 4]);
        row.codec = f[n + 5];
        row.double_byte = row.codec == "cp932" || row.codec == "cp936" || row.codec == "cp949" ||
                          row.codec == "cp950" || row.codec == "utf_8";
        rows.push_back(row);
    }
    return rows;
}

// The rows with their repertoires, asked of the oracle once.
const std::vector<code_page_row>& code_pages()
{
    static const std::vector<code_page_row> rows = [] {
        std::vector<code_page_row> all = load_code_pages();
        std::vector<std::string> argv = {debian_python, "-c", repertoire_script};
        for (const code_page_row& row : all)
            argv.push_back(row.codec + (row.double_byte ? ":2" : ":1"));
        const run_result r = run_process(argv, ".");
        if (r.status != 0)
            throw std::runtime_error("the oracle failed: " + r.err);
        std::istringstream lines(r.out);
        for (code_page_row& row : all) {
            std::string line;
            std::getline(lines, line);
            for (const std::string& pair : split(line, " ")) {
                const std::string::size_type colon = pair.find(':');
                if (colon != std::string::npos)
                    row.repertoire.push_back(
                        {from_hex(pair.substr(0, colon)), from_hex(pair.substr(colon + 1))});
            }
            if (row.repertoire.empty())
                throw std::runtime_error(row_name(row) + ": no characters from the oracle");
        }
        return all;
    }();
    return rows;
}

// What the exceptions say of the reader; the fallback when they name it not.
cell cell_for(const exceptions& e, std::size_t who, const cell& fallback)
{
    for (const auto& [index, how] : e.by)
        if (index == who)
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

// Settings every reader gets, so that none depends on the caller's: the
// UTF-8 locale that ships with libc, and a home of its own.
std::vector<std::string> reader_environment(const std::string& dir)
{
    return {"LC_ALL=C.UTF-8", "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "QT_QPA_PLATFORM=offscreen",
            "PYTHONIOENCODING=utf-8"};
}

// The readers that load into Python, Ruby or Node read every table in one
// process and print a line for each: "+" and each record's NAME field as
// hexadecimal UTF-8, blank-separated, or "!" and why it failed.
std::vector<reading> read_with_script(const reader& who, const std::vector<std::string>& files,
                                      const std::string& dir)
{
    std::vector<std::string> argv = who.command;
    argv.insert(argv.end(), files.begin(), files.end());
    const run_result r = run_process(argv, dir, reader_environment(dir));
    EXPECT_EQ(r.status, 0) << who.name << ": " << r.err;
    std::vector<reading> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || (line[0] != '+' && line[0] != '!'))
            continue;  // a library's own chatter
        reading got;
        if (line[0] == '+') {
            for (const std::string& hex : split(line.substr(1), " "))
                got.records.push_back(without_trailing_blanks(from_hex(hex)));
        } else {
            got.refused = true;
            got.error = line.substr(1);
        }
        out.push_back(got);
    }
    return out;
}

const char* const python = debian_python;

const char* const gdal_script =
    "import sys\n"
    "from osgeo import gdal, ogr\n"
    "gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
    "for p in sys.argv[1:]:\n"
    "    ds = ogr.Open(p)\n"
    "    if ds is None:\n"
    "        print('!' + gdal.GetLastErrorMsg())\n"
    "        continue\n"
    "    print('+' + ' '.join(bytes(f.GetFieldAsBinary(0)).hex() for f in ds.GetLayer(0)))\n";

// QGIS as a user's project opens a table: a layer of the ogr provider.
// Its shutdown can crash once the layers are gone, so the script leaves
// without one.
const char* const qgis_script =
    "import os, sys\n"
    "from qgis.core import QgsApplication, QgsVectorLayer\n"
    "app = QgsApplication([], False)\n"
    "app.initQgis()\n"
    "for p in sys.argv[1:]:\n"
    "    layer = QgsVectorLayer(p, 't', 'ogr')\n"
    "    if not layer.isValid():\n"
    "        print('!layer not valid')\n"
    "        continue\n"
    "    print('+' + ' '.join(str(f['NAME']).encode('utf-8', 'surrogateescape').hex()\n"
    "                         for f in layer.getFeatures()))\n"
    "sys.stdout.flush()\n"
    "os._exit(0)\n";

const char* const dbfread_script =
    "import sys, dbfread\n"
    "for p in sys.argv[1:]:\n"
    "    try:\n"
    "        print('+' + ' '.join(r['NAME'].encode().hex() for r in dbfread.DBF(p)))\n"
    "    except Exception as e:\n"
    "        print('!' + type(e).__name__)\n";

const char* const dbf_script =
    "import sys, dbf\n"
    "for p in sys.argv[1:]:\n"
    "    try:\n"
    "        t = dbf.Table(p)\n"
    "        t.open(dbf.READ_ONLY)\n"
    "        print('+' + ' '.join(r.name.encode('utf-8', 'surrogateescape').hex() for r in t))\n"
    "        t.close()\n"
    "    except Exception as e:\n"
    "        print('!' + type(e).__name__)\n";

const char* const ruby_dbf_script =
    "require 'dbf'\n"
    "ARGV.each do |p|\n"
    "  begin\n"
    "    t = DBF::Table.new(p)\n"
    "    puts '+' + t.map { |r| r.attributes['NAME'].b.unpack1('H*') }.join(' ')\n"
    "  rescue => e\n"
    "    puts '!' + e.class.to_s\n"
    "  end\n"
    "end\n";

// SheetJS reads a .dbf as a sheet: the header row, then a row a record.
const char* const xlsx_script =
    "const X = require(process.argv[1] + '/xlsx');\n"
    "for (const p of process.argv.slice(2)) {\n"
    "  try {\n"
    "    const wb = X.readFile(p);\n"
    "    const rows = X.utils.sheet_to_json(wb.Sheets[wb.SheetNames[0]],\n"
    "                                       {header: 1, raw: false, defval: ''});\n"
    "    console.log('+' + rows.slice(1).map(r => Buffer.from(String(r[0])).toString('hex'))\n"
    "                                   .join(' '));\n"
    "  } catch (e) {\n"
    "    console.log('!' + e.message);\n"
    "  }\n"
    "}\n";

// mapshaper's JSON output of each table, as the other scripts print it.
const char* const json_records_script =
    "const fs = require('fs');\n"
    "for (const p of process.argv.slice(1)) {\n"
    "  try {\n"
    "    const rows = JSON.parse(fs.readFileSync(p, 'utf8'));\n"
    "    console.log('+' + rows.map(r => Buffer.from(String(r.NAME)).toString('hex')).join(' '));\n"
    "  } catch (e) {\n"
    "    console.log('!' + e.message);\n"
    "  }\n"
    "}\n";

std::vector<reading> read_one_by_one(const reader& who, const std::vector<std::string>& files,
                                     const std::string& dir,
                                     reading (*read_one)(const std::string&, const std::string&))
{
    static_cast<void>(who);
    std::vector<reading> out;
    for (const std::string& f : files)
        out.push_back(read_one(f, dir));
    return out;
}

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

// shp2pgsql prints the table as SQL; each record's field is the one string
// of its INSERT, with quotes doubled.
reading shp2pgsql_reads(const std::string& file, const std::string& dir)
{
    const run_result r = run_process({"shp2pgsql", "-n", file, "t"}, dir, reader_environment(dir));
    if (r.status != 0)
        return {true, {}, r.err.substr(0, r.err.find('\n'))};
    reading got;
    const std::string from = "VALUES ('";
    for (std::string::size_type start = r.out.find(from); start != std::string::npos;
         start = r.out.find(from, start + 1)) {
        const std::string::size_type end = r.out.find("');", start);
        if (end == std::string::npos)
            break;
        got.records.push_back(without_trailing_blanks(
            undoubled(r.out.substr(start + from.size(), end - start - from.size()), '\'')));
    }
    return got;
}

// A one-column CSV file after its header line, a field quoted when it holds
// a comma or a quote.
reading csv_records(const std::string& csv)
{
    std::istringstream lines(csv);
    std::string field;
    std::getline(lines, field);
    reading got;
    while (std::getline(lines, field)) {
        field = without_trailing_blanks(field);
        if (field.size() >= 2 && field.front() == '"')
            field = without_trailing_blanks(undoubled(field.substr(1, field.size() - 2), '"'));
        got.records.push_back(field);
    }
    return got;
}

// ssconvert writes the table as CSV: a header line, then a line a record,
// quoted when it holds a comma or a quote.
reading ssconvert_reads(const std::string& file, const std::string& dir)
{
    const std::string csv = file + ".csv";
    const run_result r = run_process({"ssconvert", file, csv}, dir, reader_environment(dir));
    if (r.status != 0 || !file_exists(dir + "/" + csv))
        return {true, {}, r.err.substr(0, r.err.find('\n'))};
    return csv_records(read_file(dir + "/" + csv));
}

std::vector<reading> read_with_shp2pgsql(const reader& who, const std::vector<std::string>& files,
                                         const std::string& dir)
{
    return read_one_by_one(who, files, dir, shp2pgsql_reads);
}

std::vector<reading> read_with_ssconvert(const reader& who, const std::vector<std::string>& files,
                                         const std::string& dir)
{
    return read_one_by_one(who, files, dir, ssconvert_reads);
}

// mapshaper's command line writes each table it reads as JSON.
run_result mapshaper_run(const reader& who, const std::vector<std::string>& files,
                         const std::string& dir)
{
    std::vector<std::string> argv = who.command;
    argv.emplace_back("-i");
    argv.insert(argv.end(), files.begin(), files.end());
    for (const char* word : {"combine-files", "-o", "json", "format=json"})
        argv.emplace_back(word);
    return run_process(argv, dir, reader_environment(dir));
}

// Every table in one run; a table it cannot read stops the whole run, so
// then one run a table.
std::vector<reading> read_with_mapshaper(const reader& who, const std::vector<std::string>& files,
                                         const std::string& dir)
{
    run_process({"mkdir", "json"}, dir);
    std::vector<std::string> failed;
    if (mapshaper_run(who, files, dir).status != 0)
        for (const std::string& f : files) {
            const run_result r = mapshaper_run(who, {f}, dir);
            if (r.status != 0)
                failed.push_back(r.err.substr(0, r.err.find('\n')));
            else
                failed.emplace_back();
        }
    reader json = who;
    json.command = {"node", "-e", json_records_script};
    std::vector<std::string> outputs;
    for (const std::string& f : files)
        outputs.push_back("json/" + f.substr(0, f.rfind('.')) + ".json");
    std::vector<reading> got = read_with_script(json, outputs, dir);
    for (std::size_t i = 0; i < failed.size() && i < got.size(); ++i)
        if (!failed[i].empty())
            got[i] = {true, {}, failed[i]};
    return got;
}

// shpjs takes the code page from the .cpg beside the table, never the byte.
const char* const shpjs_script =
    "const fs = await import('fs');\n"
    "const shp = await import(process.argv[1] + '/shpjs/lib/index.js');\n"
    "for (const p of process.argv.slice(2)) {\n"
    "  const cpg = p.slice(0, -4) + '.cpg';\n"
    "  try {\n"
    "    const rows = shp.parseDbf(fs.readFileSync(p),\n"
    "                              fs.existsSync(cpg) ? fs.readFileSync(cpg) : undefined);\n"
    "    console.log('+' + rows.map(r => Buffer.from(String(r.NAME)).toString('hex')).join(' '));\n"
    "  } catch (e) {\n"
    "    console.log('!' + e.message);\n"
    "  }\n"
    "}\n";

const std::string node_modules = CPSTAMP_NODE_MODULES;

const std::vector<reader>& readers()
{
    static const std::vector<reader> all = {
        {"GDAL",
         "GDAL",
         /*reads_cpg=*/true,
         {python, "-c", "import osgeo.ogr"},
         "python3-gdal",
         {python, "-c", gdal_script},
         read_with_script},
        {"QGIS",
         "QGIS",
         /*reads_cpg=*/true,
         {python, "-c", "import qgis.core"},
         "python3-qgis",
         {python, "-c", qgis_script},
         read_with_script},
        {"dbfread",
         "dbfread",
         /*reads_cpg=*/false,
         {python, "-c", "import dbfread"},
         "python3-dbfread",
         {python, "-c", dbfread_script},
         read_with_script},
        {"shp2pgsql",
         "shp2pgsql",
         /*reads_cpg=*/true,
         {"sh", "-c", "command -v shp2pgsql"},
         "postgis",
         {},
         read_with_shp2pgsql},
        {"python3-dbf",
         "dbf",
         /*reads_cpg=*/false,
         {python, "-c", "import dbf"},
         "python3-dbf",
         {python, "-c", dbf_script},
         read_with_script},
        // ruby-dbf converts to Ruby's default encoding, the locale's.
        {"ruby-dbf",
         "ruby",
         /*reads_cpg=*/false,
         {"ruby", "-e", "require 'dbf'"},
         "ruby-dbf",
         {"ruby", "-E", "UTF-8", "-e", ruby_dbf_script},
         read_with_script},
        {"ssconvert",
         "Gnumeric",
         /*reads_cpg=*/false,
         {"ssconvert", "--version"},
         "gnumeric",
         {},
         read_with_ssconvert},
        {"xlsx",
         "xlsx",
         /*reads_cpg=*/false,
         {"node", "-e", "require(process.argv[1] + '/xlsx')", node_modules},
         "xlsx",
         {"node", "-e", xlsx_script, node_modules},
         read_with_script},
        {"mapshaper",
         "mapshaper",
         /*reads_cpg=*/true,
         {"node", node_modules + "/mapshaper/bin/mapshaper", "-v"},
         "mapshaper",
         {"node", node_modules + "/mapshaper/bin/mapshaper"},
         read_with_mapshaper},
    };
    return all;
}

// shpjs ignores the byte, so the guide has no column for it; it has one in
// the table of .cpg files.
const reader& shpjs()
{
    static const reader it = {"shpjs",
                              "shpjs",
                              /*reads_cpg=*/true,
                              {"node", "--input-type=module", "-e",
                               "await import(process.argv[1] + '/shpjs/lib/index.js')",
                               node_modules},
                              "shpjs",
                              {"node", "--input-type=module", "-e", shpjs_script, node_modules},
                              read_with_script};
    return it;
}

// A dBase III table with one character field NAME of width bytes and a
// record for each text.
std::string dbase3_records(int language_id, const std::vector<std::string>& texts, unsigned width)
{
    std::string table = dbase3_table(language_id, "", width);
    table.pop_back();  // the end-of-file mark, after the one blank record
    table.resize(table.size() - (1 + width));
    table.replace(4, 4, little_endian(static_cast<unsigned>(texts.size()), 4));
    for (const std::string& text : texts) {
        std::string record = " " + text;
        record.resize(1 + width, ' ');
        table += record;
    }
    return table + "\x1a";
}

// Each character twice, so that it stands once before other text and once
// at the end of the field, where some readers read it otherwise.
std::string record_of(const std::string& c)
{
    return c + "-" + c;
}

std::vector<std::string> records_of(const code_page_row& row)
{
    std::vector<std::string> texts;
    for (const character& c : row.repertoire)
        texts.push_back(record_of(c.bytes));
    return texts;
}

// Characters as a cell lists them: runs of three or more consecutive ones
// of the repertoire as "first-last".
std::string listed(const code_page_row& row, const std::vector<bool>& in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        if (!in[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end + 1 < in.size() && in[end + 1])
            ++end;
        const std::string first = to_hex(row.repertoire[i].bytes);
        if (end - i >= 2)
            out += " " + first + "-" + to_hex(row.repertoire[end].bytes);
        else
            for (std::size_t k = i; k <= end; ++k)
                out += " " + to_hex(row.repertoire[k].bytes);
        i = end + 1;
    }
    return out;
}

// The cell that says what a reader made of a table of the row's repertoire.
cell measured(const reading& got, const code_page_row& row)
{
    if (got.refused)
        return "refuses";
    const std::size_t n = row.repertoire.size();
    std::vector<bool> anywhere(n);
    std::vector<bool> at_end(n);
    bool raw = got.records.size() == n;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const character& c = row.repertoire[i];
        const std::string text = i < got.records.size() ? got.records[i] : "";
        raw = raw && text == record_of(c.bytes);
        if (text.rfind(c.utf8 + "-", 0) != 0)
            anywhere[i] = true;
        else if (text != record_of(c.utf8))
            at_end[i] = true;
        wrong += anywhere[i] ? 1 : 0;
    }
    if (raw && wrong > 0)
        return "raw";
    if (2 * wrong > n)
        return "other";
    const std::string but = listed(row, anywhere);
    const std::string last = listed(row, at_end);
    if (but.empty() && last.empty())
        return "yes";
    return "but" + but + (last.empty() ? "" : " last" + last);
}

// A value that names another code page, for the byte before the patch.
int wrong_value(const code_page_row& row)
{
    const std::vector<code_page_row>& rows = code_pages();
    const std::size_t i = static_cast<std::size_t>(&row - rows.data());
    return rows[(i + 1) % rows.size()].value;
}

// The next row's .cpg text that names a code page of its own.
const std::string& other_cpg(const code_page_row& row)
{
    const std::vector<code_page_row>& rows = code_pages();
    const std::size_t i = static_cast<std::size_t>(&row - rows.data());
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const code_page_row& other = rows[(i + k) % rows.size()];
        if (other.cpg && other.cpg->text != row.cpg->text)
            return other.cpg->text;
    }
    throw std::runtime_error("no other .cpg text in code-pages.tsv");
}

// One table to read: the value cpstamp writes into it, the .cpg file beside
// it ("" for none), and what the reader must make of it; none: anything but
// the row's characters.
struct table_case {
    const code_page_row* row;
    int value;
    std::string cpg;
    std::optional<cell> expected;
    std::string what;
};

// Writes each case's table of its row's characters with a wrong byte,
// patches it with cpstamp, has the reader read them all and checks each
// reading; returns what it measured.
std::vector<cell> check(const reader& who, const std::vector<table_case>& cases)
{
    temp_dir dir;
    std::vector<std::string> files;
    for (const table_case& c : cases) {
        const std::string stem = "t" + std::to_string(files.size());
        write_file(dir / (stem + ".dbf"),
                   dbase3_records(wrong_value(*c.row), records_of(*c.row), 12));
        if (!c.cpg.empty())
            write_file(dir / (stem + ".cpg"), c.cpg);
        const run_result r =
            run_cpstamp({"-c", std::to_string(c.value), stem + ".dbf"}, dir.path());
        EXPECT_EQ(r.status, 0) << row_name(*c.row) << ": " << r.out;
        EXPECT_EQ(static_cast<unsigned char>(read_file(dir / (stem + ".dbf")).at(29)),
                  c.value & 0xff);
        files.push_back(stem + ".dbf");
    }
    const std::vector<reading> got = who.read(who, files, dir.path());
    EXPECT_EQ(got.size(), cases.size()) << who.name << " read not every table";
    std::vector<cell> cells;
    for (std::size_t i = 0; i < cases.size() && i < got.size(); ++i) {
        const table_case& c = cases[i];
        cells.push_back(measured(got[i], *c.row));
        if (c.expected)
            EXPECT_EQ(cells.back(), *c.expected)
                << row_name(*c.row) << ", " << c.what << ": " << who.name << " reads it as "
                << cells.back() << (got[i].refused ? " (" + got[i].error + ")" : "");
        else
            EXPECT_NE(cells.back(), "yes") << row_name(*c.row) << ", " << c.what;
    }
    return cells;
}

// Why a reader cannot be asked here; "" when it can.
std::string missing(const reader& who)
{
    const bool npm = who.command.empty() ? false : who.command.front() == "node";
    if (npm && !found_by({"node", "--version"}))
        return std::string(who.name) + " needs Node (Debian package nodejs)";
    if (!found_by(who.probe))
        return std::string(who.name) + " is not installed (" +
               (npm ? "npm package " : "Debian package ") + who.package +
               (npm ? ", which scripts/test installs into tests/npm with npm ci" : "") + ")";
    return "";
}

// Each test runs once per reader, the parameter being its column.
class ReaderGuide : public testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        const std::string why = missing(who());
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    static const reader& who() { return readers()[GetParam()]; }
};

// Every value of every row, the row's and the others it lists; beside each
// table, for a reader that ignores .cpg files, another row's .cpg text.
TEST_P(ReaderGuide, ReadsEachValueAsTheRowSays)
{
    std::vector<table_case> cases;
    for (const code_page_row& row : code_pages()) {
        const std::string cpg = who().reads_cpg || !row.cpg ? "" : other_cpg(row);
        const cell& own = row.cells[GetParam()];
        cases.push_back({&row, row.value, cpg, own, "value " + std::to_string(row.value)});
        for (const exceptions& e : row.also)
            cases.push_back(
                {&row, std::stoi(e.text), cpg, cell_for(e, GetParam(), own), "value " + e.text});
    }
    check(who(), cases);
}

// What a reader the row's .cpg text names not makes of it: what it makes of
// the value where that reads the text, all of it where the value does not.
cell as_cpg_reads(const cell& value)
{
    return value.rfind("but ", 0) == 0 ? value : "yes";
}

// A reader that reads a .cpg takes the row's text beside a wrong byte as the
// row says, and another row's text beside the right byte wins over it.
std::vector<std::size_t> cpg_readers()
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < readers().size(); ++i)
        if (readers()[i].reads_cpg)
            out.push_back(i);
    return out;
}

class CpgReaderGuide : public ReaderGuide {};

TEST_P(CpgReaderGuide, TakesTheCpgAsTheRowSays)
{
    std::vector<table_case> cases;
    for (const code_page_row& row : code_pages()) {
        if (!row.cpg)
            continue;
        cases.push_back({&row, wrong_value(row), row.cpg->text,
                         cell_for(*row.cpg, GetParam(), as_cpg_reads(row.cells[GetParam()])),
                         ".cpg " + row.cpg->text});
        const std::string& other = other_cpg(row);
        cases.push_back({&row, row.value, other, std::nullopt,
                         ".cpg " + other + " beside value " + std::to_string(row.value)});
    }
    check(who(), cases);
}

// The columns of the table of .cpg files: the guide's readers that read a
// .cpg, then shpjs.
std::vector<const reader*> cpg_file_readers()
{
    std::vector<const reader*> out;
    for (std::size_t i : cpg_readers())
        out.push_back(&readers()[i]);
    out.push_back(&shpjs());
    return out;
}

// shpjs reads each row's .cpg text, beside any byte, as the row says (all of
// it where the row names it not). Another row's text shows nothing here: a
// text it cannot name falls back to UTF-8.
TEST(CodePages, ShpjsTakesEachRowsCpgText)
{
    const std::string why = missing(shpjs());
    if (!why.empty())
        GTEST_SKIP() << why;
    std::vector<table_case> cases;
    for (const code_page_row& row : code_pages()) {
        if (!row.cpg)
            continue;
        cases.push_back({&row, wrong_value(row), row.cpg->text,
                         cell_for(*row.cpg, shpjs_index(), "yes"), ".cpg " + row.cpg->text});
    }
    check(shpjs(), cases);
}

// A .cpg file as users and other programs write it, and what each reader
// that reads one makes of a 1251 table with the right byte beside it.
struct cpg_file {
    std::string name;
    std::string bytes;
    std::vector<cell> cells;  // one per reader that reads a .cpg
    int line = 0;
};

std::vector<cpg_file> load_cpg_files()
{
    std::ifstream in(CPSTAMP_CPG_FILES);
    if (!in)
        throw std::runtime_error("cannot read " CPSTAMP_CPG_FILES);
    const std::size_t n = cpg_file_readers().size();
    std::vector<cpg_file> files;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#')
            continue;
        const std::vector<std::string> f = split(text, "\t");
        if (f.size() != n + 2)
            throw std::runtime_error("cpg-files.tsv line " + std::to_string(line) + ": expected " +
                                     std::to_string(n + 2) + " tab-separated columns");
        cpg_file file{f[0], from_hex(f[1]), {f.begin() + 2, f.end()}, line};
        for (const cell& c : file.cells)
            if (!is_cell(c))
                throw std::runtime_error("cpg-files.tsv line " + std::to_string(line) + ": \"" + c +
                                         "\" is not a reader's cell");
        files.push_back(file);
    }
    return files;
}

const code_page_row& row_of(const std::string& code_page)
{
    for (const code_page_row& row : code_pages())
        if (row.code_page == code_page)
            return row;
    throw std::runtime_error("no row for code page " + code_page);
}

// Each test runs once per column of the table of .cpg files.
class CpgFileReaderGuide : public testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        const std::string why = missing(who());
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    static const reader& who() { return *cpg_file_readers()[GetParam()]; }
};

TEST_P(CpgFileReaderGuide, TakesCpgFilesAsUsersWriteThem)
{
    const code_page_row& row = row_of("1251");
    std::vector<table_case> cases;
    for (const cpg_file& f : load_cpg_files())
        cases.push_back({&row, row.value, f.bytes, f.cells[GetParam()],
                         "cpg-files.tsv line " + std::to_string(f.line) + " (" + f.name + ")"});
    check(who(), cases);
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

// A cell in the manual's grid: its first word, "no" for refuses, so that
// nine readers fit a line; the bytes of "but" are listed below the grid.
std::string grid_word(const cell& c)
{
    return c == "refuses" ? "no" : c.substr(0, c.find(' '));
}

std::size_t grid_width(const reader& who)
{
    return std::max<std::size_t>(std::string(who.header).size(), std::string("other").size()) + 1;
}

// What the manual says below the grid of a row: the bytes each reader reads
// otherwise, the readers that read the .cpg text otherwise, the other
// values, LibreOffice's misreadings; "" when there is nothing to say.
std::string row_details(const code_page_row& row)
{
    std::vector<std::string> sentences;
    // Readers that read the same bytes otherwise are named together.
    std::vector<std::pair<std::string, std::string>> groups;  // bytes, readers
    for (std::size_t i = 0; i < readers().size(); ++i) {
        if (row.cells[i].rfind("but ", 0) != 0)
            continue;
        const std::string bytes = row.cells[i].substr(4);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == bytes; });
        if (group == groups.end())
            groups.emplace_back(bytes, readers()[i].name);
        else
            group->second += std::string(", ") + readers()[i].name;
    }
    std::string but;
    for (const auto& [bytes, names] : groups)
        but += (but.empty() ? "" : "; ") + names + " " + bytes;
    if (!but.empty())
        sentences.push_back("Read otherwise: " + but + ".");
    const std::string::size_type open = row.cpg_column.find(" (");
    if (open != std::string::npos)
        sentences.push_back(
            "The .cpg text: " + row.cpg_column.substr(open + 2, row.cpg_column.size() - open - 3) +
            ".");
    if (row.also_column != none)
        sentences.push_back("Also: " + row.also_column + ".");
    if (row.libreoffice && !row.libreoffice->by.empty() &&
        row.libreoffice->by.front().second != "yes")
        sentences.push_back("LibreOffice: " + row.libreoffice->by.front().second + ".");
    std::string out;
    for (const std::string& s : sentences)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST(CodePages, TheManualShowsEveryRow)
{
    const std::vector<code_page_row> rows = load_code_pages();
    const std::string section = manual_section("CODE PAGES");
    ASSERT_NE(section, "") << CPSTAMP_MANUAL << " has no CODE PAGES section";

    std::string values =
        ".nf\n" + padded("Code page", 13) + padded("Value", 6) + padded("Calc", 5) + ".cpg\n";
    std::string grid = ".nf\n" + padded("Code page", 13);
    for (const reader& who : readers())
        grid += padded(who.header, grid_width(who));
    grid = without_trailing_blanks(grid) + "\n";
    std::string details;
    for (const code_page_row& row : rows) {
        values += roff_escaped(padded(row.code_page, 13) + padded(std::to_string(row.value), 6) +
                               padded(row.libreoffice ? row.libreoffice->text : none, 5) +
                               (row.cpg ? row.cpg->text : none)) +
                  "\n";
        std::string line = padded(row.code_page, 13);
        for (std::size_t i = 0; i < readers().size(); ++i)
            line += padded(grid_word(row.cells[i]), grid_width(readers()[i]));
        grid += roff_escaped(without_trailing_blanks(line)) + "\n";
        const std::string said = row_details(row);
        if (!said.empty())
            details += ".TP 13\n" + roff_escaped(row.code_page + "\n" + said) + "\n";
    }
    values += ".fi\n";
    grid += ".fi\n";
    EXPECT_NE(section.find(values), std::string::npos)
        << "the manual's values and .cpg texts differ from code-pages.tsv; they should read\n"
        << values;
    EXPECT_NE(section.find(grid), std::string::npos)
        << "the manual's readers differ from code-pages.tsv; they should read\n"
        << grid;
    EXPECT_NE(section.find(details), std::string::npos)
        << "the manual's notes on the rows differ from code-pages.tsv; they should read\n"
        << details;

    // A line that starts with a dot is a request to roff.
    std::string cpg_files = ".nf\n" + padded("\\&.cpg", 27 + 2);
    const std::vector<const reader*> columns = cpg_file_readers();
    for (const reader* who : columns)
        cpg_files += padded(who->header, grid_width(*who));
    cpg_files = without_trailing_blanks(cpg_files) + "\n";
    for (const cpg_file& f : load_cpg_files()) {
        std::string line = padded(f.name, 27);
        for (std::size_t k = 0; k < f.cells.size(); ++k)
            line += padded(grid_word(f.cells[k]), grid_width(*columns[k]));
        cpg_files += roff_escaped(without_trailing_blanks(line)) + "\n";
    }
    cpg_files += ".fi\n";
    EXPECT_NE(section.find(cpg_files), std::string::npos)
        << "the manual's .cpg files differ from cpg-files.tsv; they should read\n"
        << cpg_files;
}

// The README's cell for a .cpg text: the text as code, then the readers
// that read it otherwise.
std::string readme_cpg(const code_page_row& row)
{
    if (!row.cpg)
        return none;
    const std::string::size_type open = row.cpg_column.find(" (");
    return "`" + row.cpg->text + "`" +
           (open == std::string::npos ? "" : row.cpg_column.substr(open));
}

TEST(CodePages, TheReadmeShowsEveryRow)
{
    const std::string readme = read_file(CPSTAMP_README);
    const std::string title = "## Choosing the value\n";
    const std::string::size_type from = readme.find(title);
    ASSERT_NE(from, std::string::npos) << CPSTAMP_README << " has no section " << title;
    std::string table = "| code page | value | `.cpg` |";
    std::string align = "|---|---:|---|";
    for (const reader& who : readers()) {
        table += std::string(" ") + who.name + " |";
        align += "---|";
    }
    table += "\n" + align + "\n";
    for (const code_page_row& row : load_code_pages()) {
        table += "| " + row.code_page + " | " + std::to_string(row.value) + " | " +
                 readme_cpg(row) + " |";
        for (const cell& c : row.cells)
            table += " " + c + " |";
        table += "\n";
    }
    EXPECT_NE(readme.find(table, from), std::string::npos)
        << "the README's table differs from code-pages.tsv; it should read\n"
        << table;
}

// LibreOffice ignores the byte and reads the code page that its import
// filter's option names by LibreOffice's own number for it; each row's
// number, beside a wrong byte, reads as the row says.
TEST(CodePages, LibreOfficeReadsEachRowByItsNumber)
{
    if (!found_by({"soffice", "--version"}))
        GTEST_SKIP() << "LibreOffice is not installed (Debian packages libreoffice-calc-nogui "
                        "and libreoffice-base-drivers)";
    temp_dir dir;
    const std::vector<std::string> env = reader_environment(dir.path());
    for (const code_page_row& row : code_pages()) {
        if (!row.libreoffice)
            continue;
        const std::string stem = "t" + std::to_string(row.line);
        write_file(dir / (stem + ".dbf"), dbase3_records(wrong_value(row), records_of(row), 12));
        const run_result r = run_process(
            {"soffice", "-env:UserInstallation=file://" + dir.path() + "/profile", "--headless",
             "--infilter=dBase:" + row.libreoffice->text, "--convert-to",
             "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", "out", stem + ".dbf"},
            dir.path(), env);
        const std::string csv = dir / ("out/" + stem + ".csv");
        const reading got = r.status == 0 && file_exists(csv)
                                ? csv_records(read_file(csv))
                                : reading{true, {}, r.err.substr(0, r.err.find('\n'))};
        EXPECT_EQ(measured(got, row), row.libreoffice->by.front().second)
            << row_name(row) << ", dBase:" << row.libreoffice->text;
    }
}

std::string test_name(const reader& who)
{
    std::string name;
    for (const char* c = who.name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

std::string reader_test_name(const testing::TestParamInfo<std::size_t>& info)
{
    return test_name(readers()[info.param]);
}

std::string cpg_file_test_name(const testing::TestParamInfo<std::size_t>& info)
{
    return test_name(*cpg_file_readers()[info.param]);
}

INSTANTIATE_TEST_SUITE_P(, ReaderGuide, testing::Range<std::size_t>(0, readers().size()),
                         reader_test_name);
INSTANTIATE_TEST_SUITE_P(, CpgReaderGuide, testing::ValuesIn(cpg_readers()), reader_test_name);
INSTANTIATE_TEST_SUITE_P(, CpgFileReaderGuide,
                         testing::Range<std::size_t>(0, cpg_file_readers().size()),
                         cpg_file_test_name);

}  // namespace
