/*
 * Hashes the fixed 16-byte namespace followed by the bytes of the name with SHA-1, keeps the first
 * 16 of the 20 digest bytes, and prints them as a braced identifier.
 */
#include "installer/name_based_guid.h"

#include <array>
#include <cstdio>

#include "base/glib_owner.h"

namespace {

// The namespace of this program's derived identifiers.
constexpr std::array<unsigned char, 16> kNamespace = {0x3f, 0x8a, 0x52, 0x1c, 0x6e, 0x04, 0x4b, 0x2d,
                                                      0x9c, 0x17, 0xa5, 0x30, 0xd2, 0x6b, 0x48, 0xe1};

}  // namespace

std::string NameBasedGuid(const std::string& name) {
  GOwned<GChecksum, g_checksum_free> checksum(g_checksum_new(G_CHECKSUM_SHA1));
  g_checksum_update(checksum.get(), kNamespace.data(), kNamespace.size());
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(name.data()), static_cast<gssize>(name.size()));
  std::array<guint8, 20> digest{};
  gsize length = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &length);
  // Only the upper bits are overwritten, the rest stay hash: 0xA7 becomes 0x57 here, and 0xFF
  // becomes 0xBF in byte 8.
  digest[6] = static_cast<guint8>((digest[6] & 0x0f) | 0x50);  // version 5
  digest[8] = static_cast<guint8>((digest[8] & 0x3f) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens, 2 braces and the terminating null make 39.
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", digest[0],
                digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7], digest[8], digest[9],
                digest[10], digest[11], digest[12], digest[13], digest[14], digest[15]);
  return text;
}
