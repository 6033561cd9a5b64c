#include "platform/text_screen.h"
namespace kavra {
TextScreen::TextScreen(const ErrorReport& errors) : errors_(errors) {}
void TextScreen::set_colours(std::optional<int>, std::optional<int>) {}
void TextScreen::set_palette(int, int) {}
void TextScreen::clear() {}
void TextScreen::move_cursor(std::optional<int>, std::optional<int>) {}
void TextScreen::print(std::string_view, bool) {}
int TextScreen::read_back(int, int, int) const { return 0; }
int TextScreen::cursor_row() const { return row_; }
int TextScreen::cursor_column() const { return column_; }
void TextScreen::reset_mode() {}
Cell TextScreen::stored(int row, int column) const { return at(row, column); }
Cell TextScreen::shown(int row, int column) const { return at(row, column); }
void TextScreen::set_pointer(std::optional<CellPosition> cell) { pointer_ = cell; }
}  // namespace kavra
