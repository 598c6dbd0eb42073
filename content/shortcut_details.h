// What a shortcut says beyond its target: the show command and the hot key
// as the document writes them ("maximised", "Ctrl+Alt+K") read into the
// Shortcut table's numbers, and the texts a FILE gives all its shortcuts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The Shortcut row's columns past the target, as the document gives them
// for every shortcut of a file; an empty or absent value leaves the column
// null.
struct ShortcutDetails {
  std::string arguments;         // formatted text, stored as written
  std::string workingDirectory;  // a Directory key
  std::optional<int> hotkey;
  std::optional<int> showCommand;
};

// The window a shortcut opens: "normal" 1 (SW_SHOWNORMAL), "minimised" 7
// (SW_SHOWMINNOACTIVE, the only minimised form the installer takes) or
// "maximised" 3 (SW_SHOWMAXIMIZED); the -ized spellings too, case aside.
// Nothing for any other text.
std::optional<int> ShowCommandOf(std::string_view text);

// A hot key written as modifiers and one key joined by "+": "Ctrl+Alt+K",
// "shift + F5". Modifiers are Ctrl (or Control), Alt and Shift, each once;
// the key a letter, a digit or F1 to F24. A letter or digit needs Ctrl or
// Alt, else the key would be taken from every program's typing. Answers the
// column's number: the key's virtual-key code in the low byte, the
// modifier flags (Shift 1, Ctrl 2, Alt 4) in the high one; nothing when the
// text is no such hot key.
std::optional<int> HotkeyOf(std::string_view text);
