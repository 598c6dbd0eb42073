// MD5 through GLib's checksum, its digest regrouped into the installer's
// four numbers.
#include "base/file_hash.h"

FileHasher::FileHasher() : checksum_(g_checksum_new(G_CHECKSUM_MD5)) {}

void FileHasher::Add(const void* data, std::size_t size) {
  // g_checksum_update takes a signed length: huge pieces go in parts.
  const auto* bytes = static_cast<const guchar*>(data);
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  while (size > 0) {
    const std::size_t piece = size < kMostAtOnce ? size : kMostAtOnce;
    g_checksum_update(checksum_.get(), bytes, static_cast<gssize>(piece));
    bytes += piece;
    size -= piece;
  }
}

FileHash FileHasher::Finish() {
  guint8 digest[16];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum_.get(), digest, &length);
  FileHash hash;
  for (int part = 0; part < 4; ++part) {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = word << 8 | digest[part * 4 + i];
    hash.parts[part] = static_cast<std::int32_t>(word);
  }
  return hash;
}

FileHash HashBytes(std::string_view bytes) {
  FileHasher hasher;
  hasher.Add(bytes.data(), bytes.size());
  return hasher.Finish();
}
