#include "frontend/terminal/layout_from_xkb.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

// Linux numbers the keys of the PC's main block by their set-1 make codes, and X and
// libxkbcommon number every key 8 above Linux.
constexpr xkb_keycode_t kXkbKeycodeOffset = 8;
// The extra key of ISO keyboards, between left Shift and Z (Linux's KEY_102ND), which the
// emulated US keyboard lacks.
constexpr xkb_keycode_t kIsoExtraKey = 86 + kXkbKeycodeOffset;

xkb_keycode_t xkb_keycode_of(std::uint8_t make_code) {
  return make_code + kXkbKeycodeOffset;
}

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct ComposeTableDeleter {
  void operator()(xkb_compose_table* table) const { xkb_compose_table_unref(table); }
};
struct ComposeStateDeleter {
  void operator()(xkb_compose_state* state) const { xkb_compose_state_unref(state); }
};

// libxkbcommon's messages would land on the terminal; the caller reports the failure.
void ignore_log(xkb_context*, xkb_log_level, const char*, va_list) {}

// One level of one key: the symbol it types and what must be held for it.
struct KeyLevel {
  std::uint8_t make_code = 0;  // 0 for the extra ISO key
  xkb_keysym_t keysym = XKB_KEY_NoSymbol;
  bool shift = false;
  bool third = false;  // needs AltGr (or another level-three key)
};

bool is_dead(xkb_keysym_t keysym) {
  char name[64];
  return xkb_keysym_get_name(keysym, name, sizeof name) > 0 &&
         std::string_view(name).starts_with("dead_");
}

// A printable character, or nothing for controls and symbols without one.
std::optional<char32_t> character_of(xkb_keysym_t keysym) {
  const std::uint32_t c = xkb_keysym_to_utf32(keysym);
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return std::nullopt;
  return static_cast<char32_t>(c);
}

class KeymapReader {
 public:
  explicit KeymapReader(xkb_keymap* keymap) : keymap_(keymap) {
    auto mask = [&](const char* name) -> xkb_mod_mask_t {
      const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
      return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << index;
    };
    shift_ = mask(XKB_MOD_NAME_SHIFT);
    lock_ = mask(XKB_MOD_NAME_CAPS);
    ctrl_ = mask(XKB_MOD_NAME_CTRL);
    alt_ = mask(XKB_MOD_NAME_ALT);
  }

  // Every level of the key that a player reaches with Shift and AltGr alone (levels that
  // need Ctrl or Alt switch consoles and the like), in the first layout group.
  void read_key(xkb_keycode_t keycode, std::uint8_t make_code, std::vector<KeyLevel>& out) const {
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, keycode, 0);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
      const xkb_keysym_t* keysyms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, level, &keysyms) != 1) continue;
      xkb_mod_mask_t masks[16];
      const std::size_t count =
          xkb_keymap_key_get_mods_for_level(keymap_, keycode, 0, level, masks, 16);
      const std::optional<xkb_mod_mask_t> held = preferred_mask(masks, count, level);
      if (!held || (*held & (ctrl_ | alt_)) != 0) continue;
      // Caps Lock alone makes capitals, as Shift does.
      out.push_back(KeyLevel{make_code, keysyms[0], (*held & (shift_ | lock_)) != 0,
                             (*held & ~(shift_ | lock_)) != 0});
    }
  }

 private:
  // Of the ways to reach a level, one without Caps Lock where there is one.
  std::optional<xkb_mod_mask_t> preferred_mask(const xkb_mod_mask_t* masks, std::size_t count,
                                               xkb_level_index_t level) const {
    if (count == 0) return level == 0 ? std::optional<xkb_mod_mask_t>(0) : std::nullopt;
    for (std::size_t i = 0; i < count && i < 16; ++i) {
      if ((masks[i] & lock_) == 0) return masks[i];
    }
    return masks[0];
  }

  xkb_keymap* keymap_;
  xkb_mod_mask_t shift_ = 0, lock_ = 0, ctrl_ = 0, alt_ = 0;
};

// Feeds a dead key and then another symbol; the character they compose, if any.
class DeadKeys {
 public:
  explicit DeadKeys(xkb_context* context) {
    // The composition of dead keys is the same in every UTF-8 locale's compose table.
    table_.reset(
        xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS));
    if (table_) state_.reset(xkb_compose_state_new(table_.get(), XKB_COMPOSE_STATE_NO_FLAGS));
  }
  std::optional<char32_t> compose(xkb_keysym_t dead, xkb_keysym_t next) const {
    if (!state_) return std::nullopt;
    xkb_compose_state_reset(state_.get());
    xkb_compose_state_feed(state_.get(), dead);
    xkb_compose_state_feed(state_.get(), next);
    if (xkb_compose_state_get_status(state_.get()) != XKB_COMPOSE_COMPOSED) return std::nullopt;
    return character_of(xkb_compose_state_get_one_sym(state_.get()));
  }

 private:
  std::unique_ptr<xkb_compose_table, ComposeTableDeleter> table_;
  std::unique_ptr<xkb_compose_state, ComposeStateDeleter> state_;
};

// The keys of the emulated keyboard that type a character on the US layout: the organ's
// rows, the grave key and space.
std::vector<std::uint8_t> text_keys() {
  std::vector<std::uint8_t> keys;
  for (std::uint8_t make_code = 1; make_code <= scan::kSpace; ++make_code) {
    const char c = us_layout_character(make_code, false);
    if (c >= 0x20 && c < 0x7F) keys.push_back(make_code);
  }
  return keys;
}

void place(LayoutTable& table, const KeyLevel& level, char32_t c) {
  if (level.make_code == 0) {
    table.add_unplayable(c);
  } else {
    table.add(c, TypedKey{level.make_code, level.shift});
  }
}

LayoutTable table_of(const std::vector<KeyLevel>& pc_levels,
                     const std::vector<KeyLevel>& iso_levels, const DeadKeys& dead_keys) {
  LayoutTable table;
  auto place_plain = [&](const std::vector<KeyLevel>& levels, bool third, bool shift) {
    for (const KeyLevel& level : levels) {
      if (level.third != third || level.shift != shift) continue;
      if (const auto c = character_of(level.keysym)) place(table, level, *c);
    }
  };
  place_plain(pc_levels, false, false);
  place_plain(pc_levels, false, true);
  place_plain(iso_levels, false, false);
  place_plain(iso_levels, false, true);
  // A dead key's own character: struck twice, or followed by space.
  for (const KeyLevel& level : pc_levels) {
    if (level.third || !is_dead(level.keysym)) continue;
    for (xkb_keysym_t next : {level.keysym, xkb_keysym_t{XKB_KEY_space}}) {
      if (const auto c = dead_keys.compose(level.keysym, next)) place(table, level, *c);
    }
  }
  place_plain(pc_levels, true, false);
  place_plain(pc_levels, true, true);
  place_plain(iso_levels, true, false);
  place_plain(iso_levels, true, true);
  // What a dead key makes of the key struck after it counts as that key.
  for (const KeyLevel& dead : pc_levels) {
    if (!is_dead(dead.keysym)) continue;
    for (const KeyLevel& next : pc_levels) {
      if (next.keysym == XKB_KEY_space || is_dead(next.keysym)) continue;
      if (const auto c = dead_keys.compose(dead.keysym, next.keysym)) place(table, next, *c);
    }
  }
  return table;
}

}  // namespace

std::optional<LoadedLayout> load_layout_from_xkb(const LayoutName& name, std::string& error) {
  // The names given are all that count, not the XKB_DEFAULT_* variables.
  std::unique_ptr<xkb_context, ContextDeleter> context(
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!context) {
    error = "libxkbcommon could not start";
    return std::nullopt;
  }
  xkb_context_set_log_fn(context.get(), ignore_log);
  const xkb_rule_names names{"evdev", "pc105", name.layout.c_str(),
                             name.variant.empty() ? nullptr : name.variant.c_str(), nullptr};
  std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) {
    error = "xkeyboard-config has no keyboard layout \"" + name.layout +
            (name.variant.empty() ? "" : "(" + name.variant + ")") + "\"";
    return std::nullopt;
  }

  const KeymapReader reader(keymap.get());
  std::vector<KeyLevel> pc_levels;
  for (std::uint8_t make_code : text_keys()) {
    reader.read_key(xkb_keycode_of(make_code), make_code, pc_levels);
  }
  std::vector<KeyLevel> iso_levels;
  reader.read_key(kIsoExtraKey, 0, iso_levels);

  const DeadKeys dead_keys(context.get());
  LoadedLayout loaded{table_of(pc_levels, iso_levels, dead_keys), ""};
  if (const char* description = xkb_keymap_layout_get_name(keymap.get(), 0)) {
    loaded.description = description;
  }
  return loaded;
}

}  // namespace kavra::terminal
