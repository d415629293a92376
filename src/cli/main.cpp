#include "cli/command.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform_prepare_streams();
    return cpstamp_main(argc, argv);
}
