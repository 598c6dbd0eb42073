// The installer's hash of an unversioned file: the MD5 digest of its bytes,
// stored as four signed 32-bit numbers, each four bytes of the digest with
// the first one lowest (the digest's bytes read as the installer's
// little-endian words), so that a repair can tell an unchanged file from
// one that must be copied again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/glib_owner.h"

struct FileHash {
  std::array<std::int32_t, 4> parts{};
  bool operator==(const FileHash&) const = default;
};

// A digest fed piece by piece as the bytes go past.
class FileHasher {
 public:
  FileHasher();
  void Add(const void* data, std::size_t size);
  // The hash of everything added; the hasher is spent.
  FileHash Finish();

 private:
  GOwned<GChecksum, g_checksum_free> checksum_;
};

// The hash of bytes at hand.
FileHash HashBytes(std::string_view bytes);
