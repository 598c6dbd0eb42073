/*
 * Runs tables of names through the three name checks and compares each answer in full with the
 * text beside it, an empty text meaning that the name is accepted. The checks work on the string
 * alone, so no file is created and the cases can stand in any order. WindowsNameFault and
 * ShortcutNameFault share their first checks, the forbidden character among them, and differ only
 * in how they treat the end of a name.
 */
#include "content/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(ForbiddenNameCharacter, NamesTheFirstCharacterAWindowsNameCannotHold) {
  // The explicit length 5 keeps the zero byte and the "x" after it; as a plain literal the name
  // would end at "nul" and pass.
  const std::pair<std::string, std::string> cases[] = {
      {"Read Me.txt", ""},
      {"caf\xc3\xa9 [1] (x) #2.txt", ""},
      {"a/b", "\"/\""},
      {"a\\b", "\"\\\""},
      {"tab\there", "the control character 0x09"},
      {std::string("nul\0x", 5), "the control character 0x00"},
      {"del\x7f", "the control character 0x7F"},
      {"why?*", "\"?\""},
      {"a<b", "\"<\""},
      {"a>b", "\">\""},
      {"c:x", "\":\""},
      {"say \"hi\"", "\"\"\""},
      {"a|b", "\"|\""},
      {"all*", "\"*\""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ForbiddenNameCharacter(name), expected) << name;
}

TEST(WindowsNameFault, RefusesPathsDevicesAndNamesWindowsShortens) {
  // The first fault found is the one told: "..\..\evil" is not "..", so its backslash is named,
  // and "..." passes the device check with an empty base before its last dot is refused. "COM10"
  // passes because its tail "10" is not one digit, "LPT" because it has no tail.
  const std::pair<std::string, std::string> cases[] = {
      {"", "cannot be empty"},
      {".", "cannot be \".\", which Windows reads as the folder itself"},
      {"..", "cannot be \"..\", which Windows reads as the folder above"},
      {"..\\..\\evil", "cannot hold \"\\\""},
      {"x/y", "cannot hold \"/\""},
      {"a:b", "cannot hold \":\""},
      {"<x>", "cannot hold \"<\""},
      {"a.txt.", "cannot end in \".\", which Windows drops"},
      {"...", "cannot end in \".\", which Windows drops"},
      {"a.txt ", "cannot end in a blank, which Windows drops"},
      {" ", "cannot end in a blank, which Windows drops"},
      {"CON", "cannot be CON, which Windows opens as a device with or without an extension"},
      {"aux.txt", "cannot be AUX, which Windows opens as a device with or without an extension"},
      {"Con.tar.gz", "cannot be CON, which Windows opens as a device with or without an extension"},
      {"nul .txt", "cannot be NUL, which Windows opens as a device with or without an extension"},
      {"prn", "cannot be PRN, which Windows opens as a device with or without an extension"},
      {"lpt1", "cannot be LPT1, which Windows opens as a device with or without an extension"},
      {"COM9.log", "cannot be COM9, which Windows opens as a device with or without an extension"},
      {"com\xc2\xb2", "cannot be COM\xc2\xb2, which Windows opens as a device with or without an extension"},
      {"conout$.txt", "cannot be CONOUT$, which Windows opens as a device with or without an extension"},
      // Names Windows holds as written.
      {"COM10", ""},
      {"COM0", ""},
      {"LPT", ""},
      {"console.txt", ""},
      {"auxiliary", ""},
      {"my con.txt", ""},
      {"a..b", ""},
      {".profile", ""},
      {"..a", ""},
      {" leading blank", ""},
      {"Read Me.txt", ""},
      {"caf\xc3\xa9.txt", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(WindowsNameFault(name), expected) << name;
}

// The installer adds ".lnk": only the end of the name is free.
TEST(ShortcutNameFault, AllowsATrailingDotButNoPathOrDevice) {
  // "Acme Inc." would be refused by WindowsNameFault for its last dot.
  const std::pair<std::string, std::string> cases[] = {
      {"Acme Inc.", ""},
      {"My App", ""},
      {"..", "cannot be \"..\", which Windows reads as the folder above"},
      {"", "cannot be empty"},
      {"Notes: all", "cannot hold \":\""},
      {"Aux", "cannot be AUX, which Windows opens as a device with or without an extension"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ShortcutNameFault(name), expected) << name;
}

}  // namespace
