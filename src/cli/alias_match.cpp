#include "alias_match.h"

#include <algorithm>
#include <cstring>

namespace {

// The matcher keeps two rows of one flag per byte of the name. A file name
// has at most 259 UTF-16 units, each at most three bytes in the ANSI code
// page (UTF-8 as that code page), so 780 holds any listed name; a longer one
// is taken as a match.
constexpr std::size_t longest_checked_name = 780;

unsigned upper_value(const unsigned char* p, std::size_t width, const code_page* cp)
{
    return width == 2 ? cp->upper_pair(p[0], p[1]) & 0xffffu : cp->upper[p[0]];
}

// Upper-case forms, as the file system compares names.
bool same_character(const unsigned char* a, std::size_t width_a, const unsigned char* b,
                    std::size_t width_b, const code_page* cp)
{
    return upper_value(a, width_a, cp) == upper_value(b, width_b, cp);
}

bool only_wildcards_and_dots(const unsigned char* p, const unsigned char* end)
{
    for (; p < end; ++p) {
        if (*p != '*' && *p != '?' && *p != '.')
            return false;
    }
    return true;
}

// The first length bytes of pattern against the size bytes of name, as
// name_could_match says. reach[i] tells whether the pattern read so far can
// match the name's first i bytes (i at a character start).
bool component_matches(const unsigned char* pattern, std::size_t length, const unsigned char* name,
                       std::size_t size, const code_page* cp)
{
    bool rows[2][longest_checked_name + 1];
    bool* reach = rows[0];
    bool* next = rows[1];
    std::fill(reach, reach + size + 1, false);
    reach[0] = true;
    const unsigned char* end = pattern + length;
    for (const unsigned char* p = pattern; p < end;) {
        const std::size_t width = character_width(p, cp);
        std::fill(next, next + size + 1, false);
        bool star_reached = false;
        for (std::size_t i = 0;;) {
            const std::size_t step = i < size ? character_width(name + i, cp) : 0;
            if (*p == '*') {
                star_reached = star_reached || reach[i];
                next[i] = star_reached;
            } else if (reach[i] && *p == '?') {
                if (i < size)
                    next[i + step] = true;
                if (i == size || name[i] == '.')
                    next[i] = true;
            } else if (reach[i] && *p == '.' && i == size) {
                if (only_wildcards_and_dots(p + 1, end))
                    return true;
            } else if (reach[i] && i < size && same_character(p, width, name + i, step, cp)) {
                next[i + step] = true;
            }
            if (i == size)
                break;
            i += step;
        }
        std::swap(reach, next);
        p += width;
    }
    return reach[size];
}

}  // namespace

bool name_could_match(const char* pattern, const char* name, const code_page* cp)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
    const std::size_t size = std::strlen(name);
    if (size > longest_checked_name)
        return true;
    // The system's listing also takes '<', '>' and '"' for wildcards of its
    // own; no name is judged against them. It may also drop a pattern's
    // trailing dots and blanks, as it does a path's.
    std::size_t length = 0;
    std::size_t kept = 0;
    while (p[length] != '\0') {
        const unsigned char c = p[length];
        length += character_width(p + length, cp);
        if (c == '<' || c == '>' || c == '"')
            return true;
        if (c != '.' && c != ' ')
            kept = length;
    }
    return component_matches(p, length, n, size, cp) ||
           (kept != length && component_matches(p, kept, n, size, cp));
}
