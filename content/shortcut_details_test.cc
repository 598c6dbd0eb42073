#include "content/shortcut_details.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ShortcutDetails, ShowCommandsAreTheInstallersNumbers) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"normal", 1},    {"Normal", 1},  {"minimised", 7}, {"MINIMIZED", 7},   {"maximised", 3},
      {"maximized", 3}, {"hidden", {}}, {"max", {}},      {"minimised ", {}}, {"3", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ShowCommandOf(text), expected) << text;
}

TEST(ShortcutDetails, HotkeysPutTheModifiersAboveTheVirtualKey) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      // Ctrl 2, Alt 4, Shift 1 in the high byte; VK_K 0x4B.
      {"Ctrl+Alt+K", 0x064B},
      {"alt + ctrl + k", 0x064B},
      {"Control+Shift+7", 0x0337},
      {"Alt+Z", 0x045A},
      {"Ctrl+F12", 0x027B},
      {"F1", 0x0070},
      {"Shift+F24", 0x0187},
      // A letter or digit alone, or with Shift only, would take typing.
      {"K", {}},
      {"Shift+K", {}},
      // Not one key after the modifiers.
      {"Ctrl+Alt", {}},
      {"Ctrl+Alt+KK", {}},
      {"Ctrl++K", {}},
      {"Ctrl+Alt+", {}},
      {"", {}},
      // A modifier twice, or one the shell does not know.
      {"Ctrl+Ctrl+K", {}},
      {"Win+K", {}},
      {"Ctrl+F0", {}},
      {"Ctrl+F25", {}},
      {"Ctrl+F01", {}},
      {"Ctrl+Alt+é", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(HotkeyOf(text), expected) << text;
}

}  // namespace
