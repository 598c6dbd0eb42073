#include "base/cabinet_names.h"

#include <libgcab.h>

#include "base/glib_owner.h"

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
