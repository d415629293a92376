// parse_language_id against a model that reads the same grammar in a wider
// type and reduces modulo 2^32 at every step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/command.h"

namespace {

std::int32_t reference_value(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::string(" \t\n\v\f\r").find(text[i]) != std::string::npos)
        ++i;
    std::int64_t sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        sign = text[i] == '-' ? -1 : 1;
        ++i;
    }
    const std::int64_t modulus = std::int64_t{1} << 32;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + (text[i] - '0')) % modulus;
    value = (sign * value % modulus + modulus) % modulus;
    return static_cast<std::int32_t>(value >= modulus / 2 ? value - modulus : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The program sees a C string: the text ends at the first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    if (parse_language_id(text.c_str()) != reference_value(text))
        std::abort();
    return 0;
}
