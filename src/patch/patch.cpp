#include "patch.h"

#include <cstdio>

namespace {

// Reports the failed write of name, then closes file unless it is closed.
int write_failed(const char* name, std::FILE* file)
{
    std::printf("Error: Couldn't write byte to file! File: %s\n", name);
    if (file != nullptr)
        std::fclose(file);
    return 1;
}

}  // namespace

int patch_language_id(std::int32_t value, const char* name)
{
    // "rb+" never creates or truncates a file, and binary mode keeps 0x0A
    // and 0x1A from being translated.
    std::FILE* file = std::fopen(name, "rb+");
    if (file == nullptr) {
        std::printf("\nError: Can't open file %s!\n", name);
        return 1;
    }
    // Unbuffered: the single byte goes straight to the file in one write, and
    // no buffer is allocated or read ahead.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fseek(file, language_id_offset, SEEK_SET) < 0) {
        std::printf("Error: Couldn't move file pointer! File: %s\n", name);
        std::fclose(file);
        return 1;
    }
    // Unbuffered, fputc has made the write itself and reports its failure.
    // The flush is for a stream that setvbuf left buffered, where the write
    // would otherwise wait for fclose.
    if (std::fputc(static_cast<unsigned char>(value & 0xff), file) < 0 || std::fflush(file) != 0)
        return write_failed(name, file);
    // A close can still fail for the write, as a network file system reports
    // a write-back that never reached the server.
    if (std::fclose(file) != 0)
        return write_failed(name, nullptr);
    std::printf("File %s was successfully patched!\n", name);
    return 0;
}

int patch_files(std::int32_t value, int count, char* const* names)
{
    for (int i = 0; i < count; ++i) {
        if (patch_language_id(value, names[i]) != 0)
            return 1;
    }
    return 0;
}
