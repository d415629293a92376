#include "expand.h"

#include "exchange_order.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct expansion_list {
    expand_node* head;
    expand_node* tail;
    std::size_t count;
};

int append(expansion_list* list, char* text, int made)
{
    expand_node* node = static_cast<expand_node*>(std::malloc(sizeof *node));
    if (node == nullptr)
        return 1;
    node->text = text;
    node->next = nullptr;
    node->made = made;
    if (list->tail == nullptr)
        list->head = node;
    else
        list->tail->next = node;
    list->tail = node;
    ++list->count;
    return 0;
}

void free_nodes(expand_node* node)
{
    while (node != nullptr) {
        expand_node* next = node->next;
        std::free(node);
        node = next;
    }
}

bool is_separator(unsigned char c, const char* separators)
{
    return c != '\0' && std::strchr(separators, c) != nullptr;
}

bool is_dot_entry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::size_t character_width(const unsigned char* p, const code_page* cp)
{
    return cp->double_byte && cp->lead[p[0]] && p[1] != '\0' ? 2 : 1;
}

// What follows the last separator of text that begins a character.
const char* last_component(const char* text, const code_page* cp, const char* separators)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* start = p;
    for (; *p != '\0'; p += character_width(p, cp)) {
        if (is_separator(*p, separators))
            start = p + 1;
    }
    return reinterpret_cast<const char*>(start);
}

// Names from a listing are at most MAX_PATH bytes; a longer one is taken as
// a match.
constexpr std::size_t longest_checked_name = 512;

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

// The listing matches 8.3 aliases too, and x.dbfx may be X~1.DBF to it,
// which "*.dbf" matches: an entry whose own name could not match was never
// asked for.
bool matched_by_alias_only(const char* component, const list_entry& entry, const code_page* cp)
{
    return entry.alias[0] != '\0' && std::strcmp(entry.alias, entry.name) != 0 &&
           !name_could_match(component, entry.name, cp);
}

int expand_pattern(expansion_list* list, char* text, std::size_t wildcard, const expand_env* env)
{
    std::size_t prefix = 0;
    if (directory_prefix(text, wildcard, env->cp, env->separators, &prefix) != 0)
        return append(list, text, 0);
    list_entry entry = {nullptr, nullptr};
    int found = env->list_first(text, &entry);
    if (found < 0)
        return 1;
    const char* component = last_component(text, env->cp, env->separators);
    expand_node* before = list->tail;
    std::size_t appended = 0;
    for (; found == 0; found = env->list_next(&entry)) {
        if (is_dot_entry(entry.name) || matched_by_alias_only(component, entry, env->cp))
            continue;
        std::size_t length = std::strlen(entry.name);
        char* match = static_cast<char*>(std::malloc(prefix + length + 1));
        if (match == nullptr)
            return 1;
        std::memcpy(match, text, prefix);
        std::memcpy(match + prefix, entry.name, length + 1);
        if (append(list, match, 1) != 0) {
            std::free(match);
            return 1;
        }
        ++appended;
    }
    if (found < 0)
        return 1;
    if (appended == 0)
        return append(list, text, 0);
    return sort_matches(before == nullptr ? list->head : before->next, env->cp);
}

// Frees what a failed expansion made; the split arguments stay their owner's.
void discard(expansion_list* list)
{
    for (expand_node* node = list->head; node != nullptr; node = node->next) {
        if (node->made)
            std::free(node->text);
    }
    free_nodes(list->head);
}

}  // namespace

std::size_t find_wildcard(const char* text, const code_page* cp)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (p[i] != '\0') {
        if (cp->double_byte && cp->lead[p[i]] && p[i + 1] != '\0') {
            i += 2;
            continue;
        }
        if (p[i] == '*' || p[i] == '?')
            return i;
        ++i;
    }
    return i;
}

int directory_prefix(const char* text, std::size_t wildcard, const code_page* cp,
                     const char* separators, std::size_t* prefix_length)
{
    // Lead bytes cannot be told apart from second bytes going backwards, so
    // the character starts are found from the front.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t stop = 0;
    std::size_t i = 0;
    while (i < wildcard && p[i] != '\0') {
        if (is_separator(p[i], separators))
            stop = i;
        if (cp->double_byte && cp->lead[p[i]] && p[i + 1] != '\0')
            i += 2;
        else
            ++i;
    }
    // A colon ends a prefix only as the colon of a drive letter.
    if (p[stop] == ':' && is_separator(':', separators) && stop != 1)
        return 1;
    *prefix_length = is_separator(p[stop], separators) ? stop + 1 : 0;
    return 0;
}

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

int expand_wildcards(int count, char** marked, const expand_env* env, int* argc, char*** argv)
{
    expansion_list list = {nullptr, nullptr, 0};
    int status = 0;
    for (int i = 0; i < count && status == 0; ++i) {
        char* text = marked[i] + 1;
        std::size_t wildcard = find_wildcard(text, env->cp);
        if (marked[i][0] == '"' || text[wildcard] == '\0')
            status = append(&list, text, 0);
        else
            status = expand_pattern(&list, text, wildcard, env);
    }
    char** vector = nullptr;
    if (status == 0 && list.count < static_cast<std::size_t>(INT_MAX))
        vector = static_cast<char**>(std::malloc((list.count + 1) * sizeof *vector));
    if (vector == nullptr) {
        discard(&list);
        return 1;
    }
    std::size_t i = 0;
    for (expand_node* node = list.head; node != nullptr; node = node->next)
        vector[i++] = node->text;
    vector[i] = nullptr;
    free_nodes(list.head);
    *argc = static_cast<int>(list.count);
    *argv = vector;
    return 0;
}

expand_env platform_expand_env()
{
    static code_page cp;
    static int known = 0;
    if (!known) {
        platform_code_page(&cp);
        known = 1;
    }
    return {&cp, platform_separators(), platform_list_first, platform_list_next};
}

void exit_out_of_memory()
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
