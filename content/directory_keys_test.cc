#include "content/directory_keys.h"

#include <gtest/gtest.h>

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
      // Tabs and other characters stay; bytes beyond ASCII are not touched.
      {"a\tb-1.x", "A\tB-1.X"},
      {"Müller Dir", "MüLLERDIR"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(MakeDirectoryKey(text), key) << text;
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
