#include "cli/exchange_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_code_pages.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> names, const code_page* cp)
{
    std::vector<expand_node> nodes(names.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i] = {&names[i][0], i + 1 < nodes.size() ? &nodes[i + 1] : nullptr, 0};
    EXPECT_EQ(sort_matches(nodes.empty() ? nullptr : &nodes[0], cp), 0);
    std::vector<std::string> result;
    for (const expand_node& node : nodes)
        result.emplace_back(node.text);
    return result;
}

TEST(ExchangeOrder, FollowsTheWorkedExampleOfItsSource)
{
    // The queue of xy, XY and Xy turns once for a and once for b; z does
    // nothing.
    code_page cp = single_byte();
    EXPECT_EQ(sorted({"xy", "a", "XY", "z", "Xy", "b"}, &cp),
              (std::vector<std::string>{"a", "b", "XY", "Xy", "xy", "z"}));
}

}  // namespace
