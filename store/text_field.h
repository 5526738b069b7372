// Reading and writing the fixed NUL-terminated text fields of the records.
#pragma once
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace zabu::store {

// The text up to the first NUL, never past the field.
template <std::size_t N>
std::string field_get(const std::array<char, N>& f) {
    std::size_t n = 0;
    while (n < N && f[n] != 0) ++n;
    return std::string(f.data(), n);
}

// Stores at most N-1 bytes and clears the rest.
template <std::size_t N>
void field_set(std::array<char, N>& f, std::string_view text) {
    f.fill(0);
    std::size_t n = text.size() < N ? text.size() : N - 1;
    std::memcpy(f.data(), text.data(), n);
}

}  // namespace zabu::store
