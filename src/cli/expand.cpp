#include "expand.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/alias_match.h"
#include "cli/exchange_order.h"

namespace {

// The argument vector being built: texts[0] to texts[count-1], with room for
// capacity of them and the closing null. made[i] tells whether texts[i] is
// a match made here, which a failed expansion frees.
struct expansion_list {
    char** texts;
    bool* made;
    std::size_t count;
    std::size_t capacity;
};

// Doubles the room. The vector is handed on with an int count, and its size
// in bytes must not wrap.
int grow(expansion_list* list)
{
    std::size_t most = static_cast<std::size_t>(INT_MAX) - 1;
    most = std::min(most, SIZE_MAX / sizeof(char*) - 1);
    if (list->capacity >= most)
        return 1;
    const std::size_t capacity = list->capacity == 0 ? 16 : std::min(most, list->capacity * 2);
    char** texts = static_cast<char**>(std::malloc((capacity + 1) * sizeof *texts));
    bool* made = static_cast<bool*>(std::malloc(capacity * sizeof *made));
    if (texts == nullptr || made == nullptr) {
        std::free(texts);
        std::free(made);
        return 1;
    }
    if (list->count > 0) {
        std::memcpy(texts, list->texts, list->count * sizeof *texts);
        std::memcpy(made, list->made, list->count * sizeof *made);
    }
    std::free(list->texts);
    std::free(list->made);
    list->texts = texts;
    list->made = made;
    list->capacity = capacity;
    return 0;
}

int append(expansion_list* list, char* text, bool made)
{
    if (list->count == list->capacity && grow(list) != 0)
        return 1;
    list->texts[list->count] = text;
    list->made[list->count] = made;
    ++list->count;
    return 0;
}

bool is_separator(unsigned char c, const char* separators)
{
    return c != '\0' && std::strchr(separators, c) != nullptr;
}

bool is_dot_entry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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

// The listing matches 8.3 aliases too, and x.dbfx may be X~1.DBF to it,
// which "*.dbf" matches: an entry whose own name could not match was never
// asked for.
bool matched_by_alias_only(const char* component, const list_entry& entry, const code_page* cp)
{
    return entry.alias[0] != '\0' && std::strcmp(entry.alias, entry.name) != 0 &&
           !name_could_match(component, entry.name, cp);
}

// A match that must not be opened carries this byte just after its
// terminator, where the sort, which reads up to the terminator, does not see
// it.
const char refused_mark = '\1';

bool is_refused(const char* match)
{
    return match[std::strlen(match) + 1] == refused_mark;
}

// Marks each name that is listed again after its first time: a directory
// holds a name once, so the repeat stands for an entry that no name reaches.
// Equal names are neighbours within their run of ties, which is short.
void mark_repeats(char** texts, std::size_t n, const code_page* cp)
{
    std::size_t ties = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (compare_names(texts[i - 1], texts[i], cp) != 0) {
            ties = i;
            continue;
        }
        for (std::size_t j = ties; j < i; ++j) {
            if (std::strcmp(texts[j], texts[i]) == 0) {
                texts[i][std::strlen(texts[i]) + 1] = refused_mark;
                break;
            }
        }
    }
}

// The first refused match gives way to the pattern, which fails to open
// where that entry sorts: the run stops there, so the matches after it go.
void stop_at_first_refused(expansion_list* list, std::size_t first, char* text)
{
    std::size_t i = first;
    while (i < list->count && !is_refused(list->texts[i]))
        ++i;
    if (i == list->count)
        return;
    for (std::size_t j = i; j < list->count; ++j)
        std::free(list->texts[j]);
    list->texts[i] = text;
    list->made[i] = false;
    list->count = i + 1;
}

int expand_pattern(expansion_list* list, char* text, std::size_t wildcard, const code_page* cp,
                   const directory_listing* listing)
{
    std::size_t prefix = 0;
    if (directory_prefix(text, wildcard, cp, listing->separators, &prefix) != 0)
        return append(list, text, false);
    // A wildcard before the last separator matches nothing: the system might
    // resolve that part away ("sub\*\..\..\*.dbf", "*.dbf\.") and list a
    // directory that the prefix does not name.
    const char* component = last_component(text, cp, listing->separators);
    if (static_cast<std::size_t>(component - text) > wildcard)
        return append(list, text, false);
    list_entry entry = {nullptr, nullptr, false};
    int found = listing->first(text, prefix, &entry);
    if (found < 0)
        return 1;
    const std::size_t before = list->count;
    for (; found == 0; found = listing->next(&entry)) {
        if (is_dot_entry(entry.name) || matched_by_alias_only(component, entry, cp))
            continue;
        std::size_t length = std::strlen(entry.name);
        char* match = static_cast<char*>(std::malloc(prefix + length + 2));
        if (match == nullptr)
            return 1;
        std::memcpy(match, text, prefix);
        std::memcpy(match + prefix, entry.name, length + 1);
        // Such a name would write another file, or none, in this entry's name.
        match[prefix + length + 1] = entry.leads_elsewhere ? refused_mark : '\0';
        if (append(list, match, true) != 0) {
            std::free(match);
            return 1;
        }
    }
    if (found < 0)
        return 1;
    if (list->count == before)
        return append(list, text, false);
    if (sort_matches(list->texts + before, list->count - before, cp) != 0)
        return 1;
    mark_repeats(list->texts + before, list->count - before, cp);
    stop_at_first_refused(list, before, text);
    return 0;
}

// The length of a leading "\\?\", which hands the rest of a path to the
// system as it stands (also as "\\?\UNC\server\share"): its '?' is no
// wildcard. Only where '\' separates.
std::size_t long_path_prefix(const char* text, const char* separators)
{
    return is_separator('\\', separators) && std::strncmp(text, "\\\\?\\", 4) == 0 ? 4 : 0;
}

// Frees what a failed expansion made; the split arguments stay their owner's.
void discard(expansion_list* list)
{
    for (std::size_t i = 0; i < list->count; ++i) {
        if (list->made[i])
            std::free(list->texts[i]);
    }
    std::free(list->texts);
    std::free(list->made);
}

}  // namespace

std::size_t find_wildcard(const char* text, const code_page* cp)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    for (; p[i] != '\0'; i += character_width(p + i, cp)) {
        if (p[i] == '*' || p[i] == '?')
            return i;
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
    for (; i < wildcard && p[i] != '\0'; i += character_width(p + i, cp)) {
        if (is_separator(p[i], separators))
            stop = i;
    }
    // A colon ends a prefix only as the colon of a drive letter.
    if (p[stop] == ':' && is_separator(':', separators) && stop != 1)
        return 1;
    *prefix_length = is_separator(p[stop], separators) ? stop + 1 : 0;
    return 0;
}

int expand_wildcards(int count, char** marked, const code_page* cp,
                     const directory_listing* listing, int* argc, char*** argv)
{
    expansion_list list = {nullptr, nullptr, 0, 0};
    int status = 0;
    for (int i = 0; i < count && status == 0; ++i) {
        char* text = marked[i] + 1;
        const std::size_t start = long_path_prefix(text, listing->separators);
        std::size_t wildcard = start + find_wildcard(text + start, cp);
        if (marked[i][0] == '"' || text[wildcard] == '\0')
            status = append(&list, text, false);
        else
            status = expand_pattern(&list, text, wildcard, cp, listing);
    }
    // With no argument at all there is still the closing null to hold.
    if (status == 0 && list.capacity == 0)
        status = grow(&list);
    if (status != 0) {
        discard(&list);
        return 1;
    }
    list.texts[list.count] = nullptr;
    std::free(list.made);
    *argc = static_cast<int>(list.count);
    *argv = list.texts;
    return 0;
}
