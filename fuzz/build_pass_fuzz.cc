// Fuzz target: a whole build pass, in process, over a fuzzed description
// document. The run happens in the fuzzer's private folder, which also
// holds a few source files for the document's LOCALPATH elements to name
// (the top directory "Fuzz App" of LOCALPATH "files" with app.exe,
// readme.txt and sub/data.bin; settings.reg and license.txt) and is the staging folder (TMPDIR). What a run leaves (the
// package, the directive file, staged copies) is removed before the next.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/kalvenstoke_app.h"
#include "fuzz/fuzz_helpers.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

const std::string& RunFolder() {
  static const std::string folder = [] {
    std::string work = PrivateFolder() + "/work";
    std::filesystem::create_directories(work + "/files/Fuzz App/sub");
    WriteText(work + "/files/Fuzz App/app.exe", "MZ program");
    WriteText(work + "/files/Fuzz App/readme.txt", "read me\n");
    WriteText(work + "/files/Fuzz App/sub/data.bin", std::string(300, '\x01'));
    WriteText(work + "/settings.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Fuzz]\r\n"
              "\"Path\"=\"[#app.exe]\"\r\n\"Count\"=dword:00000002\r\n");
    WriteText(work + "/license.txt", "License terms.\n");
    if (chdir(work.c_str()) != 0) __builtin_trap();
    return work;
  }();
  return folder;
}

// Everything the run added: all but the source files.
void Clean(const std::string& work) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(work, ignored)) {
    std::string name = entry.path().filename().string();
    if (name == "files" || name == "settings.reg" || name == "license.txt") continue;
    std::filesystem::remove_all(entry.path(), ignored);
  }
  for (const auto& entry : std::filesystem::directory_iterator(PrivateFolder(), ignored))
    if (entry.path().filename() != "work") std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& work = RunFolder();
  std::string document = work + "/app.xml";
  if (!WriteBytes(document, data, size)) return 0;
  CKalvenstokeApp app;
  int status = app.StartUp("/XML " + document);
  if (status != 0 && status != 1) __builtin_trap();
  Clean(work);
  return 0;
}
