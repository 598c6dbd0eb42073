// The database functions against real packages: what reaches the file and
// when, and rows written, changed and removed through views.
#include "installer/msi_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/file_copy.h"
#include "installer/commit_failure.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// A fresh package from the template, open transacted.
struct Package {
  // Must stay the first member, since path is built from it and members are destroyed in reverse
  // order: database closes its handle while the folder still exists.
  TempDir dir;
  std::string path = dir / "test.msi";
  MsiHandle database;
  Package() {
    // These are EXPECT checks because an ASSERT returns from its function, which a constructor
    // does not allow. A failed copy or open therefore fails the test but lets its body run on.
    EXPECT_TRUE(CopyFileReplacing(BuildDir() + "/Base.msi", path));
    EXPECT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_TRANSACT, database.out()), ERROR_SUCCESS);
  }
  // A failed ASSERT here returns from Commit only: the test is marked failed, yet the lines after
  // the call still run.
  void Commit() { ASSERT_EQ(MsiDatabaseCommit(database.get()), ERROR_SUCCESS); }
  std::vector<std::string> FolderEntries() const { return scenario::FolderEntries(dir.path()); }
};

// Adds one row through an open view of Property, key in field 1 and value in field 2. It answers
// nothing about the outcome, so a test that expects a refusal has to look for the row, or its
// absence, afterwards.
void InsertProperty(MSIHANDLE view, const std::string& name, const std::string& value) {
  InsertRow(view, 2, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, name.c_str());
    MsiRecordSetStringA(record, 2, value.c_str());
  });
}

TEST(MsiDatabase, NothingReachesTheFileBeforeCommitAndCommitReplacesIt) {
  Package package;
  // The whole file is kept as bytes, so that a change anywhere in it shows, not only one in the
  // table being edited.
  std::string before = ReadFile(package.path);
  {
    MsiHandle view = OpenTableView(package.database.get(), "Property");
    ASSERT_TRUE(view);
    InsertProperty(view.get(), "Fresh", "value");
  }
  EXPECT_EQ(ReadFile(package.path), before);
  package.Commit();
  // Differing bytes prove only that something was written; the row read back from the path on the
  // next line proves it was the insert.
  EXPECT_NE(ReadFile(package.path), before);
  EXPECT_EQ(FindRow(ExportTable(package.path, "Property"), "Fresh"), (Row{"Fresh", "value"}));
  package.database.reset();
  // The handle is closed before the folder is listed, because the work folder stands beside the
  // package for as long as the database is open.
  EXPECT_EQ(package.FolderEntries(), std::vector<std::string>{"test.msi"});
}

// The same insert as in the test above but with no commit, so closing has to drop the row and
// remove the work folder by itself.
TEST(MsiDatabase, ClosingWithoutCommitLeavesThePackageAndNoLeftovers) {
  Package package;
  std::string before = ReadFile(package.path);
  {
    MsiHandle view = OpenTableView(package.database.get(), "Property");
    InsertProperty(view.get(), "Lost", "value");
  }
  package.database.reset();
  EXPECT_EQ(ReadFile(package.path), before);
  EXPECT_EQ(package.FolderEntries(), std::vector<std::string>{"test.msi"});
}

// With an output path the database read stays as it was; the output
// appears only with the commit, and until then only the work folder stands
// beside it.
TEST(MsiDatabase, AnOutputPathIsWrittenOnlyByTheCommit) {
  TempDir dir;
  std::string source = dir / "source.msi";
  ASSERT_TRUE(CopyFileReplacing(BuildDir() + "/Base.msi", source));
  const std::string before = ReadFile(source);
  std::string output = dir / "out.msi";
  MsiHandle database;
  ASSERT_EQ(MsiOpenDatabaseA(source.c_str(), output.c_str(), database.out()), ERROR_SUCCESS);
  {
    MsiHandle view = OpenTableView(database.get(), "Property");
    InsertProperty(view.get(), "Fresh", "value");
  }
  // Lists the folder's names in sorted order, since a directory iterator promises none. Sorting
  // puts "out.msi..." ahead of "source.msi", which lets the checks below use fixed positions.
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> during = entries();
  // An ASSERT, because the next lines read elements 0 and 1 and must not run on a shorter list.
  ASSERT_EQ(during.size(), 2u);
  // rfind with position 0 can match only at the start, so this tests for a prefix; what follows
  // the prefix in the folder's name is left open.
  EXPECT_EQ(during[0].rfind("out.msi.unfinished-", 0), 0u) << during[0];
  EXPECT_EQ(during[1], "source.msi");
  ASSERT_EQ(MsiDatabaseCommit(database.get()), ERROR_SUCCESS);
  database.reset();
  EXPECT_EQ(entries(), (std::vector<std::string>{"out.msi", "source.msi"}));
  EXPECT_EQ(FindRow(ExportTable(output, "Property"), "Fresh"), (Row{"Fresh", "value"}));
  // Compared inside EXPECT_TRUE, so a failure does not print two whole packages.
  EXPECT_TRUE(ReadFile(source) == before);
}

TEST(MsiDatabase, OpenFailsForMissingOrForeignFiles) {
  TempDir dir;
  WriteFile(dir / "not.msi", "plain text");
  MsiHandle database;
  // Three ways to be no package: nothing at the path, a regular file with other content, and a
  // folder. Each is asked for with write access, the mode that could leave something behind.
  EXPECT_NE(MsiOpenDatabaseA((dir / "absent.msi").c_str(), MSIDBOPEN_TRANSACT, database.out()), ERROR_SUCCESS);
  EXPECT_NE(MsiOpenDatabaseA((dir / "not.msi").c_str(), MSIDBOPEN_TRANSACT, database.out()), ERROR_SUCCESS);
  EXPECT_NE(MsiOpenDatabaseA(dir.path().c_str(), MSIDBOPEN_TRANSACT, database.out()), ERROR_SUCCESS);
  // The open sets its output handle to 0 before it checks the file, so no failure leaves a usable
  // handle.
  EXPECT_FALSE(database);
  EXPECT_FALSE(Exists(dir / "absent.msi"));
}

// Each failed open answers its own reason; a later open, failed or not,
// does not change the reason an earlier one gave.
TEST(OpenDatabase, AnswersWhyEachOpenFailed) {
  TempDir dir;
  WriteFile(dir / "not.msi", "plain text");
  const std::string good = dir / "good.msi";
  ASSERT_TRUE(CopyFileReplacing(BuildDir() + "/Base.msi", good));
  // A folder standing where the output should go: the package to read is good, so the refusal
  // comes from the check of the output path alone.
  std::filesystem::create_directory(dir / "folder.msi");
  ::Result<MsiHandle> absent = OpenDatabase(dir / "absent.msi", MSIDBOPEN_READONLY);
  ::Result<MsiHandle> folder = OpenDatabase(good, (dir / "folder.msi").c_str());
  ::Result<MsiHandle> opened = OpenDatabase(good, MSIDBOPEN_READONLY);
  // The reasons are looked at only after all three opens have run; a reason kept in one shared
  // place would have been overwritten by then.
  ASSERT_FALSE(absent);
  EXPECT_NE(absent.error().find("No such file or directory"), std::string::npos) << absent.error();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "it is not a regular file");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->get());
}

// Threads that make, fill, read and close handles at the same time each
// get back what they wrote: the table of handles is shared by the process.
TEST(MsiHandle, ThreadsUseHandlesAtTheSameTime) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  // One counter for each thread. A thread touches its own element only and the vector is never
  // resized, so the counters need no lock.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kRounds; ++i) {
        // The text names thread and round, such as "3-17". The integer in field 2 is the same for
        // all threads in a round, so only the text shows that a record of another thread was
        // answered.
        const std::string text = std::to_string(t) + "-" + std::to_string(i);
        // The record is closed at the end of each round, so 16,000 handles are made and removed
        // while other threads look theirs up.
        MsiHandle record(MsiCreateRecord(2));
        MsiRecordSetStringA(record.get(), 1, text.c_str());
        MsiRecordSetInteger(record.get(), 2, i);
        if (GetRecordString(record.get(), 1) != text || MsiRecordGetInteger(record.get(), 2) != i) ++wrong[t];
      }
    });
  // The counters may be read only after every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST(MsiView, RowsAreInsertedUpdatedAndDeletedByKey) {
  Package package;
  MSIHANDLE db = package.database.get();
  {
    MsiHandle view = OpenTableView(db, "Property");
    InsertProperty(view.get(), "Kept", "first");
    InsertProperty(view.get(), "Kept", "second");  // a taken key keeps the first row
    // Holds the quote characters of both SQL texts and identifiers. The query further down finds
    // the row because the key travels as a parameter and is never pasted into the query's text.
    InsertProperty(view.get(), "Quote's `tick`", "it's \"quoted\"");
    InsertProperty(view.get(), "Doomed", "x");
    // Directory_Parent is nullable: the row is written without it.
    MsiHandle dirs = OpenTableView(db, "Directory");
    InsertRow(dirs.get(), 3, [](MSIHANDLE record) {
      MsiRecordSetStringA(record, 1, "LOOSE");
      MsiRecordSetStringA(record, 2, "TARGETDIR");
      MsiRecordSetStringA(record, 3, "loose");
    });
  }
  // The first function gets the row when the key is found, the second runs when it is not. Here a
  // missing row must fail the test, or the update would be skipped without a word.
  FindOrAdd(
      db, "select * from `Property` where `Property` = ?", {"Quote's `tick`"},
      [](MSIHANDLE view, MSIHANDLE record) {
        // Only the value is changed; the key stays in field 1 as fetched, and the update goes by
        // it.
        MsiRecordSetStringA(record, 2, "changed");
        EXPECT_EQ(MsiViewModify(view, MSIMODIFY_UPDATE, record), ERROR_SUCCESS);
      },
      [](MSIHANDLE) { ADD_FAILURE() << "row with quotes not found"; });
  FindOrAdd(
      db, "select * from `Property` where `Property` = ?", {"Doomed"},
      [](MSIHANDLE view, MSIHANDLE record) { EXPECT_EQ(MsiViewModify(view, MSIMODIFY_DELETE, record), ERROR_SUCCESS); },
      nullptr);
  FindOrAdd(
      db, "select * from `Directory` where `Directory` = ?", {"LOOSE"},
      [](MSIHANDLE view, MSIHANDLE record) {
        MsiRecordSetStringA(record, 2, "");  // to null
        EXPECT_EQ(MsiViewModify(view, MSIMODIFY_UPDATE, record), ERROR_SUCCESS);
      },
      nullptr);
  package.Commit();
  auto properties = ExportTable(package.path, "Property");
  EXPECT_EQ(FindRow(properties, "Kept"), (Row{"Kept", "first"}));
  EXPECT_EQ(FindRow(properties, "Quote's `tick`"), (Row{"Quote's `tick`", "changed"}));
  // FindRow answers an empty row for a key the table lacks, which is how the deletion is seen.
  EXPECT_EQ(FindRow(properties, "Doomed"), Row{});
  EXPECT_EQ(FindRow(ExportTable(package.path, "Directory"), "LOOSE"), (Row{"LOOSE", "", "loose"}));
}

// The string pool is what finds a key again: a key taken is refused, and a
// query by key finds its row, before the commit and after it, when the pool
// is read back from the file. The texts come in an order unlike their sort
// order, share prefixes and differ in case only, and each value repeats a
// key, so that every string is both new and met again.
TEST(MsiStringPool, KeysAreFoundAgainBeforeAndAfterTheCommit) {
  Package package;
  MSIHANDLE db = package.database.get();
  std::vector<std::string> keys;
  // Counts down, so the keys begin "akey2999", "AKey2998", "zKey2997". The number makes each of
  // the 3,000 keys unique even where the prefixes differ in case only.
  for (int i = 2999; i >= 0; --i)
    keys.push_back((i % 3 == 0 ? "zKey" : i % 3 == 1 ? "AKey" : "akey") + std::to_string(i));
  auto expectEveryKeyFound = [&](MSIHANDLE database, const char* when) {
    // Every seventh key is enough: 7 and 3 share no factor, so the sample goes through all three
    // prefixes, starting with akey2999, AKey2992 and zKey2985.
    for (std::size_t i = 0; i < keys.size(); i += 7) {
      std::string value;
      EXPECT_TRUE(FindByKey(database, "select * from `Property` where `Property` = ?", {keys[i]},
                            [&](MSIHANDLE, MSIHANDLE record) { value = GetRecordString(record, 2); }))
          << keys[i] << " " << when;
      // A key's value is the next key in the list, the last one wrapping round to the first. A
      // lookup that hit the wrong row would bring a different text.
      EXPECT_EQ(value, keys[(i + 1) % keys.size()]) << when;
    }
  };
  {
    MsiHandle view = OpenTableView(db, "Property");
    // Each row's value is inserted as a key by the next row, so that key's string is already in
    // the pool when its own row arrives.
    for (std::size_t i = 0; i < keys.size(); ++i) InsertProperty(view.get(), keys[i], keys[(i + 1) % keys.size()]);
    // These keys are taken, so the rows must be refused; the lookup that follows would find
    // "second" if one had replaced its row.
    for (std::size_t i = 0; i < keys.size(); i += 7) InsertProperty(view.get(), keys[i], "second");
  }
  expectEveryKeyFound(db, "before the commit");
  package.Commit();
  package.database.reset();
  // Reopening is what makes the pool come from the file; the old handle still had the one built up
  // by the inserts.
  ASSERT_EQ(MsiOpenDatabaseA(package.path.c_str(), MSIDBOPEN_TRANSACT, package.database.out()), ERROR_SUCCESS);
  expectEveryKeyFound(package.database.get(), "after the commit");
  {
    MsiHandle view = OpenTableView(package.database.get(), "Property");
    for (std::size_t i = 0; i < keys.size(); i += 7) InsertProperty(view.get(), keys[i], "third");
  }
  package.Commit();
  const auto properties = ExportTable(package.path, "Property");
  for (std::size_t i = 0; i < keys.size(); i += 7)
    EXPECT_EQ(FindRow(properties, keys[i]), (Row{keys[i], keys[(i + 1) % keys.size()]}));
}

TEST(MsiView, RefusedRowsChangeNothing) {
  Package package;
  MSIHANDLE db = package.database.get();
  // Property's Value may not be null: the insert is refused, and an update
  // that would clear it keeps the old row.
  MsiHandle view = OpenTableView(db, "Property");
  // An empty text counts as null, so this row is refused. The helper does not say so; the export
  // at the end does.
  InsertProperty(view.get(), "NoValue", "");
  FindOrAdd(
      db, "select * from `Property` where `Property` = ?", {"ProductLanguage"},
      [](MSIHANDLE v, MSIHANDLE record) {
        MsiRecordSetStringA(record, 2, "");
        EXPECT_NE(MsiViewModify(v, MSIMODIFY_UPDATE, record), ERROR_SUCCESS);
      },
      nullptr);
  MsiHandle bad;
  // Both an unknown table and broken syntax are answered when the view is opened, before anything
  // is executed.
  EXPECT_NE(MsiDatabaseOpenViewA(db, "select * from `NoSuchTable`", bad.out()), ERROR_SUCCESS);
  EXPECT_NE(MsiDatabaseOpenViewA(db, "select from where", bad.out()), ERROR_SUCCESS);
  view.reset();
  package.Commit();
  auto properties = ExportTable(package.path, "Property");
  EXPECT_EQ(FindRow(properties, "NoValue"), Row{});
  EXPECT_EQ(FindRow(properties, "ProductLanguage"), (Row{"ProductLanguage", "1033"}));
}

TEST(MsiView, StreamRowsCarryTheFileBytes) {
  Package package;
  // 70,000 bytes is more than a 16-bit length can express, so a size cut to 16 bits would show.
  std::string bytes(70000, '\0');
  // Since 7 is odd, the pattern runs through all 256 byte values, zero included, and a stream
  // handled as text would come back altered.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(package.dir / "icons/Setup Icon.ico", bytes);
  {
    MsiHandle view = OpenTableView(package.database.get(), "Icon");
    // The file is found under its own name, but the row's key loses the space: "Setup Icon.ico" is
    // stored as "SetupIcon.ico", the name looked up below.
    InsertStreamRow(view.get(), "Setup Icon.ico", package.dir / "icons");
  }
  package.Commit();
  // Two fields mean the row is there; a missing row would have none.
  EXPECT_EQ(FindRow(ExportTable(package.path, "Icon"), "SetupIcon.ico").size(), 2u);
  scenario::Result extracted = RunProgram({"msiinfo", "extract", package.path, "Icon.SetupIcon.ico"});
  EXPECT_EQ(extracted.out, bytes);
}

// Streams of the stream table are written by the commit from their files;
// they arrive whole whatever their size and name, beside the package's
// other streams, and a taken name is refused.
TEST(MsiView, StreamTableRowsArriveWholeFromTheirFiles) {
  Package package;
  struct Case {
    std::string name;
    std::size_t size;
  };
  // The sizes take different paths in a compound file: streams under 4,096 bytes are kept in the
  // mini stream, larger ones in sectors of their own, and an empty one has no data at all. The odd
  // 17 bytes leave the last sector partly filled.
  const std::vector<Case> cases = {{"app.cab", 3 * 1024 * 1024 + 17}, {"small_1.cab", 100}, {"odd-name.cab", 0}};
  {
    MsiHandle view = OpenTableView(package.database.get(), "_Streams");
    for (const Case& c : cases) {
      std::string bytes(c.size, '\0');
      // i * 131 alone repeats every 256 bytes, making all blocks of 4,096 alike. Adding i / 4096
      // shifts each block by one: byte 0 is 0 and byte 4,096 is 1, so swapped or repeated blocks
      // are noticed.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 4096);
      WriteFile(package.dir / c.name, bytes);
      InsertStreamRowFromFile(view.get(), c.name, package.dir / c.name);
    }
    // Built by hand instead of through the helper, so that the answer to the second "app.cab" can
    // be checked.
    MsiHandle again(MsiCreateRecord(2));
    MsiRecordSetStringA(again.get(), 1, "app.cab");
    MsiRecordSetStreamA(again.get(), 2, (package.dir / "small_1.cab").c_str());
    EXPECT_NE(MsiViewModify(view.get(), MSIMODIFY_INSERT, again.get()), ERROR_SUCCESS);
  }
  package.Commit();
  scenario::Result streams = RunProgram({"msiinfo", "streams", package.path});
  // A stream the template already had: adding the new ones must not lose it.
  EXPECT_NE(streams.out.find("Binary.dlgbmp"), std::string::npos) << streams.out;
  for (const Case& c : cases) {
    scenario::Result extracted = RunProgram({"msiinfo", "extract", package.path, c.name});
    EXPECT_EQ(extracted.out, ReadFile(package.dir / c.name)) << c.name;
  }
}

TEST(MsiSummaryInfo, TextPropertiesPersistOnCommit) {
  Package package;
  {
    MsiHandle summary;
    ASSERT_EQ(MsiGetSummaryInformationA(package.database.get(), package.path.c_str(), 10, summary.out()),
              ERROR_SUCCESS);
    EXPECT_EQ(MsiSummaryInfoSetPropertyA(summary.get(), 2, VT_LPSTR, 0, nullptr, "A title"), ERROR_SUCCESS);
    // An empty text clears the property, so the template's keywords must be gone from the file.
    EXPECT_EQ(MsiSummaryInfoSetPropertyA(summary.get(), 5, VT_LPSTR, 0, nullptr, ""), ERROR_SUCCESS);
    // Persisting hands the properties to the open database only; the file gets them with the
    // commit.
    EXPECT_EQ(MsiSummaryInfoPersist(summary.get()), ERROR_SUCCESS);
  }
  package.Commit();
  scenario::Result summary = RunProgram({"msiinfo", "suminfo", package.path});
  EXPECT_NE(summary.out.find("Title: A title"), std::string::npos) << summary.out;
  EXPECT_EQ(summary.out.find("Keywords: Installer"), std::string::npos) << summary.out;
}

// What the package check reads: a table's columns and key, a stream's
// bytes, a summary text; and a DELETE statement run through a view.
TEST(MsiDatabase, ReadsColumnsKeysStreamsAndSummaryTextsBack) {
  Package package;
  MSIHANDLE database = package.database.get();
  {
    MsiHandle view = OpenTableView(database, "Dialog");
    MsiHandle names, types;
    ASSERT_EQ(MsiViewGetColumnInfo(view.get(), MSICOLINFO_NAMES, names.out()), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewGetColumnInfo(view.get(), MSICOLINFO_TYPES, types.out()), ERROR_SUCCESS);
    ASSERT_EQ(MsiRecordGetFieldCount(types.get()), 10u);
    EXPECT_EQ(GetRecordString(names.get(), 1), "Dialog");
    // Lower case says the column may not be null, 72 is its width. Title's "L128" below is upper
    // case, so that column may be null.
    EXPECT_EQ(GetRecordString(types.get(), 1), "s72");
    EXPECT_EQ(GetRecordString(names.get(), 7), "Title");
    EXPECT_EQ(GetRecordString(types.get(), 7), "L128");
    MsiHandle keys;
    ASSERT_EQ(MsiDatabaseGetPrimaryKeysA(database, "Control", keys.out()), ERROR_SUCCESS);
    ASSERT_EQ(MsiRecordGetFieldCount(keys.get()), 2u);
    EXPECT_EQ(GetRecordString(keys.get(), 1), "Dialog_");
    EXPECT_EQ(GetRecordString(keys.get(), 2), "Control");
    // libmsi answers an unset pointer for a table it cannot read (a fuzzed
    // package crashed the check so): the failure is answered, no record.
    MsiHandle none;
    EXPECT_EQ(MsiDatabaseGetPrimaryKeysA(database, "NoSuchTable", none.out()), ERROR_INVALID_TABLE);
    EXPECT_EQ(none.get(), 0u);
  }
  {
    // Read in two pieces: the second ends at the stream's end.
    const std::string bitmap = ReadFile(SourceDir() + "/template/Binary/dlgbmp.bmp");
    MsiHandle view, row;
    ASSERT_EQ(MsiDatabaseOpenViewA(database, "SELECT `Name`, `Data` FROM `Binary` WHERE `Name` = 'dlgbmp'", view.out()),
              ERROR_SUCCESS);
    ASSERT_EQ(MsiViewExecute(view.get(), 0), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewFetch(view.get(), row.out()), ERROR_SUCCESS);
    DWORD left = 0;
    // Asking for the size without a buffer does not move the reading position: the reads below
    // still start at the stream's first byte.
    ASSERT_EQ(MsiRecordReadStream(row.get(), 2, nullptr, &left), ERROR_SUCCESS);
    EXPECT_EQ(left, bitmap.size());
    std::string bytes(bitmap.size() + 10, '\0');
    DWORD first = 100, second = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(MsiRecordReadStream(row.get(), 2, bytes.data(), &first), ERROR_SUCCESS);
    ASSERT_EQ(MsiRecordReadStream(row.get(), 2, bytes.data() + first, &second), ERROR_SUCCESS);
    EXPECT_EQ(first, 100u);
    // Each length now holds what was really read, 100 and the rest, so their sum cuts off the
    // spare bytes.
    bytes.resize(first + second);
    EXPECT_TRUE(bytes == bitmap);
    // Field 1 is the name, a text, and only a stream field can be read this way.
    EXPECT_EQ(MsiRecordReadStream(row.get(), 1, bytes.data(), &second), ERROR_INVALID_DATATYPE);
  }
  {
    MsiHandle view;
    ASSERT_EQ(MsiDatabaseOpenViewA(database, "DELETE FROM `Property` WHERE `Property` = 'SetupType'", view.out()),
              ERROR_SUCCESS);
    // A DELETE does its work when executed; there is no row to fetch.
    EXPECT_EQ(MsiViewExecute(view.get(), 0), ERROR_SUCCESS);
  }
  {
    MsiHandle summary;
    ASSERT_EQ(MsiGetSummaryInformationA(database, nullptr, 1, summary.out()), ERROR_SUCCESS);
    // This summary is never persisted, so the text read back below comes from the open summary
    // itself.
    ASSERT_EQ(MsiSummaryInfoSetPropertyA(summary.get(), 9, VT_LPSTR, 0, nullptr, "{CODE}"), ERROR_SUCCESS);
    UINT type = 0;
    char text[4];
    DWORD length = sizeof text;
    EXPECT_EQ(MsiSummaryInfoGetPropertyA(summary.get(), 9, &type, nullptr, nullptr, text, &length), ERROR_MORE_DATA);
    EXPECT_EQ(type, VT_LPSTR);
    // The length leaves out the closing zero: "{CODE}" has 6 characters and needs a buffer of 7,
    // so 4 bytes are too few and the 8 below are enough.
    EXPECT_EQ(length, 6u);
    char whole[8];
    // The length goes in as the buffer's size and comes out as the text's, so it has to be set
    // again before each call.
    length = sizeof whole;
    EXPECT_EQ(MsiSummaryInfoGetPropertyA(summary.get(), 9, &type, nullptr, nullptr, whole, &length), ERROR_SUCCESS);
    EXPECT_EQ(std::string(whole), "{CODE}");
  }
  package.Commit();
  EXPECT_EQ(FindRow(ExportTable(package.path, "Property"), "SetupType"), Row{});
}

}  // namespace
