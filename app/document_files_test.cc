// The pipeline names a File row that the package check faults by the FILE
// or FONT element that made it: every file of the sample, each faulted at
// once, is found at its element's line.
#include "app/document_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "base/text.h"
#include "check/package_check.h"
#include "installer/msi_handle.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

TEST(DocumentFiles, EveryFaultedFileOfTheSampleIsNamedWithItsElementsLine) {
  TempDir dir;
  WriteFile(dir / "staging/.keep", "");
  WriteFile(dir / "app.xml", ReadFile(SourceDir() + "/examples/sample/app.xml"));
  scenario::Result run =
      RunProgramIn(SourceDir(), {BuildDir() + "/kalvenstoke-pack", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(run.status, 0) << run.err;
  {
    // Every file's sequence number past the last Media row's.
    MsiHandle database;
    ASSERT_EQ(MsiOpenDatabaseA((dir / "app.msi").c_str(), MSIDBOPEN_TRANSACT, database.out()), ERROR_SUCCESS);
    MsiHandle view;
    ASSERT_EQ(MsiDatabaseOpenViewA(database.get(), "UPDATE `Media` SET `LastSequence` = 0", view.out()), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewExecute(view.get(), 0), ERROR_SUCCESS);
    ASSERT_EQ(MsiDatabaseCommit(database.get()), ERROR_SUCCESS);
  }
  ::Result<std::vector<Finding>> checked = CheckPackage(dir / "app.msi");
  ASSERT_TRUE(checked) << checked.error();
  const std::vector<Finding>& findings = *checked;
  EXPECT_TRUE(FileSourcesOfDocument(dir / "missing.xml").empty());
  const auto documentSources = FileSourcesOfDocument(dir / "app.xml");
  std::map<std::string, std::string> found;
  for (const Finding& finding : findings) {
    if (finding.table != "File" || finding.column != "Sequence") continue;
    auto source = documentSources.find(LowerCase(finding.name));
    found[finding.name] = source == documentSources.end() ? "" : source->second.substr(dir.path().size() + 1);
  }
  // The line of the FILE or FONT element that holds each NAME.
  const std::string text = ReadFile(dir / "app.xml");
  auto elementLine = [&](const std::string& element, const std::string& name) {
    std::size_t at = text.rfind("<" + element + ">", text.find("<NAME>" + name + "</NAME>"));
    return "app.xml:" + std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  };
  EXPECT_EQ(found,
            (std::map<std::string, std::string>{{"FontsFolder\\notessans.ttf", elementLine("FONT", "notessans.ttf")},
                                                {"Sample Notes 1.0\\docs\\guide.txt", elementLine("FILE", "guide.txt")},
                                                {"Sample Notes 1.0\\notes.cmd", elementLine("FILE", "notes.cmd")},
                                                {"Sample Notes 1.0\\readme.txt", elementLine("FILE", "readme.txt")}}));
}

}  // namespace
