// The show commands and hot keys of shortcuts (shortcut_details.h).
#include "content/shortcut_details.h"

#include <string>
#include <vector>

#include "base/text.h"

namespace {

constexpr int kShiftFlag = 0x01;
constexpr int kControlFlag = 0x02;
constexpr int kAltFlag = 0x04;

// The virtual-key code of a key name: VK_A.. are the capital letters' codes,
// VK_0.. the digits', VK_F1 is 0x70.
std::optional<int> VirtualKeyOf(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return std::nullopt;
  }
  // F and one or two digits, so the number read below stays under 100.
  if (name.size() < 2 || name.size() > 3 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // A leading zero is refused, so F01 is no second spelling of F1.
  if (name[1] == '0' || number < 1 || number > 24) return std::nullopt;
  return 0x70 + number - 1;
}

std::optional<int> ModifierFlagOf(std::string_view name) {
  if (EqualsCaseBlind(name, "ctrl") || EqualsCaseBlind(name, "control")) return kControlFlag;
  if (EqualsCaseBlind(name, "alt")) return kAltFlag;
  if (EqualsCaseBlind(name, "shift")) return kShiftFlag;
  return std::nullopt;
}

}  // namespace

std::optional<int> ShowCommandOf(std::string_view text) {
  if (EqualsCaseBlind(text, "normal")) return 1;
  if (EqualsCaseBlind(text, "minimised") || EqualsCaseBlind(text, "minimized")) return 7;
  if (EqualsCaseBlind(text, "maximised") || EqualsCaseBlind(text, "maximized")) return 3;
  return std::nullopt;
}

std::optional<int> HotkeyOf(std::string_view text) {
  std::vector<std::string_view> parts;
  // The body runs at least once, so parts is never empty and back() below is valid even for an
  // empty text. Empty parts are kept: "Ctrl++K" gives Ctrl, an empty part and K, and the empty one
  // then fails as a modifier.
  for (std::size_t start = 0;;) {
    std::size_t plus = text.find('+', start);
    parts.push_back(Trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::optional<int> key = VirtualKeyOf(parts.back());
  if (!key) return std::nullopt;
  int flags = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::optional<int> flag = ModifierFlagOf(parts[i]);
    // Ctrl and Control share one flag, so "Ctrl+Control+K" is refused as a repeat.
    if (!flag || (flags & *flag)) return std::nullopt;
    flags |= *flag;
  }
  // Letters and digits end at 0x5A, the code of Z, so the code alone tells them from F1 and above.
  bool functionKey = *key >= 0x70;
  if (!functionKey && !(flags & (kControlFlag | kAltFlag))) return std::nullopt;
  // The shift binds before the or: Ctrl+Alt+K has flags 6, and 0x600 | 0x4B gives 0x64B.
  return flags << 8 | *key;
}
