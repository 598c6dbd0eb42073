// LZX cabinets: made by the cabinet maker from directive files and by the
// pipeline from the examples, read back by cabextract and gcab and
// installed by Wine's installer, every file with its source's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/glib_owner.h"
#include "check/cabinet_data.h"
#include "tests/cabinet_scenario.h"
#include "tests/sample_package.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// The path goes in absolute, so the run does not depend on the working folder; the result holds
// the exit status and the error text that the tests compare.
Result RunMakecab(const std::string& directiveFile) {
  return RunProgram({BuildDir() + "/makecab", "/F", directiveFile});
}

// Cabinet fields are little-endian: the bytes 03 15 give 0x1503. The casts keep a byte of 0x80 or
// more from being sign-extended into the upper bits. The bounds are not checked, so at + 1 must
// lie inside the bytes.
unsigned Word(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Files that an LZX stream must code right: text whose matches reach back
// past one frame, noise that no match shortens, long runs, an empty file
// and one of exactly one frame; over 2 MB, so the largest window fills.
struct MixedFiles {
  explicit MixedFiles(const TempDir& dir) {
    std::string text;
    // 7919 and 4099 share no factor, so the numbers repeat after 4099 lines, about 130,000 bytes.
    // A window of 15 or 16 bits (32 or 64 KiB) cannot reach back to the previous round, one of 17
    // bits (131,072 bytes) just can.
    for (int i = 0; text.size() < (1u << 20); ++i)
      text += "record " + std::to_string(i * 7919 % 4099) + " kept in the ledger\r\n";
    Add(dir / "in/text.txt", text);
    Add(dir / "in/noise.bin", NoiseBytes(700000, 3));
    // Both runs are longer than a 32,768-byte frame, so their matches have to carry on over frame
    // borders.
    Add(dir / "in/runs.bin", std::string(150000, 'a') + std::string(70001, '\0') + "end");
    Add(dir / "in/empty", "");
    Add(dir / "in/frame.bin", NoiseBytes(32768, 4).substr(0, 16384) + text.substr(0, 16384));
    // The 952,772 bytes of noise, runs and frame file stand between text.txt and this copy, so its
    // first matches lie far back in the window. The blank in the name also tests the quoting in
    // the directive file.
    Add(dir / "in/text again.txt", text.substr(1000, 400000) + NoiseBytes(1000, 5) + text.substr(0, 300000));
  }
  // Names drop the folder, because the cabinet is unpacked flat: two files of the same name in
  // different folders would collide.
  void Add(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes);
    paths.push_back(path);
    names.push_back(fs::path(path).filename().string());
    contents.push_back(bytes);
  }
  // Parallel lists: index i is the same file in all three, in the order the directive file lists
  // them.
  std::vector<std::string> paths, names, contents;
};

// Every extracted file with its source's bytes.
void ExpectExtracted(const std::string& folder, const MixedFiles& files, const std::string& what) {
  // Compared with == inside EXPECT_TRUE, so that a mismatch prints the file's name and not
  // megabytes of bytes.
  for (std::size_t i = 0; i < files.names.size(); ++i)
    EXPECT_TRUE(ReadFile(folder + "/" + files.names[i]) == files.contents[i]) << what << ": " << files.names[i];
}

// The texts of what the package check finds, empty for a sound cabinet. The stream reads the
// caller's bytes without copying them, so the string must stay unchanged until the check is done.
std::vector<std::string> Damage(const std::string& cabinet) {
  GRef<GInputStream> stream(
      g_memory_input_stream_new_from_data(cabinet.data(), static_cast<gssize>(cabinet.size()), nullptr));
  std::vector<std::string> found;
  for (const CabinetDamage& damage : FindCabinetDamage(stream.get())) found.push_back(damage.text);
  return found;
}

// The cabinet of one folder with every block's checksum set to 0; answers
// where each block starts.
std::vector<std::size_t> DropChecksums(std::string& cabinet) {
  std::vector<std::size_t> blocks;
  // The first folder entry follows the 36-byte header: the offset of its first block at 36, its
  // number of blocks at 40. This holds for a header without optional fields, and further folders
  // are not walked.
  for (std::size_t at = Word(cabinet, 36) | Word(cabinet, 38) << 16, n = 0; n < Word(cabinet, 40); ++n) {
    blocks.push_back(at);
    for (int i = 0; i < 4; ++i) cabinet[at + i] = '\0';
    // A block is an 8-byte header (checksum, packed size at 4, unpacked size at 6) and then its
    // packed bytes: a block at 1000 with 500 packed bytes puts the next at 1508.
    at += 8 + Word(cabinet, at + 4);
  }
  return blocks;
}

// Runs the maker once for each window size LZX allows in a cabinet, and reads the result back with
// two independent decoders, cabextract and the package check's own.
TEST(LzxCabinet, EveryWindowRoundTripsThroughCabextract) {
  TempDir dir;
  MixedFiles files(dir);
  for (int window = 15; window <= 21; ++window) {
    const std::string name = std::string("w").append(std::to_string(window));
    std::string ddf = ".Set CompressionMemory=";
    ddf += std::to_string(window) + "\r\n" + DirectiveFileText(name + ".cab", dir.path(), files.paths, "LZX");
    WriteFile(dir / (name + ".ddf"), ddf);
    Result run = RunMakecab(dir / (name + ".ddf"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string cabinet = ReadFile(dir / (name + ".cab"));
    // 36 bytes of header and 8 of the first folder entry, which the next line reads.
    ASSERT_GE(cabinet.size(), 44u);
    // The low byte 3 means LZX, the high byte is the window in bits: 15 gives 0x0F03 and 21 gives
    // 0x1503.
    EXPECT_EQ(Word(cabinet, 36 + 6), 3u | static_cast<unsigned>(window) << 8) << "the folder's compression word";
    Result test = RunProgram({"cabextract", "-t", dir / (name + ".cab")});
    EXPECT_EQ(test.status, 0) << name << ": " << test.out << test.err;
    ASSERT_TRUE(ExtractCabinet(dir / (name + ".cab"), dir / ("out/" + name)));
    ExpectExtracted(dir / ("out/" + name), files, name);
    // The package check's decoder reads it through too.
    std::string unchecked = cabinet;
    // With the checksums zeroed the check has to decode the blocks to judge them. This is done on
    // a copy in memory; the file on disk keeps its checksums.
    DropChecksums(unchecked);
    EXPECT_EQ(Damage(unchecked), std::vector<std::string>{}) << name;
  }
  // A wider window finds the repeats a narrower one cannot reach.
  EXPECT_LT(fs::file_size(dir / "w21.cab"), fs::file_size(dir / "w15.cab"));
}

// The number of threads may change the speed but not the output: the run on one thread sets the
// bytes that the runs on all cores (0) and on five threads must match.
TEST(LzxCabinet, SameBytesOnOneAndEveryThreadReadByGcab) {
  TempDir dir;
  MixedFiles files(dir);
  // Several folders: a new one starts after every few MB of input.
  std::string more;
  for (int i = 0; more.size() < (9u << 20); ++i) more += "entry " + std::to_string(i * 104729 % 65521) + "\n";
  // This file and the next share the stretch from 3 to 5 MB, so there are long repeats between
  // files as well.
  files.Add(dir / "in/more.txt", more.substr(0, 5u << 20));
  files.Add(dir / "in/still more.txt", more.substr(3u << 20));
  files.Add(dir / "in/last.bin", NoiseBytes(100000, 6) + more.substr(0, 100000));
  const std::string ddf = DirectiveFileText("app.cab", dir.path(), files.paths, "LZX");
  std::string first;
  for (const char* threads : {"1", "0", "5"}) {
    WriteFile(dir / "app.ddf", ".Set CompressionThreads=" + std::string(threads) + "\r\n" + ddf);
    Result run = RunMakecab(dir / "app.ddf");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = ReadFile(dir / "app.cab");
    if (first.empty()) {
      first = bytes;
      ASSERT_GE(first.size(), 28u);
      // Offset 26 of the header holds the number of folders. With a single folder the comparison
      // would not cover how separately compressed folders are joined.
      EXPECT_EQ(Word(first, 26), 3u) << "folders";
    }
    EXPECT_TRUE(bytes == first) << threads << " threads";
  }
  fs::create_directories(dir / "out");
  Result gcab = RunProgram({"gcab", "-x", "-C", dir / "out", dir / "app.cab"});
  ASSERT_EQ(gcab.status, 0) << gcab.err;
  ExpectExtracted(dir / "out", files, "gcab");
  EXPECT_EQ(RunProgram({"cabextract", "-t", dir / "app.cab"}).status, 0);
}

TEST(LzxCabinet, DirectiveFileRefusesAWindowOutOfRange) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha");
  for (const char* memory : {"14", "22", "1a", ""}) {
    WriteFile(dir / "app.ddf", ".Set CompressionMemory=" + std::string(memory) + "\r\n" +
                                   DirectiveFileText("app.cab", dir.path(), {dir / "a.txt"}, "LZX"));
    Result run = RunMakecab(dir / "app.ddf");
    EXPECT_EQ(run.status, 1) << memory;
    EXPECT_EQ(run.err, "makecab: " + (dir / "app.ddf") + ":1: CompressionMemory=" + memory +
                           " must be an LZX window of 15 to 21 bits\n");
    EXPECT_FALSE(Exists(dir / "app.cab")) << memory;
  }
}

// A cabinet whose LZX blocks carry no checksum, as other tools write them:
// the check decodes the folder and finds the block that was damaged, and
// none in a sound one.
TEST(LzxCabinet, CheckDecodesBlocksWithoutChecksums) {
  TempDir dir;
  MixedFiles files(dir);
  WriteFile(dir / "app.ddf", DirectiveFileText("app.cab", dir.path(), files.paths, "LZX"));
  ASSERT_EQ(RunMakecab(dir / "app.ddf").status, 0);
  std::string cabinet = ReadFile(dir / "app.cab");
  // DropChecksums walks one folder, and the messages below name folder 1.
  ASSERT_EQ(Word(cabinet, 26), 1u) << "one folder";
  const std::vector<std::size_t> blocks = DropChecksums(cabinet);
  // The input of about 2.7 MB makes some 83 blocks of 32 KiB; the bound keeps the indexes 0, 7 and
  // the last one valid and distinct.
  ASSERT_GT(blocks.size(), 20u);
  EXPECT_EQ(Damage(cabinet), std::vector<std::string>{});
  for (std::size_t block : {std::size_t{0}, std::size_t{7}, blocks.size() - 1}) {
    std::string damaged = cabinet;
    // Skips the block's 8-byte header and changes a byte 40 bytes into its packed data. XOR with a
    // nonzero value is certain to change it.
    damaged[blocks[block] + 8 + 40] ^= 0x5A;
    const std::vector<std::string> found = Damage(damaged);
    // Later blocks build on the decoder's state after this one, yet the damage must be reported
    // once, at the block where it lies.
    ASSERT_EQ(found.size(), 1u) << block;
    // Messages count blocks from 1: index 7 is reported as data block 8.
    EXPECT_NE(found[0].find("data block " + std::to_string(block + 1) + " of folder 1"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("carries no checksum and does not decode"), std::string::npos) << found[0];
  }
}

// The examples' cabinets made with LZX hold the same files, byte for
// byte, as those made with MSZIP, and both readers read them.
TEST(LzxCabinet, ExamplesReadByCabextractAndGcab) {
  for (const char* example : {"sample", "workshop"}) {
    TempDir mszipDir, lzxDir;
    PackExample(mszipDir, example);
    PackExample(lzxDir, example, "", {"KALVENSTOKE_COMPRESSION=lzx"});
    // HasFailure covers the whole test so far, so a failed expectation for the first example also
    // stops the second one here.
    ASSERT_FALSE(HasFailure()) << example;
    const std::string folder = std::string("examples/") + example;
    const std::string mszipCabinet = mszipDir / (folder + "/app.cab"), lzxCabinet = lzxDir / (folder + "/app.cab");
    EXPECT_EQ(Word(ReadFile(mszipCabinet), 36 + 6), 1u) << example;
    // LZX (3) with a window of 0x15, that is 21 bits; the MSZIP cabinet above has the plain type
    // 1.
    EXPECT_EQ(Word(ReadFile(lzxCabinet), 36 + 6), 0x1503u) << example;
    Result test = RunProgram({"cabextract", "-t", lzxCabinet});
    EXPECT_EQ(test.status, 0) << example << ": " << test.out << test.err;
    ASSERT_TRUE(ExtractCabinet(mszipCabinet, mszipDir / "out")) << example;
    fs::create_directories(lzxDir / "out");
    Result gcab = RunProgram({"gcab", "-x", "-C", lzxDir / "out", lzxCabinet});
    ASSERT_EQ(gcab.status, 0) << example << ": " << gcab.err;
    const CabinetListing listing = ListCabinet(lzxCabinet);
    EXPECT_EQ(listing.names, ListCabinet(mszipCabinet).names) << example;
    for (const std::string& name : listing.names)
      EXPECT_TRUE(ReadFile(lzxDir / ("out/" + name)) == ReadFile(mszipDir / ("out/" + name))) << example << " " << name;
  }
}

// The document chooses the compression, and the pipeline's option wins
// over it; a word that names none is refused.
TEST(LzxCabinet, DocumentAndPipelineChooseTheCompression) {
  struct Case {
    const char* what;
    std::string element;  // in HEADER, or empty
    std::vector<std::string> options;
    const char* directiveLine;  // or null for a refusal
  } cases[] = {
      {"no element: MSZIP", "", {}, ".Set CompressionType=MSZIP\r\n"},
      {"the document's lzx", "<COMPRESSION>lzx</COMPRESSION>", {}, ".Set CompressionType=LZX\r\n"},
      {"the document's none", "<COMPRESSION>none</COMPRESSION>", {}, ".Set CompressionType=NONE\r\n"},
      {"the option over the document",
       "<COMPRESSION>none</COMPRESSION>",
       {"--compression", "lzx"},
       ".Set CompressionType=LZX\r\n"},
      {"the option alone", "", {"--compression", "MSZIP"}, ".Set CompressionType=MSZIP\r\n"},
      {"an unknown option value", "", {"--compression", "zip"}, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "examples");
    fs::copy(SourceDir() + "/examples/sample", dir / "examples/sample", fs::copy_options::recursive);
    std::string document = ReadFile(dir / "examples/sample/app.xml");
    const std::size_t header = document.find("<HEADER>");
    ASSERT_NE(header, std::string::npos);
    // 8 is the length of "<HEADER>", so the element becomes the header's first child; an empty one
    // leaves the document as it was.
    document.insert(header + 8, c.element);
    WriteFile(dir / "examples/sample/app.xml", document);
    fs::create_directories(dir / "staging");
    std::vector<std::string> argv = {BuildDir() + "/kalvenstoke-pack"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("examples/sample/app.xml");
    // The / binds tighter than the +, so this is "TMPDIR=" before the full path of the staging
    // folder.
    Result pack = RunProgramIn(dir.path(), argv, {"TMPDIR=" + dir / "staging"});
    if (!c.directiveLine) {
      EXPECT_EQ(pack.status, 1) << c.what;
      // The message is spelled out for "zip"; another refused case would need its own text.
      EXPECT_EQ(pack.err, "kalvenstoke-pack: --compression zip: use mszip, lzx or none\n") << c.what;
      EXPECT_FALSE(Exists(dir / "examples/sample/app.msi")) << c.what;
      continue;
    }
    EXPECT_EQ(pack.status, 0) << c.what << ": " << pack.err;
    EXPECT_NE(ReadFile(dir / "examples/sample/app.ddf").find(c.directiveLine), std::string::npos) << c.what;
  }
}

// Installs both examples from LZX cabinets with Wine's own installer and compares the installed
// files with their sources.
TEST(WineInstall, LzxCabinetsOfTheExamplesInstall) {
  REQUIRE_WINE();
  struct Example {
    const char* name;
    const char* source;     // under the example's folder
    const char* installed;  // under Program Files
    std::vector<std::string> files;
  } examples[] = {
      {"sample", "files/Sample Notes", "Sample Notes 1.0", {}},
      {"workshop",
       "files/Harbour Draw",
       "Harbour Draw",
       {"draw.cmd", "readme.txt", "bin/convert.cmd", "bin/plugins.ini", "docs/guide.txt",
        "docs/tutorials/first_steps.txt"}},
  };
  for (Example& example : examples) {
    TempDir dir;
    const std::string package = PackExample(dir, example.name, "", {"KALVENSTOKE_COMPRESSION=lzx"});
    ASSERT_FALSE(HasFailure()) << example.name;
    const std::string folder = std::string("examples/") + example.name;
    // Makes sure the cabinet really is LZX before the install, which would succeed with MSZIP too
    // and prove nothing.
    ASSERT_EQ(Word(ReadFile(dir / (folder + "/app.cab")), 36 + 6), 0x1503u) << example.name;
    const std::string source = dir / (folder + "/" + example.source);
    // An empty list stands for the whole source tree, collected here as paths relative to it; that
    // is why the loop takes the example by non-const reference.
    if (example.files.empty())
      for (const auto& entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file()) example.files.push_back(fs::relative(entry.path(), source).string());
    // Without a file the comparison loop below would pass without checking anything.
    ASSERT_FALSE(example.files.empty());

    WinePrefix wine(dir.path());
    std::string failure;
    ASSERT_TRUE(wine.Create(&failure)) << failure;
    // /qn installs without a user interface, so nothing waits for a click; /l*v writes the verbose
    // log that is shown if the install fails.
    Result install = wine.Msiexec(
        {"/i", WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
    ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
    std::cout << "[   wine   ] " << example.name << " installed in " << wine.lastSeconds() << " s\n";
    const std::string installed = wine.ProgramFilesFolder() + "/" + example.installed;
    for (const std::string& file : example.files) {
      ASSERT_TRUE(Exists(installed + "/" + file)) << example.name << " " << file;
      EXPECT_TRUE(ReadFile(installed + "/" + file) == ReadFile(source + "/" + file)) << example.name << " " << file;
    }
  }
}

}  // namespace
