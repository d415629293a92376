// The harness itself, where a fault of its own would hide or fake one of
// the program's.
#include <gtest/gtest.h>

#include "run_support.h"

namespace {

// A busy machine sometimes keeps Wine from loading the executable; the run
// is then made again, since nothing of it ran.
TEST(Harness, StartsAgainWhereWineCouldNotLoadTheProgram)
{
    temp_dir dir;
    // Fails the way Wine does on its first start, then runs its arguments.
    write_file(dir / "runner",
               "if [ ! -e tried ]; then : >tried\n"
               "  echo 'Application could not be started, or no application associated "
               "with the specified file.'\n"
               "  echo 'ShellExecuteEx failed: Internal error.'; exit 1\n"
               "fi\n"
               "exec \"$@\"\n");
    const run_result r = run_process({"sh", "runner", "echo", "ran"}, dir.path());
    EXPECT_EQ(r.out, "ran\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
