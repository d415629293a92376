// find_wildcard and directory_prefix against a model that first cuts the text
// into characters by the code page and then looks at whole characters only.
// The first input byte picks the code page and the separators; the rest is
// the argument's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/expand.h"
#include "code_pages.h"

namespace {

struct character {
    std::size_t start;
    std::size_t width;
};

std::vector<character> characters_of(const std::string& text, const code_page& cp)
{
    std::vector<character> result;
    for (std::size_t i = 0; i < text.size();) {
        const bool pair = cp.double_byte != 0 &&
                          cp.lead[static_cast<unsigned char>(text[i])] != 0 && i + 1 < text.size();
        result.push_back({i, pair ? 2u : 1u});
        i += pair ? 2 : 1;
    }
    return result;
}

bool is_single(const std::string& text, const character& c, const char* bytes)
{
    return c.width == 1 && std::strchr(bytes, text[c.start]) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const code_page cp = fuzz_code_page(data[0]);
    const char* separators = (data[0] / 3u) % 2u == 0 ? "\\/:" : "/";
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    const std::vector<character> chars = characters_of(text, cp);

    std::size_t expected_wildcard = text.size();
    std::size_t index = 0;  // of the wildcard's character
    for (; index < chars.size(); ++index) {
        if (is_single(text, chars[index], "*?")) {
            expected_wildcard = chars[index].start;
            break;
        }
    }
    const std::size_t wildcard = find_wildcard(text.c_str(), &cp);
    if (wildcard != expected_wildcard)
        std::abort();
    if (wildcard == text.size())
        return 0;

    // Back from the wildcard to the nearest separator character, else the
    // start of the text.
    std::size_t stop = 0;
    for (std::size_t k = index; k-- > 0;) {
        if (is_single(text, chars[k], separators)) {
            stop = chars[k].start;
            break;
        }
    }
    // A separating colon opens a prefix only as the second byte; where the
    // colon is no separator it is an ordinary character.
    const bool on_separator = std::strchr(separators, text[stop]) != nullptr;
    const bool refused = on_separator && text[stop] == ':' && stop != 1;
    std::size_t prefix = 12345;
    const int status = directory_prefix(text.c_str(), wildcard, &cp, separators, &prefix);
    if (status != (refused ? 1 : 0))
        std::abort();
    if (!refused && prefix != (on_separator ? stop + 1 : 0))
        std::abort();
    return 0;
}
