#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

void platform_prepare_streams()
{
    // A descriptor among 0, 1 and 2 that the process was started without
    // would be handed to the first table file opened, and messages meant for
    // standard output would then be written into that table.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0 && null_fd != fd) {
                dup2(null_fd, fd);
                close(null_fd);
            }
        }
    }
    // A reader that went away makes writes fail; the run goes on regardless.
    signal(SIGPIPE, SIG_IGN);
}

void platform_write_error(const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(2, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}
