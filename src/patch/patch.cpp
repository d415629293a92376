#include "patch.h"

#include <cstdio>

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
    // The flush is for a stream that setvbuf left buffered: there the write
    // would otherwise wait for fclose, whose result is not examined.
    if (std::fputc(static_cast<unsigned char>(value & 0xff), file) < 0 || std::fflush(file) != 0) {
        std::printf("Error: Couldn't write byte to file! File: %s\n", name);
        std::fclose(file);
        return 1;
    }
    std::fclose(file);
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
