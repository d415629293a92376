// The exchange sort that defines the order in which a pattern's matches are
// handed on, ties included: the tests' reference for that order.
#ifndef CPSTAMP_EXCHANGE_SORT_H
#define CPSTAMP_EXCHANGE_SORT_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// names as the exchange sort leaves them, where before(a, b) says whether a
// compares below b.
template <typename Before>
std::vector<std::string> exchange_sorted(std::vector<std::string> names, Before before)
{
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (before(names[j], names[i]))
                std::swap(names[i], names[j]);
        }
    }
    return names;
}

#endif
