// Listing a cabinet's files from a stream: only the headers are read.
#include "check/embedded_cabinet.h"

#include <cstring>

#include "base/cabinet_names.h"
#include "base/glib_owner.h"

bool ListCabinetStream(GInputStream* bytes, std::vector<std::string>* names, std::string* reason) {
  names->clear();
  char signature[4] = {};
  gsize got = 0;
  if (!g_input_stream_read_all(bytes, signature, sizeof signature, &got, nullptr, nullptr) || got != sizeof signature ||
      std::memcmp(signature, "MSCF", 4) != 0) {
    *reason = "it does not start with the cabinet signature \"MSCF\"";
    return false;
  }
  if (!G_IS_SEEKABLE(bytes) || !g_seekable_seek(G_SEEKABLE(bytes), 0, G_SEEK_SET, nullptr, nullptr)) {
    *reason = "its headers cannot be read: the stream cannot be read from its start again";
    return false;
  }
  if (!ReadCabinetNames(bytes, names, reason)) {
    *reason = "its headers cannot be read: " + *reason;
    return false;
  }
  return true;
}
