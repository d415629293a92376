#include "cli/command.h"
#include "cli/expand.h"
#include "platform/platform.h"

namespace {

// The argument vector lives until the process ends; held here, it stays
// reachable to the end.
char** marked_args = nullptr;
char** args = nullptr;

}  // namespace

int main(int argc, char** argv)
{
    platform_prepare_streams();
    int marked_count = 0;
    if (platform_split_args(argc, argv, &marked_count, &marked_args) != 0)
        exit_out_of_memory();
    expand_env env = platform_expand_env();
    int count = 0;
    if (expand_wildcards(marked_count, marked_args, &env, &count, &args) != 0)
        exit_out_of_memory();
    return cpstamp_main(count, args);
}
