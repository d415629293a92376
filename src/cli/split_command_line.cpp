#include "split_command_line.h"

#include <cstdlib>

namespace {

bool separates_arguments(char c)
{
    return c == ' ' || c == '\t';
}

// Appends one byte to out, or only counts it when out is null.
void put(char* out, std::size_t* length, char c)
{
    if (out != nullptr)
        out[*length] = c;
    ++*length;
}

// One argument, or the program name when name is set: there quotes only
// switch quoting and backslashes are plain characters. Returns the position
// after it.
const char* scan(const char* p, bool name, const code_page* cp, char* out, std::size_t* length)
{
    bool quoted = false;
    while (*p != '\0' && (quoted || !separates_arguments(*p))) {
        if (character_width(reinterpret_cast<const unsigned char*>(p), cp) == 2) {
            put(out, length, p[0]);
            put(out, length, p[1]);
            p += 2;
        } else if (*p == '\\' && !name) {
            std::size_t run = 0;
            while (p[run] == '\\')
                ++run;
            if (p[run] != '"') {
                for (std::size_t i = 0; i < run; ++i)
                    put(out, length, '\\');
                p += run;
                continue;
            }
            for (std::size_t i = 0; i < run / 2; ++i)
                put(out, length, '\\');
            p += run;
            // An odd run escapes the quote; an even one leaves it to act.
            if (run % 2 == 1)
                put(out, length, *p++);
        } else if (*p == '"') {
            if (quoted && !name && p[1] == '"') {
                put(out, length, '"');
                p += 2;
            } else {
                quoted = !quoted;
                ++p;
            }
        } else {
            put(out, length, *p++);
        }
    }
    return p;
}

const char* skip_blanks(const char* p)
{
    while (separates_arguments(*p))
        ++p;
    return p;
}

void free_table(char** table, int count)
{
    for (int i = 0; i < count; ++i)
        std::free(table[i]);
    std::free(table);
}

}  // namespace

int split_command_line(const char* line, const code_page* cp, int* count, char*** marked)
{
    // First pass: count the arguments, so that the table is allocated once.
    int total = 0;
    for (const char* p = line; total == 0 || *p != '\0'; p = skip_blanks(p)) {
        std::size_t ignored = 0;
        p = scan(p, total == 0, cp, nullptr, &ignored);
        ++total;
    }

    char** table =
        static_cast<char**>(std::malloc((static_cast<std::size_t>(total) + 1) * sizeof *table));
    if (table == nullptr)
        return 1;
    const char* p = line;
    for (int i = 0; i < total; ++i) {
        std::size_t length = 0;
        scan(p, i == 0, cp, nullptr, &length);
        char* text = static_cast<char*>(std::malloc(length + 2));
        if (text == nullptr) {
            free_table(table, i);
            return 1;
        }
        text[0] = *p;
        length = 0;
        p = skip_blanks(scan(p, i == 0, cp, text + 1, &length));
        text[length + 1] = '\0';
        table[i] = text;
    }
    table[total] = nullptr;
    *count = total;
    *marked = table;
    return 0;
}
