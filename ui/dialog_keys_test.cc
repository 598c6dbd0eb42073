#include "ui/dialog_keys.h"

#include <gtest/gtest.h>

#include "base/ascii_form.h"
#include "content/directory_keys.h"

namespace {

TEST(DialogKeys, NamesInAnyScriptGetIdentifierKeys) {
  const struct {
    std::string name;
    std::string dialogKey;
    std::string property;
  } cases[] = {
      // Identifiers keep their keys, without blanks.
      {"User Details", "UserDetails", "KALVENSTOKEUSERDETAILS"},
      {"Paper.Size_2", "Paper.Size_2", "KALVENSTOKEPAPER.SIZE_2"},
      // Any other name: its ASCII form and the hash of the blank-free name.
      {"Данные пользователя", "Dannyepolzovatelya_" + StableHash("Данныепользователя"),
       "KALVENSTOKEDANNYEPOLZOVATELYA_" + StableHash("ДАННЫЕПОЛЬЗОВАТЕЛЯ")},
      {"お客様情報", "__" + StableHash("お客様情報"), "KALVENSTOKE__" + StableHash("お客様情報")},
      {"my-app", "my_app_" + StableHash("my-app"), "KALVENSTOKEMY_APP_" + StableHash("MY-APP")},
      {"1st choice", "_1stchoice_" + StableHash("1stchoice"), "KALVENSTOKE1STCHOICE"},
      {"", "", "KALVENSTOKE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DialogKey(c.name), c.dialogKey);
    EXPECT_EQ(ControlKey(c.name), c.dialogKey);
    EXPECT_EQ(ControlProperty(c.name), c.property);
    if (!c.name.empty()) {
      EXPECT_TRUE(IsIdentifier(DialogKey(c.name)));
      EXPECT_TRUE(IsIdentifier(ControlProperty(c.name)));
    }
  }
}

TEST(DialogKeys, KeysKeepApartAndFitTheirColumns) {
  // Names alike in ASCII, or in case only, get keys of their own; a
  // property, like an ASCII name's, does not tell case apart.
  EXPECT_NE(DialogKey("Отчёт"), DialogKey("Otchet"));
  EXPECT_NE(ControlKey("Имя"), ControlKey("ИМЯ"));
  EXPECT_EQ(ControlProperty("Имя"), ControlProperty("ИМЯ"));
  EXPECT_NE(ControlProperty("Имя"), ControlProperty("Имя2"));
  // A long name is cut before its hash, which tells it apart.
  std::string longName;
  for (int i = 0; i < 40; ++i) longName += "Щ";
  EXPECT_EQ(DialogKey(longName).size(), 72u);
  EXPECT_EQ(ControlKey(longName).size(), 50u);
  EXPECT_LE(ControlProperty(longName).size(), 72u);
  EXPECT_NE(ControlKey(longName), ControlKey(longName + "Щ"));
  // Pages after the first are continued under numbered keys.
  EXPECT_EQ(PageKey("Details", 1), "Details");
  EXPECT_EQ(PageKey("Details", 3), "Details_3");
}

}  // namespace
