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
// Computing it. A merge sort orders the names, ties in listing order (it
// starts from the listing and is stable), so each group is a run of the
// sorted records, its members in listing order. Each merge takes names that
// were listed before those it merges them with, so it also counts, for every
// name, the names listed before it that sort strictly below it:
// `smaller_before`. The names below a group are the r records sorted ahead of
// it, and the smaller names between member k and member k+1 are the
// difference of their counts (for the last member, r less its count), so no
// structure over the whole listing is needed. place_group then replays the
// queue backwards, member k (of K, counted from 1) down to 1:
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
// - The free slots are a Fenwick tree over the K final slots, 1 for each
//   still free, so the slot of a given rank is found in O(log K).
//
// In the example, the group {xy, XY, Xy} at positions 0, 2, 4, with the two
// smaller names a and b at 1 and 5; each member has 1, 1 and 0 of them
// listed before it:
//
//     k  member  turns            rank              free slots  takes  origin
//     3  Xy (4)  (2-1) mod 3 = 1  (0+2-1) mod 3 = 1  0 1 2       1      1
//     2  XY (2)  (1-1) mod 2 = 0  (1+1-0) mod 2 = 0  0 2         0      0
//     1  xy (0)  (1-0) mod 1 = 0  (0+0-0) mod 1 = 0  2           2      -
//
// giving XY, Xy, xy in slots 0 to 2, as the queue did.
//
// The key. In single-byte mode each record carries the name's first 16
// bytes folded, big-endian, zeros after the terminator, so that nearly every
// comparison ends on two integers in the record and never reads the name,
// which lies elsewhere in memory. The bytes that every name of the run
// shares (a directory prefix, a common first letter) are left out of the
// key: they cannot decide. The key must agree with compare_names: key(a) <
// key(b) must imply that a sorts before b, which holds because folded bytes
// compare as unsigned values and a string that ends first sorts first,
// exactly as the key's byte order and its zero fill give. That needs a fold
// that turns no byte but the terminator into 0, as every code page's does.
// Equal keys decide too where a name ends within them; only two names that
// both go on past the key are compared further, from there. A key that
// breaks this (a lossy fold, a byte shifted by 7 bits) would sort wrongly
// with no crash; the tests compare against a literal exchange sort. In
// multibyte mode a character may be one byte or two, so the key is 0 and
// every name goes on past it.
#include "exchange_order.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

constexpr std::size_t key_length = 16;
// In sort_record::position: the name goes on past its key.
constexpr std::uint32_t goes_on = 0x80000000u;

// One name as it is sorted, 24 bytes, so that the sort moves records and
// leaves the names where they are.
struct sort_record {
    std::uint64_t head;      // key bytes 0 to 7
    std::uint64_t tail;      // key bytes 8 to 15
    std::uint32_t position;  // in listing order, with goes_on
    std::uint32_t smaller_before;
};

std::uint32_t listing_position(const sort_record& record)
{
    return record.position & ~goes_on;
}

// How a run compares names past their keys: from byte skip of each text.
struct name_order {
    char* const* texts;
    std::size_t skip;
    const code_page* cp;
};

int compare_past_key(const name_order& order, const sort_record& a, const sort_record& b)
{
    const char* x = order.texts[listing_position(a)] + order.skip;
    const char* y = order.texts[listing_position(b)] + order.skip;
    if (!order.cp->double_byte)
        return compare_single_byte(x, y, order.cp->fold);
    return compare_multibyte(x, y, order.cp);
}

int compare_records(const name_order& order, const sort_record& a, const sort_record& b)
{
    if (a.head != b.head)
        return a.head < b.head ? -1 : 1;
    if (a.tail != b.tail)
        return a.tail < b.tail ? -1 : 1;
    // With equal keys, a name that ends within its key is all of the other's
    // first key_length bytes, or both end at the same byte.
    const std::uint32_t on_a = a.position & goes_on;
    const std::uint32_t on_b = b.position & goes_on;
    if (on_a != on_b)
        return on_a != 0 ? 1 : -1;
    return on_a != 0 ? compare_past_key(order, a, b) : 0;
}

// How many leading bytes all texts share, folded: none of them can decide.
std::size_t shared_prefix(char* const* texts, std::size_t n, const unsigned char* fold)
{
    const unsigned char* first = reinterpret_cast<const unsigned char*>(texts[0]);
    std::size_t shared = std::strlen(texts[0]);
    for (std::size_t i = 1; i < n && shared > 0; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(texts[i]);
        std::size_t k = 0;
        while (k < shared && fold[p[k]] == fold[first[k]])
            ++k;
        shared = k;
    }
    return shared;
}

sort_record single_byte_record(const char* text, std::uint32_t position, const unsigned char* fold)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::uint64_t key[2] = {0, 0};
    std::size_t i = 0;
    for (; i < key_length && p[i] != '\0'; ++i)
        key[i / 8] |= std::uint64_t{fold[p[i]]} << (56 - 8 * (i % 8));
    const bool on = i == key_length && p[i] != '\0';
    return {key[0], key[1], position | (on ? goes_on : 0), 0};
}

// Sorts a[0] to a[size-1], still in listing order, by insertion, adding to
// each record the records before it that sort strictly below it.
void insertion_sort(const name_order& order, sort_record* a, std::size_t size)
{
    for (std::size_t t = 1; t < size; ++t) {
        sort_record x = a[t];
        std::size_t s = t;
        int c = 1;
        for (; s > 0 && (c = compare_records(order, a[s - 1], x)) > 0; --s)
            a[s] = a[s - 1];
        std::size_t below = s;
        if (s > 0 && c == 0) {
            for (--below; below > 0 && compare_records(order, a[below - 1], x) == 0;)
                --below;
        }
        x.smaller_before += static_cast<std::uint32_t>(below);
        a[s] = x;
    }
}

// Merges the sorted a[0, middle) with the sorted a[middle, size), whose
// names were all listed later, through left (room for middle records). Each
// record of the right part gains the left records that sort strictly below
// it; equal records keep the left one first.
void merge(const name_order& order, sort_record* a, std::size_t middle, std::size_t size,
           sort_record* left)
{
    std::copy(a, a + middle, left);
    std::size_t i = 0;
    std::size_t j = middle;
    std::size_t out = 0;
    std::uint32_t below = 0;  // left records taken that sort below a[j]
    std::uint32_t level = 0;  // left records taken that equal a[j]
    while (j < size) {
        if (i < middle && level == 0 && left[i].head != a[j].head) {
            // Decided by the first key bytes, as most are: chosen without a
            // branch, which in a shuffled listing would go either way.
            const bool from_left = left[i].head < a[j].head;
            const std::uint32_t gained = from_left ? 0 : below;
            a[out] = *(from_left ? left + i : a + j);
            a[out++].smaller_before += gained;
            i += from_left;
            j += !from_left;
            below += from_left;
            continue;
        }
        int c = i < middle ? compare_records(order, left[i], a[j]) : 1;
        if (c <= 0) {
            ++(c < 0 ? below : level);
            a[out++] = left[i++];
            continue;
        }
        a[j].smaller_before += below;
        a[out++] = a[j++];
        if (level > 0 && j < size && compare_records(order, a[out - 1], a[j]) < 0) {
            below += level;
            level = 0;
        }
    }
    std::copy(left + i, left + middle, a + out);
}

// Sorts by name, ties in listing order, filling smaller_before; spare has
// room for n / 2 records. Halves split evenly, so no left half is larger.
void sort_records(const name_order& order, sort_record* records, std::size_t n, sort_record* spare)
{
    if (n <= 16) {
        insertion_sort(order, records, n);
        return;
    }
    const std::size_t middle = n / 2;
    sort_records(order, records, middle, spare);
    sort_records(order, records + middle, n - middle, spare);
    merge(order, records, middle, n, spare);
}

// Puts one group of equal names, sorted in listing order, in its final
// order (see the top of the file); smaller counts the names below it. The
// group's keys are spent once it is found, so they hold the work: the
// Fenwick tree of free slots 1..size in group[slot - 1].head, and the
// position that each slot receives in group[slot].tail.
void place_group(sort_record* group, std::uint32_t size, std::uint32_t smaller)
{
    for (std::uint32_t i = 1; i <= size; ++i)
        group[i - 1].head = i & (0 - i);  // every slot free
    std::uint32_t top = 1;
    while (top <= size / 2)
        top *= 2;
    std::uint32_t origin = 0;
    for (std::uint32_t k = size; k > 0; --k) {
        std::uint32_t next = k < size ? group[k].smaller_before : smaller;
        std::uint32_t turns = (next - group[k - 1].smaller_before) % k;
        std::uint32_t rank = (origin + (k - 1 - turns)) % k;
        origin = k > 1 ? rank % (k - 1) : 0;
        // Take the free slot of that rank.
        std::uint32_t slot = 0;
        for (std::uint32_t step = top; step > 0; step /= 2) {
            if (slot + step <= size && group[slot + step - 1].head <= rank) {
                slot += step;
                rank -= static_cast<std::uint32_t>(group[slot - 1].head);
            }
        }
        for (std::uint32_t i = slot + 1; i <= size; i += i & (0 - i))
            --group[i - 1].head;
        group[slot].tail = group[k - 1].position;
    }
    for (std::uint32_t slot = 0; slot < size; ++slot)
        group[slot].position = static_cast<std::uint32_t>(group[slot].tail);
}

// Reorders each group of equal names from listing order to the exchange
// sort's.
void order_ties(const name_order& order, sort_record* records, std::size_t n)
{
    for (std::size_t start = 0, end; start < n; start = end) {
        end = start + 1;
        while (end < n && compare_records(order, records[start], records[end]) == 0)
            ++end;
        if (end - start > 1)
            place_group(records + start, static_cast<std::uint32_t>(end - start),
                        static_cast<std::uint32_t>(start));
    }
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
    // Positions are 31 bits wide, and the two blocks below must have sizes
    // that do not wrap. A listing that long cannot have been held in memory,
    // so it is reported as memory running out.
    if (n > (goes_on - 1) || n > SIZE_MAX / sizeof(sort_record) - 1)
        return 1;
    sort_record* records = static_cast<sort_record*>(std::malloc(n * sizeof *records));
    if (records == nullptr)
        return 1;
    // Room for the merges' left halves, and then for the reordered texts:
    // n / 2 records hold n pointers for any n from 2 on.
    static_assert(sizeof(sort_record) >= 3 * sizeof(char*), "a record holds three pointers");
    sort_record* spare = static_cast<sort_record*>(std::malloc(n / 2 * sizeof *spare));
    if (spare == nullptr) {
        std::free(records);
        return 1;
    }
    name_order order = {texts, 0, cp};
    if (!cp->double_byte) {
        const std::size_t shared = shared_prefix(texts, n, cp->fold);
        for (std::size_t i = 0; i < n; ++i)
            records[i] =
                single_byte_record(texts[i] + shared, static_cast<std::uint32_t>(i), cp->fold);
        order.skip = shared + key_length;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            records[i] = {0, 0, static_cast<std::uint32_t>(i) | goes_on, 0};
    }
    sort_records(order, records, n, spare);
    order_ties(order, records, n);
    unsigned char* sorted = reinterpret_cast<unsigned char*>(spare);
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(sorted + i * sizeof(char*), &texts[listing_position(records[i])],
                    sizeof(char*));
    std::memcpy(texts, sorted, n * sizeof *texts);
    std::free(spare);
    std::free(records);
    return 0;
}
