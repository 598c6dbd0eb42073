// LaunchCondition rows, and the AppSearch rows with their locators, read
// back from the package; the CONDITION and SEARCH elements refused with
// their element and reason.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

// Puts rows in column-by-column order, so that a comparison does not depend on the order in which
// the table gives them back. The rows come by value, so the caller's own stay as they were.
std::vector<Row> Sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The rows of `table` that the document added to the template's.
std::vector<Row> Added(BuilderFixture& package, const std::string& table, const std::string& keyPrefix) {
  std::vector<Row> rows;
  // An AppSearch row starts with the property and has the search's key second, so {"RUNTIMEDLL",
  // "Search3"} is kept for its second column; the other tables are matched on their first column
  // alone. rfind with position 0 tests for a prefix.
  for (Row& row : package.Table(table))
    if (row[0].rfind(keyPrefix, 0) == 0 || (table == "AppSearch" && row[1].rfind(keyPrefix, 0) == 0))
      rows.push_back(row);
  return Sorted(rows);
}

std::string SecureProperties(BuilderFixture& package) {
  for (const Row& row : package.Table("Property"))
    if (row[0] == "SecureCustomProperties") return row[1];
  // Without the row the answer is empty, and a caller that looks for a property in it fails there.
  return "";
}

// Runs the step on one element and answers what it wrote on standard error.
std::string Refusal(const std::string& install, void (CPackageBuilder::*step)(const std::string&), bool* failed) {
  // Each call builds a package of its own, so neither the failed state nor a row of one case
  // reaches the next.
  BuilderFixture package(Document(install));
  // An ASSERT would not compile here, since it returns without a value from a function that
  // answers a string.
  EXPECT_TRUE(package.opened);
  // The capture starts after the package is built, so only the step's own output is answered. It
  // must be ended before the next one starts, because googletest allows one capture of a stream at
  // a time.
  testing::internal::CaptureStderr();
  (package.builder.*step)("/KALVENSTOKE/INSTALL");
  *failed = package.builder.failed();
  return testing::internal::GetCapturedStderr();
}

TEST(AddLaunchConditions, OneRowPerConditionWithItsMessage) {
  BuilderFixture package(
      Document("<CONDITION><TEST>VersionNT &gt;= 601</TEST><MESSAGE>Requires Windows 7 or later</MESSAGE></CONDITION>"
               "<CONDITION><TEST>VersionNT64 OR (RUNTIME AND NOT Installed)</TEST>"
               "<MESSAGE>[ProductName] needs \"Harbour Runtime\"</MESSAGE></CONDITION>"));
  ASSERT_TRUE(package.opened);
  package.builder.AddLaunchConditions("/KALVENSTOKE/INSTALL");
  EXPECT_FALSE(package.builder.failed());
  // The whole table is compared, so a row from the template would fail this too. The &gt; of the
  // document is a plain > in the row, while [ProductName] and the quotes stay as written.
  // "VersionNT >= 601" sorts first because a blank comes before the 6 of "VersionNT64".
  EXPECT_EQ(
      Sorted(package.Table("LaunchCondition")),
      (std::vector<Row>{{"VersionNT >= 601", "Requires Windows 7 or later"},
                        {"VersionNT64 OR (RUNTIME AND NOT Installed)", "[ProductName] needs \"Harbour Runtime\""}}));
}

TEST(AddLaunchConditions, MistakesAreRefusedWithTheirElement) {
  struct Case {
    std::string conditions;
    // The path below INSTALL, counted from 1. A missing child is reported on its CONDITION, as
    // there is no element of its own to name; a faulty text is reported on the TEST.
    std::string element;
    std::string reason;
  };
  // "A) OR (B" has as many opening as closing parentheses, so counting them is not enough: the
  // order matters. In the last case the messages differ, and the equal TEST alone causes the
  // refusal, reported on the second CONDITION.
  const Case cases[] = {
      {"<CONDITION><TEST>VersionNT64</TEST></CONDITION>", "CONDITION[1]", "needs the MESSAGE"},
      {"<CONDITION><MESSAGE>64-bit only</MESSAGE></CONDITION>", "CONDITION[1]", "needs the TEST"},
      {"<CONDITION><TEST>(A OR B</TEST><MESSAGE>m</MESSAGE></CONDITION>", "CONDITION[1]/TEST", "not closed"},
      {"<CONDITION><TEST>A) OR (B</TEST><MESSAGE>m</MESSAGE></CONDITION>", "CONDITION[1]/TEST", "closes no"},
      {"<CONDITION><TEST>X = \"a</TEST><MESSAGE>m</MESSAGE></CONDITION>", "CONDITION[1]/TEST", "string is not closed"},
      {"<CONDITION><TEST>A\n OR B</TEST><MESSAGE>m</MESSAGE></CONDITION>", "CONDITION[1]/TEST", "one line"},
      {"<CONDITION><TEST>A</TEST><MESSAGE>m</MESSAGE></CONDITION>"
       "<CONDITION><TEST>A</TEST><MESSAGE>other</MESSAGE></CONDITION>",
       "CONDITION[2]/TEST", "an earlier CONDITION has this TEST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conditions);
    // Starts as the opposite of what is expected, so the check below holds only if the step's
    // result was written to it.
    bool failed = false;
    std::string err = Refusal(c.conditions, &CPackageBuilder::AddLaunchConditions, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(err.find("/KALVENSTOKE/INSTALL/" + c.element + ", line 1"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  // A parenthesis inside a string is text, not grouping.
  bool failed = true;
  // An accepted condition must leave standard error empty, and `failed` starts true here so that
  // false can only come from the call.
  EXPECT_EQ(Refusal("<CONDITION><TEST>X = \"(\"</TEST><MESSAGE>m</MESSAGE></CONDITION>",
                    &CPackageBuilder::AddLaunchConditions, &failed),
            "");
  EXPECT_FALSE(failed);
}

TEST(AddSearches, EachKindWritesItsLocatorAndTheSecureProperty) {
  BuilderFixture package(Document(
      "<SEARCH><PROPERTY>RUNTIMEVERSION</PROPERTY><REGISTRYKEY>HKLM\\SOFTWARE\\Harbour\\Runtime</REGISTRYKEY>"
      "<REGISTRYVALUE>Version</REGISTRYVALUE></SEARCH>"
      "<SEARCH><PROPERTY>RUNTIMEHOME</PROPERTY><REGISTRYKEY>hkey_current_user\\Software\\Harbour</REGISTRYKEY>"
      "</SEARCH>"
      "<SEARCH><PROPERTY>RUNTIMEDLL</PROPERTY><FOLDER>[SystemFolder]</FOLDER>"
      "<FILENAME>harbour runtime.dll</FILENAME></SEARCH>"
      "<SEARCH><PROPERTY>VIEWER</PROPERTY><COMPONENTGUID>{5b0e6c1a-2d3f-4e5a-8b7c-9d0e1f2a3b4c}</COMPONENTGUID>"
      "</SEARCH>"));
  ASSERT_TRUE(package.opened);
  package.builder.AddSearches("/KALVENSTOKE/INSTALL");
  EXPECT_FALSE(package.builder.failed());

  // The keys number the SEARCH elements in document order, but the rows are sorted by property,
  // hence 3, 2, 1, 4.
  EXPECT_EQ(Added(package, "AppSearch", "Search"), (std::vector<Row>{{"RUNTIMEDLL", "Search3"},
                                                                     {"RUNTIMEHOME", "Search2"},
                                                                     {"RUNTIMEVERSION", "Search1"},
                                                                     {"VIEWER", "Search4"}}));
  // Root 2 HKLM, 1 HKCU; type 2 the value as it is; the default value when
  // no REGISTRYVALUE is named.
  EXPECT_EQ(Added(package, "RegLocator", "Search"),
            (std::vector<Row>{{"Search1", "2", "SOFTWARE\\Harbour\\Runtime", "Version", "2"},
                              {"Search2", "1", "Software\\Harbour", "", "2"}}));
  EXPECT_EQ(package.Table("DrLocator"), (std::vector<Row>{{"Search3", "", "[SystemFolder]", "0"}}));
  // A file search shares one key between DrLocator and Signature. The name is written as
  // short|long, since "harbour runtime.dll" is no 8.3 name.
  EXPECT_EQ(package.Table("Signature"),
            (std::vector<Row>{{"Search3", "HARBOU~1.DLL|harbour runtime.dll", "", "", "", "", "", "", ""}}));
  // The GUID is lower-case in the document and upper-case in the row.
  EXPECT_EQ(package.Table("CompLocator"),
            (std::vector<Row>{{"Search4", "{5B0E6C1A-2D3F-4E5A-8B7C-9D0E1F2A3B4C}", "1"}}));
  // With a semicolon at both ends, the first and last properties are found like those between, and
  // only as whole entries: ";RUNTIME;" would not match inside ";RUNTIMEHOME;".
  std::string secure = Concatenate({";", SecureProperties(package), ";"});
  for (const char* property : {"RUNTIMEVERSION", "RUNTIMEHOME", "RUNTIMEDLL", "VIEWER"})
    EXPECT_NE(secure.find(std::string(";") + property + ";"), std::string::npos) << property << " in " << secure;
}

// A 64-bit package reads the 64-bit registry.
TEST(AddSearches, X64PackageReadsTheSixtyFourBitView) {
  std::string document =
      Document("<SEARCH><PROPERTY>RUNTIME</PROPERTY><REGISTRYKEY>HKLM\\SOFTWARE\\Harbour</REGISTRYKEY></SEARCH>");
  // 8 is the length of "<HEADER>", so the tag is put back with PLATFORM as its first child. If the
  // tag were absent, replace would throw std::out_of_range.
  document.replace(document.find("<HEADER>"), 8, "<HEADER><PLATFORM>x64</PLATFORM>");
  BuilderFixture package(document);
  ASSERT_TRUE(package.opened);
  package.builder.AddSearches("/KALVENSTOKE/INSTALL");
  // Type 18 is the 2 of the 32-bit package plus 16, the installer's flag for the 64-bit view.
  EXPECT_EQ(Added(package, "RegLocator", "Search"),
            (std::vector<Row>{{"Search1", "2", "SOFTWARE\\Harbour", "", "18"}}));
}

TEST(AddSearches, MistakesAreRefusedWithTheirElement) {
  // A key that is accepted, so the PROPERTY cases can fail only for their PROPERTY.
  const std::string key = "<REGISTRYKEY>HKLM\\SOFTWARE\\Harbour</REGISTRYKEY>";
  struct Case {
    std::string children;
    std::string element;
    std::string reason;
  };
  // Naming no kind of search and naming two give the same reason. A FILENAME without its FOLDER
  // does choose a kind, and is refused as incomplete instead. "aux.dll" is refused because Windows
  // reads a device name whatever its extension.
  const Case cases[] = {
      {key, "SEARCH[1]", "needs the PROPERTY"},
      {"<PROPERTY>runtime</PROPERTY>" + key, "SEARCH[1]/PROPERTY", "public property"},
      {"<PROPERTY>RUN TIME</PROPERTY>" + key, "SEARCH[1]/PROPERTY", "public property"},
      {"<PROPERTY>RUNTIME'</PROPERTY>" + key, "SEARCH[1]/PROPERTY", "public property"},
      {"<PROPERTY>RUNTIME</PROPERTY>", "SEARCH[1]", "looks for one thing"},
      {"<PROPERTY>RUNTIME</PROPERTY>" + key + "<FILENAME>a.dll</FILENAME><FOLDER>C:\\</FOLDER>", "SEARCH[1]",
       "looks for one thing"},
      {"<PROPERTY>RUNTIME</PROPERTY><REGISTRYKEY>HKEY_CURRENT_CONFIG\\Software</REGISTRYKEY>", "SEARCH[1]/REGISTRYKEY",
       "starts with HKEY_CLASSES_ROOT"},
      {"<PROPERTY>RUNTIME</PROPERTY><REGISTRYKEY>HKLM</REGISTRYKEY>", "SEARCH[1]/REGISTRYKEY", "below its root"},
      {"<PROPERTY>RUNTIME</PROPERTY><REGISTRYKEY>HKLM\\SOFTWARE\\\\Harbour</REGISTRYKEY>", "SEARCH[1]/REGISTRYKEY",
       "each key name non-empty"},
      {"<PROPERTY>RUNTIME</PROPERTY><FILENAME>..\\a.dll</FILENAME><FOLDER>C:\\</FOLDER>", "SEARCH[1]/FILENAME",
       "a file name"},
      {"<PROPERTY>RUNTIME</PROPERTY><FILENAME>aux.dll</FILENAME><FOLDER>C:\\</FOLDER>", "SEARCH[1]/FILENAME",
       "a file name"},
      {"<PROPERTY>RUNTIME</PROPERTY><FILENAME>a.dll</FILENAME>", "SEARCH[1]", "needs the FOLDER"},
      {"<PROPERTY>RUNTIME</PROPERTY><COMPONENTGUID>{5B0E6C1A}</COMPONENTGUID>", "SEARCH[1]/COMPONENTGUID", "no GUID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    bool failed = false;
    std::string err = Refusal("<SEARCH>" + c.children + "</SEARCH>", &CPackageBuilder::AddSearches, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(err.find("/KALVENSTOKE/INSTALL/" + c.element + ", line 1"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // One line break means one message: a mistake must not set off a second report.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
