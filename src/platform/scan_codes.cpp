#include "platform/scan_codes.h"
namespace kavra {
std::optional<std::uint8_t> make_code_for_character(char) { return std::nullopt; }
std::optional<std::uint8_t> make_code_for_key_name(std::string_view) { return std::nullopt; }
}  // namespace kavra
