// The fuzz targets' seeds and the inputs their runs found (fuzz/corpus/),
// read again by the ordinary build: each reader answers, none crashes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/arguments.h"
#include "base/file_version.h"
#include "cabinet/directive_reader.h"
#include "check/lzx_decoder.h"
#include "check/package_check.h"
#include "registry/registration_script.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

std::vector<std::string> Inputs(const std::string& target) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/fuzz/corpus/" + target))
    paths.push_back(entry.path());
  return paths;
}

TEST(FuzzRegression, ReadersAnswerEveryInput) {
  for (const std::string& path : Inputs("arguments")) ParseArguments(ReadFile(path));
  for (const std::string& path : Inputs("registration_script")) ReadRegistrationScript(ReadFile(path));
  for (const std::string& path : Inputs("file_version")) ReadFileVersionBytes(ReadFile(path));
  for (const std::string& path : Inputs("directive_reader")) {
    CabinetDirectives directives;
    DirectiveError error;
    ReadDirectives(ReadFile(path), &directives, &error);
  }
}

// The LZX decoder's inputs, framed as its fuzz target frames them.
TEST(FuzzRegression, LzxDecoderAnswersEveryInput) {
  for (const std::string& path : Inputs("lzx_decoder")) {
    const std::string input = ReadFile(path);
    if (input.empty()) continue;
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    LzxDecoder decoder(15 + data[0] % 7);
    for (std::size_t at = 1; at + 4 <= input.size();) {
      std::size_t packed = data[at] | data[at + 1] << 8;
      const std::size_t unpacked = data[at + 2] | data[at + 3] << 8;
      at += 4;
      packed = std::min(packed, input.size() - at);
      if (!decoder.DecodeFrame(data + at, packed, unpacked)) break;
      at += packed;
    }
  }
}

// Packages that once crashed libmsi under the check: table keys it could
// not read, a stream without a name, a gap in a table's column numbers.
TEST(FuzzRegression, PackageCheckAnswersEveryInput) {
  TempDir dir;
  for (const std::string& path : Inputs("package_check")) {
    WriteFile(dir / "package.msi", ReadFile(path));
    ::Result<std::vector<Finding>> findings = CheckPackage(dir / "package.msi");
    if (!findings) {
      EXPECT_FALSE(findings.error().empty()) << path;
    }
  }
}

}  // namespace
