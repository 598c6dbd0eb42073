// Listing a cabinet's files from its bytes: only the headers are read.
#include "check/embedded_cabinet.h"

#include <cstring>

#include "base/cabinet_names.h"
#include "base/glib_owner.h"

bool ListCabinetBytes(const std::string& bytes, std::vector<std::string>* names, std::string* reason) {
  names->clear();
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "MSCF", 4) != 0) {
    *reason = "it does not start with the cabinet signature \"MSCF\"";
    return false;
  }
  // The memory stream does not copy: the bytes outlive it here.
  GRef<GInputStream> in(g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  if (!ReadCabinetNames(in.get(), names, reason)) {
    *reason = "its headers cannot be read: " + *reason;
    return false;
  }
  return true;
}
