#include "installer/streamed_streams.h"

#include <gsf/gsf.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/glib_owner.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

// A compound file whose root holds the named streams, every byte written
// through the storage library.
void WriteCompoundFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams) {
  GErrorHolder error;
  GRef<GsfOutput> sink(gsf_output_stdio_new(path.c_str(), error.out()));
  ASSERT_TRUE(sink);
  GRef<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
  for (const auto& [name, bytes] : streams) {
    GRef<GsfOutput> child(gsf_outfile_new_child(root.get(), name.c_str(), false));
    ASSERT_TRUE(gsf_output_write(child.get(), bytes.size(), reinterpret_cast<const guint8*>(bytes.data())));
    ASSERT_TRUE(gsf_output_close(child.get()));
  }
  ASSERT_TRUE(gsf_output_close(reinterpret_cast<GsfOutput*>(root.get())));
}

// The names of the root's streams in the order the library lists them,
// which is the order a copy writes them in.
std::vector<std::string> ListedNames(const std::string& path) {
  std::vector<std::string> names;
  GErrorHolder error;
  GRef<GsfInput> source(gsf_input_stdio_new(path.c_str(), error.out()));
  GRef<GsfInfile> root(source ? gsf_infile_msole_new(source.get(), error.out()) : nullptr);
  for (int i = 0; root && i < gsf_infile_num_children(root.get()); ++i)
    names.push_back(gsf_infile_name_by_index(root.get(), i));
  return names;
}

// Streams added from their files make the same file, byte for byte, as
// the library writing every byte itself, whichever way each stream's bytes
// go: a small one through the library, a large one mostly by the kernel
// into its sectors. Sizes about the library's small-block limit (4,096)
// and the large copy's (two heads of 64 KiB) show an offset or length
// that is one off; two large streams one after the other show the second
// one's start.
TEST(StreamedStreams, StreamsFromFilesMakeTheFileTheLibraryWrites) {
  const std::vector<std::vector<std::size_t>> cases = {
      {1}, {4095}, {4096}, {131072}, {131073}, {131585}, {1000003}, {3 << 20, 200000}, {5000, 700000, 1}};
  TempDir dir;
  const std::map<std::string, std::string> written = {{"table", Bytes(700, 1)}, {"pool", Bytes(9000, 2)}};
  WriteCompoundFile(dir / "committed.msi", {written.begin(), written.end()});
  std::vector<std::pair<std::string, std::string>> tables;
  for (const std::string& name : ListedNames(dir / "committed.msi")) tables.emplace_back(name, written.at(name));
  ASSERT_EQ(tables.size(), written.size());
  for (const std::vector<std::size_t>& sizes : cases) {
    std::vector<installer::StreamFromFile> streams;
    std::vector<std::pair<std::string, std::string>> expected = tables;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "cab" + std::to_string(i + 1) + ".cab";
      const std::string bytes = Bytes(sizes[i], static_cast<unsigned>(10 + i));
      WriteFile(dir / name, bytes);
      streams.push_back({name, dir / name});
      expected.emplace_back(installer::CompoundStreamName(name), bytes);
    }
    WriteCompoundFile(dir / "expected.msi", expected);
    const std::string what = "stream sizes from " + std::to_string(sizes.front());
    ASSERT_TRUE(installer::AddStreamsToCompoundFile(dir / "committed.msi", streams, false, dir / "written.msi"))
        << what;
    EXPECT_TRUE(ReadFile(dir / "written.msi") == ReadFile(dir / "expected.msi")) << what;
  }
}

// A stream whose file is gone fails the write, naming the file, and leaves
// no output behind.
TEST(StreamedStreams, AStreamFileThatCannotBeReadFailsTheWrite) {
  TempDir dir;
  WriteCompoundFile(dir / "committed.msi", {{"table", Bytes(700, 1)}});
  Status added = installer::AddStreamsToCompoundFile(dir / "committed.msi", {{"app.cab", dir / "missing.cab"}}, false,
                                                     dir / "written.msi");
  EXPECT_FALSE(added);
  EXPECT_NE(added.error().find("missing.cab"), std::string::npos) << added.error();
  EXPECT_FALSE(Exists(dir / "written.msi"));
}

}  // namespace
