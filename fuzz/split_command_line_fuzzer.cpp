// split_command_line against a model written from the C runtime's rules,
// under a single-byte code page and the two shapes of double-byte ones. The
// first input byte picks the code page; the rest is the raw command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/split_command_line.h"
#include "code_pages.h"

namespace {

struct expected_argument {
    char marker;
    std::string text;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::vector<expected_argument> reference_split(const std::string& line, const code_page& cp)
{
    const std::size_t n = line.size();
    // A lead byte with a byte after it begins a character of two bytes.
    auto pair_at = [&](std::size_t k) {
        return cp.double_byte != 0 && cp.lead[static_cast<unsigned char>(line[k])] != 0 &&
               k + 1 < n;
    };
    std::vector<expected_argument> arguments;

    // The program name: quotes switch quoting and are dropped, nothing else
    // is special.
    expected_argument name{n > 0 ? line[0] : '\0', ""};
    std::size_t i = 0;
    bool quoted = false;
    while (i < n && (quoted || !is_blank(line[i]))) {
        if (pair_at(i)) {
            name.text.append(line, i, 2);
            i += 2;
            continue;
        }
        if (line[i] == '"')
            quoted = !quoted;
        else
            name.text += line[i];
        ++i;
    }
    arguments.push_back(name);

    for (;;) {
        while (i < n && is_blank(line[i]))
            ++i;
        if (i == n)
            break;
        expected_argument argument{line[i], ""};
        quoted = false;
        std::size_t backslashes = 0;
        while (i < n) {
            const char c = line[i];
            if (c == '\\') {
                ++backslashes;
                ++i;
                continue;
            }
            if (c == '"') {
                argument.text.append(backslashes / 2, '\\');
                const bool escaped = backslashes % 2 == 1;
                backslashes = 0;
                if (escaped) {
                    argument.text += '"';
                    ++i;
                } else if (quoted && i + 1 < n && line[i + 1] == '"') {
                    argument.text += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            argument.text.append(backslashes, '\\');
            backslashes = 0;
            if (!quoted && is_blank(c))
                break;
            const std::size_t width = pair_at(i) ? 2 : 1;
            argument.text.append(line, i, width);
            i += width;
        }
        argument.text.append(backslashes, '\\');
        arguments.push_back(argument);
    }
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const code_page cp = fuzz_code_page(data[0]);
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    line.resize(line.find('\0') == std::string::npos ? line.size() : line.find('\0'));

    int count = 0;
    char** marked = nullptr;
    if (split_command_line(line.c_str(), &cp, &count, &marked) != 0)
        return 0;  // out of memory, nothing left allocated
    const std::vector<expected_argument> expected = reference_split(line, cp);
    if (count != static_cast<int>(expected.size()) || marked[count] != nullptr)
        std::abort();
    for (int k = 0; k < count; ++k) {
        const expected_argument& e = expected[static_cast<std::size_t>(k)];
        if (marked[k][0] != e.marker || std::strcmp(marked[k] + 1, e.text.c_str()) != 0)
            std::abort();
    }
    for (int k = 0; k < count; ++k)
        std::free(marked[k]);
    std::free(marked);
    return 0;
}
