// A dBase reader from the distribution reads the table with the code page
// that the patched language ID names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "run_support.h"

namespace {

const char* const python = "/usr/bin/python3";

// Prints the language ID, the encoding the reader chose and each record's
// NAME field.
const char* const read_table =
    "import sys, dbfread\n"
    "t = dbfread.DBF(sys.argv[1])\n"
    "print(t.header.language_driver, t.encoding)\n"
    "for r in t: print(r['NAME'])\n";

// "Здравствуй, мир" in code page 866.
const std::string cp866_text = "\x87\xa4\xe0\xa0\xa2\xe1\xe2\xa2\xe3\xa9, \xac\xa8\xe0";

std::string little_endian(unsigned value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// A dBase III table with one character field NAME of width 20 and one record.
std::string dbase3_table(unsigned char language_id)
{
    const unsigned width = 20;
    std::string header;
    header += '\x03';                          // dBase III, no memo
    header += "\x7c\x01\x0f";                  // last update 2024-01-15
    header += little_endian(1, 4);             // records
    header += little_endian(32 + 32 + 1, 2);   // header length
    header += little_endian(1 + width, 2);     // record length
    header += std::string(17, '\0');
    header += static_cast<char>(language_id);
    header += std::string(2, '\0');

    std::string field = "NAME";
    field.resize(11, '\0');
    field += 'C';
    field += std::string(4, '\0');
    field += static_cast<char>(width);
    field += std::string(15, '\0');

    std::string record = " " + cp866_text;
    record.resize(1 + width, ' ');
    return header + field + "\x0d" + record + "\x1a";
}

bool reader_installed()
{
    try {
        return run_process({python, "-c", "import dbfread"}, ".").status == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::string what_the_reader_sees(const std::string& path)
{
    run_result r = run_process({python, "-c", read_table, path}, ".", {"PYTHONIOENCODING=utf-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(Reader, DecodesTheTextWithTheCodePageThePatchNames)
{
    if (!reader_installed())
        GTEST_SKIP() << python << " cannot import dbfread (Debian package python3-dbfread)";
    temp_dir dir;
    const std::string before = dbase3_table(0x03);
    write_file(dir / "cities.dbf", before);

    // 0x03 names Windows ANSI: the Russian text comes out garbled (0xA0, the
    // fourth byte, is a no-break space there).
    EXPECT_EQ(what_the_reader_sees(dir / "cities.dbf"), "3 cp1252\n‡¤à\u00a0¢áâ¢ã©, ¬¨à\n");

    run_result r = run_cpstamp({"-c", "38", "cities.dbf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;

    EXPECT_EQ(what_the_reader_sees(dir / "cities.dbf"), "38 cp866\nЗдравствуй, мир\n");
    const std::string after = read_file(dir / "cities.dbf");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 29), before.substr(0, 29));
    EXPECT_EQ(after[29], '\x26');
    EXPECT_EQ(after.substr(30), before.substr(30));
}

}  // namespace
