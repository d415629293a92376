// A dBase reader from the distribution reads the table with the code page
// that the patched language ID names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run_support.h"

namespace {

const char* const python = debian_python;

// Prints the language ID, the encoding the reader chose and each record's
// NAME field.
const char* const read_table = "import sys, dbfread\n"
                               "t = dbfread.DBF(sys.argv[1])\n"
                               "print(t.header.language_driver, t.encoding)\n"
                               "for r in t: print(r['NAME'])\n";

// "Здравствуй, мир" in code page 866.
const std::string cp866_text = "\x87\xa4\xe0\xa0\xa2\xe1\xe2\xa2\xe3\xa9, \xac\xa8\xe0";

std::string what_the_reader_sees(const std::string& path)
{
    run_result r = run_process({python, "-c", read_table, path}, ".", {"PYTHONIOENCODING=utf-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(Reader, DecodesTheTextWithTheCodePageThePatchNames)
{
    if (!python_imports("dbfread"))
        GTEST_SKIP() << python << " cannot import dbfread (Debian package python3-dbfread)";
    temp_dir dir;
    const std::string before = dbase3_table(0x03, cp866_text, 20);
    write_file(dir / "cities.dbf", before);

    // 0x03 names Windows ANSI: the Russian text comes out garbled (0xA0, the
    // fourth byte, is a no-break space there).
    EXPECT_EQ(what_the_reader_sees(dir / "cities.dbf"), "3 cp1252\n‡¤à\u00a0¢áâ¢ã©, ¬¨à\n");

    run_result r = run_cpstamp({"-c", "101", "cities.dbf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;

    EXPECT_EQ(what_the_reader_sees(dir / "cities.dbf"), "101 cp866\nЗдравствуй, мир\n");
    const std::string after = read_file(dir / "cities.dbf");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 29), before.substr(0, 29));
    EXPECT_EQ(after[29], '\x65');
    EXPECT_EQ(after.substr(30), before.substr(30));
}

}  // namespace
