/*
 * These tests pin down how the directive reader turns text into a cabinet description, and what it
 * reports when it refuses the text. Scripts are built in memory and passed to ReadDirectives,
 * which fills a CabinetDirectives on success and a DirectiveError with line and reason on failure.
 * Two tables carry the accepted and the refused scripts, so a new rule usually means one more row.
 * The remaining tests cover what the tables do not compare: the path known after a fault, sets of
 * several cabinets, the file limit and paths that cannot be read.
 */
#include "cabinet/directive_reader.h"

#include <gtest/gtest.h>

namespace {

// The header the build pass writes, CR LF after every line.
const std::string kHeader =
    ".OPTION EXPLICIT\r\n"
    "\r\n"
    ".Set CabinetName1=my setup.cab\r\n"
    ".Set DiskDirectoryTemplate=/home/me/my proj \r\n"
    ".Set CompressionType=MSZIP\r\n"
    ".Set Cabinet=on\r\n"
    ".Set Compress=on\r\n"
    ".Set MaxDiskSize=0\r\n"
    "\r\n";

// The compared part of a CabinetEntry. The defaulted operator lets whole vectors be compared in
// one check, and googletest finds PrintTo through the argument's type, so a mismatch prints
// readable entries instead of raw bytes. The cabinet index is left out; the test for .New Cabinet
// compares it separately.
struct Entry {
  std::string source, name;
  int line;
  bool operator==(const Entry&) const = default;
  friend void PrintTo(const Entry& e, std::ostream* os) { *os << e.source << " as " << e.name << " @" << e.line; }
};

// Keeps the order of the directives, so comparing the result also checks that files stay in the
// order of their lines.
std::vector<Entry> Entries(const CabinetDirectives& directives) {
  std::vector<Entry> entries;
  for (const CabinetEntry& e : directives.entries) entries.push_back({e.sourcePath, e.nameInCabinet, e.line});
  return entries;
}

TEST(DirectiveReader, ReadsTheBuildPassHeaderAndFileLines) {
  CabinetDirectives directives;
  DirectiveError error;
  ASSERT_TRUE(ReadDirectives(kHeader + "\"/tmp/_0000001.___\"\r\n\"/tmp/a dir/_0000002.___\"\r\n", &directives, &error))
      << error.line << ": " << error.reason;
  EXPECT_EQ(directives.cabinetNames, std::vector<std::string>{"my setup.cab"});
  // No .New Cabinet occurs here: the first cabinet exists without being asked for, and counts as
  // one.
  EXPECT_EQ(directives.cabinetCount, 1u);
  // The folder keeps its blanks, the one at its end too.
  EXPECT_EQ(directives.diskDirectory, "/home/me/my proj ");
  // Folder and name are joined with one slash and nothing is trimmed from the folder, hence the
  // blank before "/my setup.cab".
  EXPECT_EQ(directives.CabinetPath(), "/home/me/my proj /my setup.cab");
  EXPECT_EQ(directives.compression, CabinetCompression::kMszip);
  // Without a second name on the line, the name in the cabinet is the part of the path after its
  // last separator.
  EXPECT_EQ(Entries(directives), (std::vector<Entry>{{"/tmp/_0000001.___", "_0000001.___", 10},
                                                     {"/tmp/a dir/_0000002.___", "_0000002.___", 11}}));
}

TEST(DirectiveReader, GoodFiles) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Entry> entries;
    // Rows that set no CompressionType rely on this value, so they also check that MSZIP is the
    // reader's default.
    CabinetCompression compression = CabinetCompression::kMszip;
    // With no DiskDirectoryTemplate the path is the bare cabinet name, without a slash before it.
    std::string cabinetPath = "app.cab";
  } cases[] = {
      {"LF line ends, no end on the last line", ".Set CabinetName1=app.cab\n\"/s/a.txt\"", {{"/s/a.txt", "a.txt", 2}}},
      {"a name for the cabinet, quoted or bare",
       ".Set CabinetName1=app.cab\n\"/s/a.txt\" \"A File.txt\"\n/s/b.txt\tb.bin\n",
       {{"/s/a.txt", "A File.txt", 2}, {"/s/b.txt", "b.bin", 3}}},
      {"backslash and drive paths keep their last part as name",
       ".Set CabinetName1=app.cab\n\"C:\\Temp\\x.dll\"\n",
       {{"C:\\Temp\\x.dll", "x.dll", 2}}},
      {"a quote inside a path needs no escape",
       ".Set CabinetName1=app.cab\n\"/s/say \"hi\".txt\"\n",
       {{"/s/say \"hi\".txt", "say \"hi\".txt", 2}}},
      {"comments, indentation, case-blind directives and names",
       "; made by hand\n  .option explicit\n.SET cabinetname1=app.cab\n\t\"/s/a\"  \n",
       {{"/s/a", "a", 4}}},
      {"declared variables under .OPTION EXPLICIT",
       ".OPTION EXPLICIT\n.Define Mine=1\n.Set MINE=2\n.Set CabinetName1=app.cab\n",
       {}},
      {"any variable without .OPTION EXPLICIT", ".Set Mine=2\n.Set CabinetName1=app.cab\n", {}},
      {"quoted values lose their quotes",
       ".Set CabinetName1=\"app.cab\"\n.Set DiskDirectoryTemplate=\"/p q\"\n",
       {},
       CabinetCompression::kMszip,
       "/p q/app.cab"},
      {"NONE compression", ".Set CabinetName1=app.cab\n.Set CompressionType=NONE\n", {}, CabinetCompression::kNone},
      {"LZX compression with its window",
       ".Set CabinetName1=app.cab\n.Set CompressionType=lzx\n.Set CompressionMemory=18\n",
       {},
       CabinetCompression::kLzx},
      {"Compress=off stores the files",
       ".Set CabinetName1=app.cab\n.Set Compress=off\n",
       {},
       CabinetCompression::kNone},
      {"a byte order mark before the first line", "\xEF\xBB\xBF.Set CabinetName1=app.cab\n", {}},
      {"a percent sign is no variable",
       ".OPTION EXPLICIT\n.Set CabinetName1=app.cab\n\"/tmp/50%off%/a\"\n",
       {{"/tmp/50%off%/a", "a", 3}}},
  };
  // Each row gets new result objects, so nothing read for one row can satisfy the checks of the
  // next.
  for (const Case& c : cases) {
    CabinetDirectives directives;
    DirectiveError error;
    EXPECT_TRUE(ReadDirectives(c.text, &directives, &error)) << c.what << ": " << error.line << ": " << error.reason;
    // Rows with an empty list show that a lone cabinet without files is accepted. It is a cabinet
    // begun by .New Cabinet that must not stay empty, as the bad-file table shows.
    EXPECT_EQ(Entries(directives), c.entries) << c.what;
    EXPECT_EQ(directives.compression, c.compression) << c.what;
    EXPECT_EQ(directives.CabinetPath(), c.cabinetPath) << c.what;
  }
}

TEST(DirectiveReader, BadFilesNameTheirLineAndReason) {
  struct Case {
    // A std::string rather than a C string, because one row holds a zero byte, which would end a C
    // string early.
    std::string text;
    // Counted from 1. Zero marks a fault that belongs to no single line, such as a cabinet name
    // that is never set.
    int line;
    // Only a part of the expected message, so a row can leave out wording it does not care about.
    const char* reason;
  } cases[] = {
      {kHeader + ".Dump\r\n", 10, "unknown directive \".Dump\""},
      {kHeader + ".New Cabinet\r\n", 10, ".New Cabinet follows a cabinet that holds no file"},
      {kHeader + "/s/a\r\n.New Disk\r\n", 11, "unknown .New \"disk\""},
      {kHeader + "/s/a\r\n.New Cabinet\r\n", 11, "the last cabinet holds no file"},
      {kHeader + "/s/a\r\n.New Cabinet\r\n/s/b\r\n", 0, "CabinetName2 is not set"},
      {kHeader + "/s/a\r\n.Set CabinetName1=b.cab\r\n", 11, "CabinetName1 is set after the first file of its cabinet"},
      {kHeader + ".Set CabinetName2=MY SETUP.CAB\r\n/s/a\r\n.New Cabinet\r\n/s/b\r\n", 0,
       "CabinetName2 \"MY SETUP.CAB\" names the same file as CabinetName1"},
      {kHeader + "/s/a/x\r\n.Set CabinetName2=b.cab\r\n.New Cabinet\r\n/s/b/x\r\n", 13,
       "\"x\" is already in the cabinet, from line 10"},
      {kHeader + ".OPTION STRICT\r\n", 10, "unknown option \"STRICT\""},
      {kHeader + ".Set Mine=1\r\n", 10, "variable Mine is used without .Define under .OPTION EXPLICIT"},
      {".Set CabinetName1=app.cab\n.Set CompressionType=LZX:21\n", 2,
       "compression type \"LZX:21\" cannot be made; use MSZIP, LZX or NONE"},
      {".Set CabinetName1=app.cab\n.Set CompressionMemory=22\n", 2,
       "CompressionMemory=22 must be an LZX window of 15 to 21 bits"},
      {".Set CabinetName1=app.cab\n.Set CompressionType=QUANTUM\n", 2, "cannot be made"},
      {".Set CabinetName1=app.cab\n.Set CompressionType=ZSTD\n", 2, "unknown compression type \"ZSTD\""},
      {".Set CabinetName1=app.cab\n.Set Cabinet=off\n", 2, "Cabinet=off"},
      {".Set CabinetName1=app.cab\n.Set Compress=maybe\n", 2, "Compress must be on or off"},
      {".Set CabinetName1=app.cab\n.Set MaxDiskSize=1.44M\n", 2, "MaxDiskSize=1.44M cannot be made"},
      {".Set CabinetName1=app.cab\n\"/s/a\"\n.Set Compress=off\n", 3, "Compress is set after the first file"},
      {".Set CabinetName1\n", 1, ".Set needs name=value"},
      {".Define CabinetName1=x\n", 1, "the cabinet's own variable"},
      {".Set CabinetName1=\n", 1, "CabinetName1 is empty"},
      {".Set CabinetName1=app.cab \n\"/s/a\"\n", 1, "CabinetName1 \"app.cab \" ends in a blank"},
      {"; one\n.Set CabinetName1=\"app.cab\t\"\n\"/s/a\"\n", 2, "CabinetName1 \"app.cab\t\" ends in a blank"},
      {".Set CabinetName1=   \n\"/s/a\"\n", 1, "ends in a blank"},
      {"\"/s/a\"\n", 0, "CabinetName1 is not set"},
      {".Set CabinetName1=app.cab\n\"/s/a\n", 2, "lacks its closing quote"},
      {".Set CabinetName1=app.cab\n\"/s/a\" b /inf=no\n", 2, "unexpected text after the file's name: \"/inf=no\""},
      {".Set CabinetName1=app.cab\n\"/s/dir/\"\n", 2, "\"/s/dir/\" names no file"},
      {".Set CabinetName1=app.cab\n\"/s/a\" \"\"\n", 2, "is given an empty name"},
      {".Set CabinetName1=app.cab\n\"\"\n", 2, "names no file"},
      {".Set CabinetName1=app.cab\n\"/s/a/x\"\n\n\"/s/b/x\"\n", 4, "\"x\" is already in the cabinet, from line 2"},
      {std::string(".Set CabinetName1=app.cab\n\"/s/a\0b\"\n", 36), 2, "NUL byte"},
      // A quoted path ends on its own line; a carriage return alone ends a
      // line for other readers, so it may not hide inside one.
      {".Set CabinetName1=app.cab\r\n\"/s/a\r\n/s/b\"\r\n", 2, "lacks its closing quote"},
      {".Set CabinetName1=app.cab\r\n\"/s/a\r/etc/passwd\"\r\n", 2, "carriage return inside it"},
      {".Set CabinetName1=app\r.cab\n\"/s/a\"\n", 1, "carriage return inside it"},
  };
  for (const Case& c : cases) {
    CabinetDirectives directives;
    DirectiveError error;
    EXPECT_FALSE(ReadDirectives(c.text, &directives, &error)) << c.reason;
    EXPECT_EQ(error.line, c.line) << c.reason << " / " << error.reason;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
  }
}

TEST(DirectiveReader, AFaultStillNamesTheCabinetOfTheFile) {
  // The cabinet of an earlier run must go, so its path is known even when
  // the fault comes before the lines that name it.
  CabinetDirectives directives;
  DirectiveError error;
  EXPECT_FALSE(
      ReadDirectives(".Dump\n.Set CabinetName1=app.cab\n.Set DiskDirectoryTemplate=/p\n.Bogus\n", &directives, &error));
  EXPECT_EQ(error.line, 1);
  // Both parts of this path stand on lines after the fault, so the reader must go on collecting
  // them once it has failed.
  EXPECT_EQ(directives.CabinetPath(), "/p/app.cab");

  // A name with blanks at its end means, on Windows, the name without them.
  EXPECT_FALSE(ReadDirectives(".Set CabinetName1=app.cab  \n.Set DiskDirectoryTemplate=/p\n", &directives, &error));
  EXPECT_EQ(directives.CabinetPath(), "/p/app.cab");
}

TEST(DirectiveReader, NewCabinetStartsTheNextCabinetOfTheSet) {
  CabinetDirectives directives;
  DirectiveError error;
  // .New Folder stands between /s/c and /s/d and must not start another cabinet. Each later name
  // is set before the .New Cabinet that uses it.
  ASSERT_TRUE(ReadDirectives(kHeader + "/s/a\r\n/s/b\r\n.Set CabinetName2=two.cab\r\n.New Cabinet\r\n/s/c\r\n"
                                       ".New Folder\r\n/s/d\r\n.Set CabinetName3=three.cab\r\n.new cabinet\r\n/s/e\r\n",
                             &directives, &error))
      << error.line << ": " << error.reason;
  EXPECT_EQ(directives.cabinetCount, 3u);
  // The index counts from 0 while the variables count from 1, so index 1 is the cabinet of
  // CabinetName2.
  EXPECT_EQ(directives.CabinetPath(1), "/home/me/my proj /two.cab");
  EXPECT_EQ(directives.CabinetPath(2), "/home/me/my proj /three.cab");
  std::vector<std::size_t> cabinets;
  for (const CabinetEntry& entry : directives.entries) cabinets.push_back(entry.cabinet);
  // In file order: a and b, then c and d, then e alone.
  EXPECT_EQ(cabinets, (std::vector<std::size_t>{0, 0, 1, 1, 2}));
}

TEST(DirectiveReader, TooManyFilesForOneCabinet) {
  std::string text = ".Set CabinetName1=app.cab\n";
  // The loop includes the limit itself and so writes one file too many.
  for (std::size_t i = 0; i <= kMaxCabinetFiles; ++i) text += "/s/" + std::to_string(i) + "\n";
  CabinetDirectives directives;
  DirectiveError error;
  EXPECT_FALSE(ReadDirectives(text, &directives, &error));
  EXPECT_EQ(error.line, static_cast<int>(kMaxCabinetFiles) + 2);
  EXPECT_NE(error.reason.find("more than 65535 files"), std::string::npos) << error.reason;

  // The count is a cabinet's: the next one of the set starts from none.
  text = ".Set CabinetName1=app.cab\n.Set CabinetName2=app2.cab\n";
  // As many files as before, but the last one falls into the second cabinet. The first then holds
  // exactly the limit, which must still be accepted.
  for (std::size_t i = 0; i <= kMaxCabinetFiles; ++i)
    text += (i == kMaxCabinetFiles ? ".New Cabinet\n/s/" : "/s/") + std::to_string(i) + "\n";
  EXPECT_TRUE(ReadDirectives(text, &directives, &error)) << error.reason;
}

TEST(DirectiveReader, FileThatCannotBeRead) {
  CabinetDirectives directives;
  DirectiveError error;
  EXPECT_FALSE(ReadDirectiveFile("/nonexistent/app.ddf", &directives, &error));
  EXPECT_EQ(error.line, 0);
  // This is the system's own text for a missing file, compared in full, so it depends on the
  // platform's wording.
  EXPECT_EQ(error.reason, "No such file or directory");
  // On Linux a folder can be opened for reading and fails only when it is read, so this case takes
  // another way to failure than a missing file.
  EXPECT_FALSE(ReadDirectiveFile("/", &directives, &error));
  EXPECT_EQ(error.reason, "is a folder");
}

}  // namespace
