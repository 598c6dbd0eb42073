#include "content/directory_keys.h"

#include <gtest/gtest.h>

#include "base/ascii_form.h"
#include "base/text.h"
#include "installer/record_helpers.h"

namespace {

TEST(MakeDirectoryKey, TableOfTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"ProgramFilesFolder", "ProgramFilesFolder"},
      {"DesktopFolder", "DesktopFolder"},
      {"FontsFolder", "FontsFolder"},
      {"ProgramMenuFolder", "ProgramMenuFolder"},
      {"StartMenuFolder", "StartMenuFolder"},
      {"StartupFolder", "StartupFolder"},
      {"ProgramGroup", "ProgramGroup"},
      {"SendToFolder", "SendToFolder"},
      {"AppDataFolder", "AppDataFolder"},
      {"PersonalFolder", "PersonalFolder"},
      {"TemplateFolder", "TemplateFolder"},
      {"WindowsVolume", "WindowsVolume"},
      {"appdatafolder", "APPDATAFOLDER"},
      // Only the whole text, with case, is a standard name.
      {"desktopfolder", "DESKTOPFOLDER"},
      {"programfilesfolder", "PROGRAMFILESFOLDER"},
      {"ProgramFilesFolder ", "PROGRAMFILESFOLDER"},
      {"Program Group", "PROGRAMGROUP"},
      {"My Dir", "MYDIR"},
      {"Work_Src_My App_bin", "WORK_SRC_MYAPP_BIN"},
      {"", ""},
      {"v1.2_x", "V1.2_X"},
      {"_1", "_1"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(MakeDirectoryKey(text), key) << text;
}

// A text that is no identifier once upper-cased and without blanks: its
// ASCII form, other characters as "_", then the hash of that text.
TEST(MakeDirectoryKey, TextsOutsideTheIdentifierCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"src_\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82\xd1\x8b", "SRC_OTCHETY_"},  // src_Отчёты
      {"M\xc3\xbcller Dir", "MULLERDIR_"},
      {"_tmp_kalvenstoke-test-x_src", "_TMP_KALVENSTOKE_TEST_X_SRC_"},
      {"a\tb-1.x", "A_B_1.X_"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "__"},  // 日本: nothing of it in ASCII
      {"2024_app", "_2024_APP_"},
      {".hidden", "_.HIDDEN_"},
      {"old:_build", "OLD__BUILD_"},
  };
  for (const auto& [text, prefix] : cases) {
    std::string key = MakeDirectoryKey(text);
    EXPECT_TRUE(IsIdentifier(key)) << key;
    EXPECT_EQ(key.substr(0, key.size() - 8), prefix) << text;
    std::string upper = UpperCase(text);
    std::string hashed = key.substr(key.size() - 8);
    EXPECT_EQ(hashed, StableHash(StripSpaces(upper))) << text;
    // A key the rule made stays as it is: children are written under
    // their parent's key.
    EXPECT_EQ(MakeDirectoryKey(key), key) << text;
  }
  // Texts whose ASCII forms are alike get apart keys; a text the same one.
  EXPECT_NE(MakeDirectoryKey("a-b"), MakeDirectoryKey("a+b"));
  EXPECT_NE(MakeDirectoryKey("\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82"), MakeDirectoryKey("Otchet-"));
  EXPECT_EQ(MakeDirectoryKey("a-b"), MakeDirectoryKey("A-B"));
  // Every case form of a folder beyond ASCII is one key, as it is one
  // folder for Windows.
  const char* const forms[][2] = {
      {"src_\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b",
       "SRC_\xd0\x94\xd0\x9e\xd0\x9a\xd0\xa3\xd0\x9c\xd0\x95\xd0\x9d\xd0\xa2\xd0\xab"},  // Документы
      {"\xce\xb1\xcf\x81\xcf\x87\xce\xb5\xce\xaf\xce\xb1",
       "\xce\x91\xce\xa1\xce\xa7\xce\x95\xce\x8a\xce\x91"},      // αρχεία, ΑΡΧΕΊΑ
      {"\xd5\xa3\xd6\x80\xd6\x84", "\xd4\xb3\xd5\x90\xd5\x94"},  // գրք, ԳՐՔ
      {"\xc5\x91r\xc3\xa9s", "\xc5\x90R\xc3\x89S"},              // őrés, ŐRÉS
  };
  for (const auto& [small, capital] : forms) EXPECT_EQ(MakeDirectoryKey(small), MakeDirectoryKey(capital)) << small;
  // A deep folder's key fits the column; folders apart in their last
  // characters alone keep apart keys, and a key stays as it is.
  const std::string deep = "doc_liberror-prone-java_examples_plugin_bazel_java_com_google_errorprone_sample";
  for (const std::string& text : {deep, deep + "_a", deep + "_b", "D" + std::string(80, 'x'), std::string(72, 'Y')}) {
    const std::string key = MakeDirectoryKey(text);
    EXPECT_LE(key.size(), 72u) << text;
    EXPECT_TRUE(IsIdentifier(key)) << key;
    EXPECT_EQ(MakeDirectoryKey(key), key) << text;
  }
  EXPECT_EQ(MakeDirectoryKey(std::string(72, 'Y')), std::string(72, 'Y'));
  EXPECT_NE(MakeDirectoryKey(deep + "_a"), MakeDirectoryKey(deep + "_b"));
  EXPECT_EQ(MakeDirectoryKey(deep + "_a"), MakeDirectoryKey(UpperCase(deep) + "_A"));
  EXPECT_EQ(MakeDirectoryKey("D" + std::string(80, 'x')),
            "D" + std::string(62, 'X') + "_" + StableHash("D" + std::string(80, 'X')));
  // The hash is FNV-1a of the text: the same key on every machine.
  EXPECT_EQ(StableHash("a-b"), "2A89DF63");
}

TEST(IsIdentifier, TableOfTexts) {
  const std::pair<const char*, bool> cases[] = {
      {"A", true},   {"_", true},    {"a.b_C9", true}, {"", false},          {"9a", false},
      {".a", false}, {"a-b", false}, {"a b", false},   {"M\xc3\xbc", false},
  };
  for (const auto& [text, identifier] : cases) EXPECT_EQ(IsIdentifier(text), identifier) << text;
}

TEST(FlattenPath, TableOfPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Work\\Src\\My App\\bin", "Work_Src_My App_bin"},
      {"D:\\a\\b", "a_b"},
      {"C:/Work/Src", "Work_Src"},
      {"a\\b", "a_b"},
      {"\\b", "_b"},
      {"\\\\server\\share\\x", "__server_share_x"},
      {"/srv/work/src/My App", "_srv_work_src_My App"},
      {"examples/sample/files/Sample Notes", "examples_sample_files_Sample Notes"},
      // Only the first drive goes; a colon without a separator stays.
      {"a:\\b:\\c", "b:_c"},
      {"x:y/z", "x:y_z"},
      // A drive is a letter, a colon and a separator at the very start; a
      // ":/" further in is part of a folder's name.
      {"/srv/old:/build/app", "_srv_old:_build_app"},
      {"old:/build", "old:_build"},
      {"src\\a:\\b", "src_a:_b"},
      {"1:/x", "1:_x"},
      {"z:/x", "x"},
      {"C:", "C:"},
      {"C:x/y", "C:x_y"},
      {"", ""},
  };
  for (const auto& [path, flat] : cases) {
    std::string text = path;
    EXPECT_EQ(FlattenPath(text), flat) << path;
    EXPECT_EQ(text, flat) << "rewritten in place: " << path;
  }
}

}  // namespace
