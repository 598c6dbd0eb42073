// Reading a cabinet's file list with libgcab. Only the headers are read:
// the list of folders and files, not the compressed data.
#include "cabinet/cabinet_contents.h"

#include <unistd.h>

#include <cstring>

#include "base/cabinet_names.h"
#include "base/file_descriptor.h"
#include "base/glib_owner.h"
#include "base/readable_file.h"

namespace {

constexpr char kCabinetSignature[] = "MSCF";

}  // namespace

bool ReadCabinetFileNames(const std::string& path, std::vector<std::string>* names, std::string* reason) {
  names->clear();
  // The signature is checked first, so that a file that is no cabinet at
  // all is named as such, not as a damaged one.
  unsigned long long size = 0;
  std::string openFailure;
  FileDescriptor file(OpenReadableFile(path, &size, &openFailure));
  if (file.get() < 0) {
    *reason = "the cabinet cannot be read: " + openFailure;
    return false;
  }
  char signature[4] = {};
  if (read(file.get(), signature, sizeof signature) != sizeof signature ||
      std::memcmp(signature, kCabinetSignature, sizeof signature) != 0) {
    *reason = "the file is no cabinet: it does not start with the cabinet signature \"MSCF\"";
    return false;
  }
  file.Close();

  GErrorHolder error;
  GRef<GFile> source(g_file_new_for_path(path.c_str()));
  GRef<GFileInputStream> in(g_file_read(source.get(), nullptr, error.out()));
  std::string failure = error ? error.message() : "";
  if (!in || !ReadCabinetNames(G_INPUT_STREAM(in.get()), names, &failure)) {
    *reason = "the cabinet cannot be read: " + failure;
    return false;
  }
  return true;
}
