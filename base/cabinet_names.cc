#include "base/cabinet_names.h"

#include <libgcab.h>
#include <unistd.h>

#include <cstring>

#include "base/file_descriptor.h"
#include "base/glib_owner.h"
#include "base/readable_file.h"

bool ReadCabinetNames(GInputStream* in, std::vector<std::string>* names, std::string* reason) {
  names->clear();
  GRef<GCabCabinet> cabinet(gcab_cabinet_new());
  GErrorHolder error;
  if (!gcab_cabinet_load(cabinet.get(), in, nullptr, error.out())) {
    *reason = error.message();
    return false;
  }
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet.get());
  for (guint i = 0; folders && i < folders->len; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* entry = files; entry; entry = entry->next)
      names->push_back(gcab_file_get_name(GCAB_FILE(entry->data)));
    g_slist_free(files);
  }
  return true;
}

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
