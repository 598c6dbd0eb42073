// The row helpers against a real package: blanks stripped, strings of any
// length, properties found or added, and the case-blind first match.
#include "installer/record_helpers.h"

#include <gtest/gtest.h>

#include <array>

#include "base/file_copy.h"
#include "tests/scenario.h"

namespace {

TEST(StripSpaces, RemovesBlanksOnly) {
  // The tab and the two bytes of the accented letter must survive: only character 32 is dropped.
  const std::pair<std::string, std::string> cases[] = {{"My App 2", "MyApp2"}, {"   ", ""},
                                                       {"A\tB", "A\tB"},       {"", ""},
                                                       {" a b ", "ab"},        {"M\xc3\xbc ller", "M\xc3\xbcller"}};
  for (const auto& [in, out] : cases) {
    std::string text = in;
    // Comparing addresses shows that the in-place form returns its own argument and not a copy.
    EXPECT_EQ(&StripSpaces(text), &text);
    EXPECT_EQ(text, out);
    // A temporary cannot bind to the non-const reference, so this calls the copying overload.
    EXPECT_EQ(StripSpaces(std::string(in)), out);
  }
}

TEST(GetRecordString, AnswersAnyLengthAndStaysSilentOnBadHandles) {
  MsiHandle record(MsiCreateRecord(3));
  std::string long_text(300, 'x');
  // The text is now 303 characters long, and its distinct tail would expose a read that was cut
  // short.
  long_text += "end";
  MsiRecordSetStringA(record.get(), 1, long_text.c_str());
  MsiRecordSetInteger(record.get(), 3, -42);

  testing::internal::CaptureStderr();
  EXPECT_EQ(GetRecordString(record.get(), 1), long_text);
  // Field 2 was never set and is null; field 3 holds an integer, which is read back as text.
  EXPECT_EQ(GetRecordString(record.get(), 2), "");
  EXPECT_EQ(GetRecordString(record.get(), 3), "-42");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  EXPECT_EQ(GetRecordString(0xFFFFFFF0u, 1), "");
  // The record has only three fields, so 9 is out of range; like the bad handle above, it must
  // give an empty text.
  EXPECT_EQ(GetRecordString(record.get(), 9), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FindRowCaseBlind, FirstMatchWithoutRegardToCase) {
  scenario::TempDir dir;
  std::string path = dir / "p.msi";
  ASSERT_TRUE(CopyFileReplacing(scenario::BuildDir() + "/Base.msi", path));
  MsiHandle db;
  // Transact mode lets the test insert rows. They are not committed here, so the later lookups go
  // through this same handle.
  ASSERT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_TRANSACT, db.out()), ERROR_SUCCESS);
  EXPECT_EQ(FindRowCaseBlind(db.get(), "Directory", 1, "programfilesfolder", 2), "TARGETDIR");
  EXPECT_EQ(FindRowCaseBlind(db.get(), "Directory", 1, "nothing", 2), "");
  // Two rows match: the one inserted first answers, though its key sorts
  // after the other's.
  {
    MsiHandle view = OpenTableView(db.get(), "Directory");
    const std::array<std::array<const char*, 3>, 2> rows = {
        {{"ZFIRST", "TARGETDIR", "Shared"}, {"ASECOND", "TARGETDIR", "SHARED"}}};
    for (const auto& row : rows)
      InsertRow(view.get(), 3, [&](MSIHANDLE record) {
        // Fields 1 to 3 are the key, the parent and the directory name; the lookups below compare
        // the third.
        for (UINT i = 0; i < 3; ++i) MsiRecordSetStringA(record, i + 1, row[i]);
      });
  }
  EXPECT_EQ(FindRowCaseBlind(db.get(), "Directory", 3, "shared", 1), "ZFIRST");
  // This is the exact spelling of the second row, yet the earlier row still answers: an exact
  // match gets no preference.
  EXPECT_EQ(FindRowCaseBlind(db.get(), "Directory", 3, "SHARED", 1), "ZFIRST");
  EXPECT_TRUE(EqualsCaseBlind("MainFiles", "mainfiles"));
  // One letter is missing at the end, so a comparison of prefixes alone would wrongly pass.
  EXPECT_FALSE(EqualsCaseBlind("MainFiles", "mainfile"));
}

}  // namespace
