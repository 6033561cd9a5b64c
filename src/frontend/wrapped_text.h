#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavra {

// `text` as lines of at most `width` columns ending in a newline, the first starting with
// `first` and the others with `indent` spaces; a word longer than a line stands alone on it.
std::string wrapped(std::string_view first, std::string_view text, std::size_t indent,
                    std::size_t width = 80);

}  // namespace kavra
