#include <gtest/gtest.h>

#include "run_support.h"

namespace {

TEST(Usage, NoArgumentsPrintsUsage)
{
    temp_dir dir;
    run_result r = run_cpstamp({}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(as_printed("\tUsage: cpstamp -c # file.dbf [file2.dbf ...]\n")), std::string::npos);
    EXPECT_EQ(r.err, "");
}

}  // namespace
