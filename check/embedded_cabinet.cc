// Listing a cabinet's files from a stream: only the headers are read.
#include "check/embedded_cabinet.h"

#include <cstring>

#include "base/cabinet_names.h"
#include "base/glib_owner.h"

// Checks a cabinet's signature, then rewinds the stream and lets ReadCabinetNames list the files,
// turning each failure into a readable reason.
Result<std::vector<std::string>> ListCabinetStream(GInputStream* bytes) {
  char signature[4] = {};
  gsize got = 0;
  // A stream that ends early still counts as a successful read, so the length is compared too.
  if (!g_input_stream_read_all(bytes, signature, sizeof signature, &got, nullptr, nullptr) || got != sizeof signature ||
      std::memcmp(signature, "MSCF", 4) != 0)
    return Failure{"it does not start with the cabinet signature \"MSCF\""};
  if (!G_IS_SEEKABLE(bytes) || !g_seekable_seek(G_SEEKABLE(bytes), 0, G_SEEK_SET, nullptr, nullptr))
    return Failure{"its headers cannot be read: the stream cannot be read from its start again"};
  Result<std::vector<std::string>> names = ReadCabinetNames(bytes);
  if (!names) return Failure{"its headers cannot be read: " + names.error()};
  return names;
}
