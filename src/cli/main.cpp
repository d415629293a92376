// The process entry: the one place that calls the platform layer and hands
// what it gets to the platform-independent core. Every run ends here.
#include <cstdlib>

#include "cli/command.h"
#include "cli/expand.h"
#include "cli/system_interface.h"
#include "platform/platform.h"

namespace {

// The argument vector lives until the process ends; held here, it stays
// reachable to the end.
char** marked_args = nullptr;
char** args = nullptr;

[[noreturn]] void exit_out_of_memory()
{
    static const char first[] = "\r\n";
    static const char second[] = "runtime error ";
    static const char third[] = "R6008\r\n- not enough space for arguments\r\n";
    platform_write_error(first, sizeof first - 1);
    platform_write_error(second, sizeof second - 1);
    platform_write_error(third, sizeof third - 1);
    // Nothing has been printed yet, and nothing may be: no flush on the way out.
    std::_Exit(255);
}

}  // namespace

int main(int argc, char** argv)
{
    if (platform_prepare_streams() != 0)
        return 1;
    code_page cp;
    platform_code_page(&cp);
    int marked_count = 0;
    if (platform_split_args(argc, argv, &cp, &marked_count, &marked_args) != 0)
        exit_out_of_memory();
    const directory_listing listing = platform_listing(&cp);
    int count = 0;
    if (expand_wildcards(marked_count, marked_args, &cp, &listing, &count, &args) != 0)
        exit_out_of_memory();
    return cpstamp_main(count, args);
}
