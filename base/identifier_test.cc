#include "base/identifier.h"

#include <gtest/gtest.h>

#include "base/ascii_form.h"

namespace {

TEST(KeyOfName, AsciiNamesKeepTheirKeysAndOthersGetIdentifiers) {
  const struct {
    std::string name;
    std::string key;
  } cases[] = {
      // Keys of existing packages stay byte for byte, identifiers or not.
      {"Complete", "Complete"},
      {"My-Feature", "My-Feature"},
      {"1st", "1st"},
      {"", ""},
      // Any other: the ASCII form, "_" for what is left, the upper-cased
      // name's hash.
      {"Отчёты", "Otchety_" + StableHash("ОТЧЁТЫ")},
      {"日本語ソフト", "__" + StableHash("日本語ソフト")},
      {"Müller-Set", "Muller_Set_" + StableHash("MÜLLER-SET")},
      {"2Отчёта", "_2Otcheta_" + StableHash("2ОТЧЁТА")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyOfName(c.name, 72), c.key);
    if (c.name != c.key) {
      EXPECT_TRUE(IsIdentifier(KeyOfName(c.name, 72)));
    }
  }
}

TEST(KeyOfName, KeysKeepApartFitTheirColumnAndFollowCase) {
  // Alike in ASCII (ё and е), or beyond ASCII altogether: keys of their own.
  EXPECT_NE(KeyOfName("Отчёт", 72), KeyOfName("Отчет", 72));
  EXPECT_NE(KeyOfName("報告", 72), KeyOfName("報吿", 72));
  EXPECT_NE(KeyOfName("Отчёт", 72), KeyOfName("Otchet", 72));
  // Names in another case: keys in another case, found without case.
  EXPECT_EQ(KeyOfName("Отчёт", 72), "Otchet_" + StableHash("ОТЧЁТ"));
  EXPECT_EQ(KeyOfName("ОТЧЁТ", 72), "OTChET_" + StableHash("ОТЧЁТ"));
  // A long name is cut to its column with the hash kept whole.
  const std::string longName(60, 'a');
  const std::string key = KeyOfName(longName + "ä", 38);
  EXPECT_EQ(key, std::string(29, 'a') + "_" + StableHash(std::string(60, 'A') + "Ä"));
  EXPECT_TRUE(IsIdentifier(key));
  // A key it answers is its own key.
  EXPECT_EQ(KeyOfName(KeyOfName("Отчёт", 38), 38), KeyOfName("Отчёт", 38));
}

}  // namespace
