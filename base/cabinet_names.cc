/*
 * Lists the file names in a cabinet through libgcab. The reader by path first checks the leading
 * bytes through a descriptor, then opens the path again as a GIO stream and hands that to the
 * reader by stream. Errors of the latter come back with a prefix that says the cabinet could not
 * be read.
 */
#include "base/cabinet_names.h"

#include <libgcab.h>
#include <unistd.h>

#include <cstring>

#include "base/file_descriptor.h"
#include "base/glib_owner.h"
#include "base/readable_file.h"

Result<std::vector<std::string>> ReadCabinetNames(GInputStream* in) {
  GRef<GCabCabinet> cabinet(gcab_cabinet_new());
  GErrorHolder error;
  if (!gcab_cabinet_load(cabinet.get(), in, nullptr, error.out())) return Failure{error.message()};
  std::vector<std::string> names;
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet.get());
  for (guint i = 0; folders && i < folders->len; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    // Each name is copied into a std::string, so the result outlives the cabinet object.
    for (GSList* entry = files; entry; entry = entry->next) names.push_back(gcab_file_get_name(GCAB_FILE(entry->data)));
    // Frees the list's cells only, not the file objects they point to.
    g_slist_free(files);
  }
  return names;
}

namespace {

constexpr char kCabinetSignature[] = "MSCF";

}  // namespace

Result<std::vector<std::string>> ReadCabinetFileNames(const std::string& path) {
  // The signature is checked first, so that a file that is no cabinet at
  // all is named as such, not as a damaged one.
  {
    Result<ReadableFile> file = OpenReadableFile(path);
    if (!file) return Failure{"the cabinet cannot be read: " + file.error()};
    char signature[4] = {};
    // A file under four bytes reads short and is reported as no cabinet too. The size is the
    // array's four, which leaves out the literal's closing zero.
    if (read(file->file.get(), signature, sizeof signature) != sizeof signature ||
        std::memcmp(signature, kCabinetSignature, sizeof signature) != 0)
      return Failure{"the file is no cabinet: it does not start with the cabinet signature \"MSCF\""};
  }

  GErrorHolder error;
  GRef<GFile> source(g_file_new_for_path(path.c_str()));
  GRef<GFileInputStream> in(g_file_read(source.get(), nullptr, error.out()));
  if (!in) return Failure{"the cabinet cannot be read: " + (error ? error.message() : std::string())};
  Result<std::vector<std::string>> names = ReadCabinetNames(G_INPUT_STREAM(in.get()));
  if (!names) return Failure{"the cabinet cannot be read: " + names.error()};
  return names;
}
