/*
 * Parses the K/N text into a zero-based index and a count, then picks drawings by comparing a
 * name's hash modulo that count with the index.
 */
#include "app/batch/shard.h"

#include <charconv>

std::uint64_t fnv1a_64(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // Through unsigned char, a byte above 0x7F gives the same hash where plain char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool Shard::takes(std::string_view name) const
{
    // Tested first, since a modulo by zero is undefined.
    return count == 0 || fnv1a_64(name) % count == index;
}

std::string parse_shard(std::string_view text, Shard& shard)
{
    const std::string wrong = "--shard takes K/N with 1 <= K <= N, not '" + std::string(text) + "'";
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return wrong;
    }
    const auto number = [](std::string_view digits, std::uint64_t& n) {
        const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // The end test refuses trailing characters, as in "3x/4".
        return !digits.empty() && failed == std::errc{} && end == digits.data() + digits.size();
    };
    std::uint64_t k = 0;
    std::uint64_t n = 0;
    if (!number(text.substr(0, slash), k) || !number(text.substr(slash + 1), n) || k < 1 || k > n) {
        return wrong;
    }
    shard.index = k - 1;
    shard.count = n;
    return {};
}
