/*
 * Passes codes and text through unchanged, one byte each; append_utf8 keeps a code point's low
 * byte.
 */
#include "platform/cp437.h"
namespace kavra {
char32_t cp437_to_unicode(std::uint8_t code) { return code; }
std::string cp437(std::string_view utf8) { return std::string(utf8); }
void append_utf8(std::string& out, char32_t code_point) { out += static_cast<char>(code_point); }
}  // namespace kavra
