// The order of an exchange sort, without its n(n-1)/2 comparisons.
//
// The exchange sort that fixes the order of a pattern's matches is
//
//     for i in 0 .. n-2:  for j in i+1 .. n-1:  if s[j] < s[i]: swap s[i], s[j]
//
// It is not stable, so names that compare equal (case twins such as `a.dbf`
// and `A.DBF`) end in an order that depends on the listing. Names that do not
// compare equal end in plain ascending order, which std::sort gives. What
// remains is where each group of equal names ends.
//
// Why a group behaves as a queue. Fix one group G of equal names; call the
// names that sort before it smaller (S) and after it larger (L). In pass i,
// s[i] is swapped with each j whose name is below the current s[i], so the
// names that pass through s[i] form a falling chain, and each of them is left
// at the place of the one that replaced it. At most one member of G is in the
// chain, since no member is below another.
//
// - Passes that place a smaller name (i < number of S): the chain ends on S.
//   Look only at the S and G names from place i on, in place order (larger
//   names are left out; they are only ever replaced when a lower name is
//   met). If the first of them is in G, it enters the chain and is left at
//   the place of the first S after it, behind the members that stood between
//   them. If it is in S, no member moves. Either way that first S leaves the
//   sequence (it is placed, or its place is handed on to a name of the
//   chain, and the places of the other S names stay S names' places).
// - Passes that place a member: the first member from place i on comes to i;
//   members keep their order. Later passes do not touch the group.
//
// So the members' order depends only on the sequence of S and G names in
// listing order, and it is that of a queue: read the listing in order; a
// member joins the back; a smaller name moves the front member to the back;
// a larger name does nothing. (By induction over the S names: before the
// t-th S is read, the members ahead of the first remaining S are the queue as
// it stands then, and one pass turns exactly those.) The queue's final
// contents, front first, are the group's final order.
//
// Worked example: the listing `xy a XY z Xy b` (positions 0 to 5), and the
// exchange sort's passes, each with the places it swaps:
//
//     pass  swaps     after it
//                     xy a  XY z  Xy b
//     0     0,1       a  xy XY z  Xy b
//     1     1,5       a  b  XY z  Xy xy
//     2     -         a  b  XY z  Xy xy
//     3     3,4       a  b  XY Xy z  xy
//     4     4,5       a  b  XY Xy xy z
//
// Passes 0 and 1 place the smaller names a and b. In each, the first of the
// group from the pass's place on (xy both times) is left at the place of
// that smaller name, behind the members between them. Passes 2 to 4 place
// the members as they then stand: XY, Xy, xy. The queue gives the same:
//
//     read  xy  a   XY     z      Xy         b
//     queue xy  xy  xy XY  xy XY  xy XY Xy   XY Xy xy
//
// so the exchange sort ends with `a b XY Xy xy z`.
//
// Computing it. std::sort orders (key, name, listing position), so each group
// is a run of the sorted entries, its members in listing order. Groups are
// taken in ascending order; `smaller` is a Fenwick tree over listing
// positions holding the positions of every name of the groups already done,
// which are exactly the names below the group at hand. place_group then
// replays the queue backwards, member k (of K, counted from 1) down to 1:
//
// - `turns`: how many smaller names stand in the listing between member k
//   and member k+1 (or the end for the last one), taken mod k: how often the
//   queue of k members turned before the next one joined.
// - `origin`: which of the k slots still free holds the front of that queue
//   once it has turned. The last queue is the final order, so at k = K the
//   front is slot 0.
// - `rank`: member k joined at the back, just before the front as it was
//   then; turning moved the front on by `turns`, so member k stands at
//   origin + k-1 - turns (mod k) among the free slots. It takes that slot.
// - The front before member k joined was the slot after it; with that slot
//   gone, it is rank (mod k-1) among the k-1 left: the next `origin`.
// - `slots` is a Fenwick tree of the K final slots, 1 for each still free,
//   so the slot of a given rank is found in O(log K).
//
// In the example, the group {xy, XY, Xy} at positions 0, 2, 4 with smaller
// names at 1 and 5:
//
//     k  member  turns          rank           free slots  takes  origin
//     3  Xy (4)  #[5,6) = 1     0+2-1 = 1      0 1 2       1      1
//     2  XY (2)  #[3,4) = 0     1+1-0 = 0      0 2         0      0
//     1  xy (0)  #[1,2)%1 = 0   0              2           2      -
//
// giving XY, Xy, xy in slots 0 to 2, as the queue did.
//
// The key. In single-byte mode each entry carries its first eight bytes
// folded, big-endian, zeros after the terminator, so that most comparisons
// end on one integer. std::sort needs the key to agree with compare_names:
// key(a) < key(b) must imply that a sorts before b, which holds because
// folded bytes compare as unsigned values and a string that ends first
// sorts first, exactly as the key's byte order and its zero fill give. A key
// that breaks this (a lossy fold, a byte shifted by 7 bits) would sort
// wrongly with no crash; the tests compare against a literal exchange sort.
// In multibyte mode a character may be one byte or two, so the key is 0.
#include "exchange_order.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A lead byte directly before the terminator is no character: the text
// ends there.
bool at_end(const unsigned char* p, const code_page* cp)
{
    return p[0] == '\0' || (cp->lead[p[0]] && p[1] == '\0');
}

// The next character of *p as it compares (folded or upper-cased), and *p
// moved past it.
unsigned take_folded_character(const unsigned char** p, const code_page* cp)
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
        unsigned va = take_folded_character(&pa, cp);
        unsigned vb = take_folded_character(&pb, cp);
        if (va != vb)
            return va < vb ? -1 : 1;
    }
}

struct sort_entry {
    std::uint64_t key;  // the first bytes as compared, where the mode allows
    char* text;
    std::size_t position;  // in listing order
};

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

// Fenwick tree over positions 0..size-1, stored in tree[1..size].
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

// Final order of one group of equal names, given in listing order (see the
// top of the file). listing_length counts the whole listing; placed[slot]
// receives the member's index in group.
void place_group(const sort_entry* group, std::size_t size, std::size_t listing_length,
                 const std::size_t* smaller, std::size_t* slots, std::size_t* placed)
{
    for (std::size_t i = 1; i <= size; ++i)
        slots[i] = i & (0 - i);  // every slot free
    std::size_t origin = 0;
    for (std::size_t k = size; k > 0; --k) {
        std::size_t from = group[k - 1].position + 1;
        std::size_t to = k < size ? group[k].position : listing_length;
        std::size_t turns = (fenwick_below(smaller, to) - fenwick_below(smaller, from)) % k;
        std::size_t rank = (origin + (k - 1 - turns)) % k;
        placed[fenwick_take(slots, size, rank)] = k - 1;
        origin = k > 1 ? rank % (k - 1) : 0;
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
        if (c == 0 && x.position != y.position)
            ties = true;
        return c < 0 || (c == 0 && x.position < y.position);
    });
    return ties;
}

// Reorders groups of equal names from their listing order to the exchange
// sort's. placed[i] receives the index into entries of the text for the
// i-th place; smaller and slots are work space of n + 1 entries each.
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
            fenwick_add(smaller, n, entries[k].position);
    }
}

template <typename Compare, typename Key>
int sort_run(char** texts, std::size_t n, Compare compare, Key key)
{
    sort_entry* entries = static_cast<sort_entry*>(std::malloc(n * sizeof *entries));
    if (entries == nullptr)
        return 1;
    for (std::size_t i = 0; i < n; ++i)
        entries[i] = {key(texts[i]), texts[i], i};
    if (!sort_entries(entries, n, compare)) {
        for (std::size_t i = 0; i < n; ++i)
            texts[i] = entries[i].text;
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
    for (std::size_t i = 0; i < n; ++i)
        texts[i] = entries[work[i]].text;
    std::free(work);
    std::free(entries);
    return 0;
}

}  // namespace

int compare_names(const char* a, const char* b, const code_page* cp)
{
    if (!cp->double_byte)
        return compare_single_byte(a, b, cp->fold);
    return compare_multibyte(a, b, cp);
}

int sort_matches(char** texts, std::size_t n, const code_page* cp)
{
    if (n < 2)
        return 0;
    // sort_run asks for n entries and for 3n + 2 counts, none larger than an
    // entry; past this bound a size would wrap. A listing that long cannot
    // have been held in memory, so it is reported as memory running out.
    if (n > (SIZE_MAX / sizeof(sort_entry) - 2) / 3)
        return 1;
    if (!cp->double_byte) {
        const unsigned char* fold = cp->fold;
        return sort_run(
            texts, n,
            [fold](const char* a, const char* b) { return compare_single_byte(a, b, fold); },
            [fold](const char* text) { return folded_prefix(text, fold); });
    }
    return sort_run(
        texts, n, [cp](const char* a, const char* b) { return compare_multibyte(a, b, cp); },
        [](const char*) { return std::uint64_t{0}; });
}
