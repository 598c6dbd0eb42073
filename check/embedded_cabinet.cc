// Listing a cabinet's files from its bytes: only the headers are read.
#include "check/embedded_cabinet.h"

#include <libgcab.h>

#include <cstring>
#include <memory>

#include "installer/glib_owner.h"

bool ListCabinetBytes(const std::string& bytes, std::vector<std::string>* names, std::string* reason) {
  names->clear();
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "MSCF", 4) != 0) {
    *reason = "it does not start with the cabinet signature \"MSCF\"";
    return false;
  }
  // The memory stream does not copy: the bytes outlive it here.
  GRef<GInputStream> in(g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  GRef<GCabCabinet> cabinet(gcab_cabinet_new());
  GErrorHolder error;
  if (!gcab_cabinet_load(cabinet.get(), in.get(), nullptr, error.out())) {
    *reason = "its headers cannot be read: " + error.message();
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
