#include "expand.h"

#include <algorithm>
#include <climits>
#include <cstdint>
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

// A lead byte directly before the terminator is no character: the text
// ends there.
bool at_end(const unsigned char* p, const code_page* cp)
{
    return p[0] == '\0' || (cp->lead[p[0]] && p[1] == '\0');
}

unsigned take_character(const unsigned char** p, const code_page* cp)
{
    unsigned char b = (*p)[0];
    if (cp->lead[b]) {
        unsigned value = cp->upper_pair(b, (*p)[1]) & 0xffffu;
        *p += 2;
        return value;
    }
    ++*p;
    return cp->fold[b];
}

// Fenwick tree over positions 1..size, tree[0] unused.
void fenwick_add(std::size_t* tree, std::size_t size, std::size_t position)
{
    for (std::size_t i = position + 1; i <= size; i += i & (0 - i))
        ++tree[i];
}

// How many counted positions lie below position.
std::size_t fenwick_below(const std::size_t* tree, std::size_t position)
{
    std::size_t sum = 0;
    for (std::size_t i = position; i > 0; i -= i & (0 - i))
        sum += tree[i];
    return sum;
}

// Removes and returns the free slot of the given rank (0 for the first).
std::size_t fenwick_take(std::size_t* tree, std::size_t size, std::size_t rank)
{
    std::size_t step = 1;
    while (step * 2 <= size)
        step *= 2;
    std::size_t position = 0;
    for (; step > 0; step /= 2) {
        if (position + step <= size && tree[position + step] <= rank) {
            position += step;
            rank -= tree[position];
        }
    }
    for (std::size_t i = position + 1; i <= size; i += i & (0 - i))
        --tree[i];
    return position;
}

struct sort_entry {
    std::uint64_t key;  // the first bytes as compared, where the mode allows
    char* text;
    std::size_t listed;  // position in listing order
};

// The first eight bytes folded, as one number that orders as they do, so
// that most comparisons need not reach the strings themselves.
std::uint64_t folded_prefix(const char* text, const unsigned char* fold)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::uint64_t key = 0;
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
        ended = ended || p[i] == '\0';
        key = key << 8 | (ended ? 0u : fold[p[i]]);
    }
    return key;
}

// Final order of one group of names that compare equal, given in listing
// order. In the exchange sort the group behaves as a queue: each member met
// joins its back, and each name met that sorts before the group sends the
// front to the back; names after the group never touch it. Replaying that
// backwards, the last member's slot follows from how often the queue turned
// after it joined, the slots left are read on from the one after it, and so
// on down to the first. placed[slot] receives the member's index in group.
void place_group(const sort_entry* group, std::size_t size, std::size_t listed,
                 const std::size_t* smaller, std::size_t* slots, std::size_t* placed)
{
    for (std::size_t i = 1; i <= size; ++i)
        slots[i] = i & (0 - i);
    std::size_t origin = 0;
    for (std::size_t k = size; k > 0; --k) {
        std::size_t from = group[k - 1].listed + 1;
        std::size_t to = k < size ? group[k].listed : listed;
        std::size_t turns = (fenwick_below(smaller, to) - fenwick_below(smaller, from)) % k;
        std::size_t rank = (origin + (k - 1 - turns)) % k;
        placed[fenwick_take(slots, size, rank)] = k - 1;
        origin = k > 1 ? rank % (k - 1) : 0;
    }
}

int compare_single_byte(const char* a, const char* b, const unsigned char* fold)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        unsigned va = fold[*pa];
        unsigned vb = fold[*pb];
        if (va != vb)
            return va < vb ? -1 : 1;
        if (*pa == '\0')
            return 0;
    }
}

int compare_multibyte(const char* a, const char* b, const code_page* cp)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        bool end_a = at_end(pa, cp);
        bool end_b = at_end(pb, cp);
        if (end_a || end_b)
            return end_a == end_b ? 0 : (end_a ? -1 : 1);
        unsigned va = take_character(&pa, cp);
        unsigned vb = take_character(&pb, cp);
        if (va != vb)
            return va < vb ? -1 : 1;
    }
}

// Ties are kept in listing order, so that each group lists its members by
// position. Returns whether any two names compared equal: names that end
// side by side in a comparison sort have been compared with each other, so
// no tie goes unseen.
template <typename Compare>
bool sort_entries(sort_entry* entries, std::size_t n, Compare compare)
{
    bool ties = false;
    std::sort(entries, entries + n, [compare, &ties](const sort_entry& x, const sort_entry& y) {
        if (x.key != y.key)
            return x.key < y.key;
        int c = compare(x.text, y.text);
        if (c == 0 && x.listed != y.listed)
            ties = true;
        return c < 0 || (c == 0 && x.listed < y.listed);
    });
    return ties;
}

// Reorders groups of equal names from their listing order to the exchange
// sort's. placed[i] receives the index into entries of the text for the
// i-th place.
template <typename Compare>
void order_ties(const sort_entry* entries, std::size_t n, Compare compare, std::size_t* placed,
                std::size_t* smaller, std::size_t* slots)
{
    std::fill(smaller, smaller + n + 1, std::size_t{0});
    for (std::size_t start = 0, end; start < n; start = end) {
        end = start + 1;
        while (end < n && entries[start].key == entries[end].key &&
               compare(entries[start].text, entries[end].text) == 0)
            ++end;
        if (end - start == 1) {
            placed[start] = start;
        } else {
            place_group(entries + start, end - start, n, smaller, slots, placed + start);
            for (std::size_t k = start; k < end; ++k)
                placed[k] += start;
        }
        for (std::size_t k = start; k < end; ++k)
            fenwick_add(smaller, n, entries[k].listed);
    }
}

template <typename Compare, typename Key>
int sort_run(expand_node* first, std::size_t n, Compare compare, Key key)
{
    sort_entry* entries = static_cast<sort_entry*>(std::malloc(n * sizeof *entries));
    if (entries == nullptr)
        return 1;
    std::size_t i = 0;
    for (expand_node* node = first; node != nullptr; node = node->next, ++i)
        entries[i] = {key(node->text), node->text, i};
    if (!sort_entries(entries, n, compare)) {
        i = 0;
        for (expand_node* node = first; node != nullptr; node = node->next)
            node->text = entries[i++].text;
        std::free(entries);
        return 0;
    }
    // placed[n], smaller[n + 1], slots[n + 1]
    std::size_t* work = static_cast<std::size_t*>(std::malloc((3 * n + 2) * sizeof *work));
    if (work == nullptr) {
        std::free(entries);
        return 1;
    }
    order_ties(entries, n, compare, work, work + n, work + 2 * n + 1);
    i = 0;
    for (expand_node* node = first; node != nullptr; node = node->next)
        node->text = entries[work[i++]].text;
    std::free(work);
    std::free(entries);
    return 0;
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

int compare_names(const char* a, const char* b, const code_page* cp)
{
    if (!cp->double_byte)
        return compare_single_byte(a, b, cp->fold);
    return compare_multibyte(a, b, cp);
}

int sort_matches(expand_node* first, const code_page* cp)
{
    std::size_t n = 0;
    for (expand_node* node = first; node != nullptr; node = node->next)
        ++n;
    if (n < 2)
        return 0;
    if (n > (SIZE_MAX / sizeof(sort_entry) - 2) / 3)
        return 1;
    if (!cp->double_byte) {
        const unsigned char* fold = cp->fold;
        return sort_run(
            first, n,
            [fold](const char* a, const char* b) { return compare_single_byte(a, b, fold); },
            [fold](const char* text) { return folded_prefix(text, fold); });
    }
    return sort_run(
        first, n, [cp](const char* a, const char* b) { return compare_multibyte(a, b, cp); },
        [](const char*) { return std::uint64_t{0}; });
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
