#include "expand.h"

#include "exchange_order.h"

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

int expand_pattern(expansion_list* list, char* text, std::size_t wildcard, const expand_env* env)
{
    std::size_t prefix = 0;
    if (directory_prefix(text, wildcard, env->cp, env->separators, &prefix) != 0)
        return append(list, text, 0);
    const char* name = nullptr;
    int found = env->list_first(text, &name);
    if (found < 0)
        return 1;
    expand_node* before = list->tail;
    std::size_t appended = 0;
    for (; found == 0; found = env->list_next(&name)) {
        if (is_dot_entry(name))
            continue;
        std::size_t length = std::strlen(name);
        char* match = static_cast<char*>(std::malloc(prefix + length + 1));
        if (match == nullptr)
            return 1;
        std::memcpy(match, text, prefix);
        std::memcpy(match + prefix, name, length + 1);
        if (append(list, match, 1) != 0) {
            std::free(match);
            return 1;
        }
        ++appended;
    }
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
