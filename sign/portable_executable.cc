// The PE/COFF headers read just far enough to find the certificate table.
#include "sign/portable_executable.h"

#include <fcntl.h>

#include <cstdint>

#include "base/file_descriptor.h"

namespace {

std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The headers that matter lie in the first pages of any image.
constexpr std::size_t kHeadBytes = 64 * 1024;

}  // namespace

PortableExecutable ReadPortableExecutableBytes(const std::string& bytes) {
  PortableExecutable found;
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return found;
  const std::size_t pe = Little(bytes, 0x3c, 4);
  // The signature, the COFF header (20 bytes) and the optional header's magic.
  if (pe > bytes.size() || bytes.size() - pe < 4 + 20 + 2 || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
    return found;
  found.isImage = true;
  const std::size_t optional = pe + 4 + 20;
  const std::size_t optionalSize = Little(bytes, pe + 4 + 16, 2);
  const std::uint32_t magic = Little(bytes, optional, 2);
  // The data directories follow the fixed fields, 96 bytes of them in a
  // PE32 image, 112 in a PE32+ one; the certificate table is the fifth.
  const std::size_t directories = optional + (magic == 0x20b ? 112 : 96);
  if (magic != 0x10b && magic != 0x20b) return found;
  const std::size_t count = Little(bytes, directories - 4, 4);
  const std::size_t certificate = directories + 4 * 8;
  if (count <= 4 || certificate + 8 > optional + optionalSize || certificate + 8 > bytes.size()) return found;
  found.signed_ = Little(bytes, certificate + 4, 4) != 0;
  return found;
}

PortableExecutable ReadPortableExecutable(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) return {};
  std::string head(kHeadBytes, '\0');
  std::size_t have = 0;
  while (have < head.size()) {
    const ssize_t got = ReadSome(file.get(), head.data() + have, head.size() - have);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  head.resize(have);
  return ReadPortableExecutableBytes(head);
}
