// The fuzz targets' private folder and file writes.
#include "fuzz/fuzz_helpers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

struct Folder {
  std::string path;
  Folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/kalvenstoke-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~Folder() {
    std::error_code ignored;
    // With an error_code a failed removal is not thrown out of the destructor, which would end the
    // process.
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& PrivateFolder() {
  static Folder folder;
  return folder.path;
}

bool WriteBytes(const std::string& path, const unsigned char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushing first brings errors of the buffered write into the result.
  return static_cast<bool>(out.flush());
}
