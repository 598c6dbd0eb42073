// The compound file's streams, listed through libgsf (the storage library
// under libmsi) before libmsi opens the file.
#include "installer/storage_check.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>

#include "base/glib_owner.h"

Status CheckStorageStreams(const std::string& path) {
  GErrorHolder error;
  GRef<GsfInput> input(gsf_input_stdio_new(path.c_str(), error.out()));
  if (!input) return Failure{error.message("it cannot be opened")};
  GRef<GsfInfile> storage(gsf_infile_msole_new(input.get(), error.out()));
  // Not a compound file at all: libmsi refuses that by itself.
  if (!storage) return {};
  int count = gsf_infile_num_children(storage.get());
  for (int i = 0; i < count; ++i) {
    GRef<GsfInput> child(gsf_infile_child_by_index(storage.get(), i));
    if (!child || !gsf_input_name(child.get()))
      return Failure{"stream " + std::to_string(i + 1) + " of its storage cannot be read"};
  }
  return {};
}
