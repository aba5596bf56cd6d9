#pragma once
// The result of a fallible operation: a value or the error text the user or the page sees.
#include <expected>
#include <string>

namespace dunra {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace dunra
