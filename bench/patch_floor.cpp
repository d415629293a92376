// The floor that cpstamp's patching is timed against: the least a program
// can do to put one byte at offset 29 of each file it is given. Built like
// cpstamp (static in a static build), so that both run under the same
// emulator alike: patch_floor VALUE FILE...

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const auto byte = static_cast<unsigned char>(std::strtol(argv[1], nullptr, 10));
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        int fd = open(argv[i], O_WRONLY);
        if (fd < 0 || pwrite(fd, &byte, 1, 29) != 1)
            status = 1;
        if (fd >= 0)
            close(fd);
    }
    return status;
}
