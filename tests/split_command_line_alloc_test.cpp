// The splitter when memory runs out. Linked with the linker wrapping malloc
// and free, so that a chosen allocation fails and every block is accounted.
#include "cli/split_command_line.h"

#include <gtest/gtest.h>

#include <cstddef>

extern "C" {
void* __real_malloc(std::size_t size);
void __real_free(void* block);
}

namespace {

bool armed = false;
int calls = 0;
int fail_at = 0;      // the allocation, counted from 1, that fails
int outstanding = 0;  // blocks allocated while armed and not yet freed

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size)
{
    if (!armed)
        return __real_malloc(size);
    if (++calls == fail_at)
        return nullptr;
    void* block = __real_malloc(size);
    if (block != nullptr)
        ++outstanding;
    return block;
}

extern "C" void __wrap_free(void* block)
{
    if (armed && block != nullptr)
        --outstanding;
    __real_free(block);
}

namespace {

TEST(SplitCommandLineMemory, EachFailedAllocationGivesOneAndKeepsNothing)
{
    code_page cp{};
    const char* line = "cpstamp -c 87 \"a b.dbf\" *.dbf";
    int failures = 0;
    for (int n = 1;; ++n) {
        int count = -1;
        char** marked = nullptr;
        armed = true;
        calls = 0;
        fail_at = n;
        outstanding = 0;
        int result = split_command_line(line, &cp, &count, &marked);
        armed = false;
        if (result == 0) {
            EXPECT_EQ(count, 5);
            for (int i = 0; i < count; ++i)
                __real_free(marked[i]);
            __real_free(marked);
            break;
        }
        ++failures;
        EXPECT_EQ(result, 1) << "allocation " << n;
        EXPECT_EQ(outstanding, 0) << "allocation " << n;
        EXPECT_EQ(count, -1) << "allocation " << n;
        ASSERT_LT(n, 100);
    }
    // The table and each of the five arguments.
    EXPECT_EQ(failures, 6);
}

}  // namespace
