// The version resource read out of a PE image: the MZ header's e_lfanew
// leads to the COFF header and the optional header, whose third data
// directory is the resource table; the section table maps its address to
// a place in the file; the tree below it (type 16, the version, then its
// first name and first language) leads to a data entry, which holds
// VS_VERSIONINFO: VS_FIXEDFILEINFO as its value, and among its children
// VarFileInfo, whose "Translation" value lists language and code page
// pairs.
#include "base/file_version.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Reads `size` bytes at `offset` of the file; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

// A resource section a version resource could sit in is rarely above a
// few megabytes (icons mostly); this bounds what a damaged header makes
// us read.
constexpr std::uint32_t kLargestResourceSection = 64u << 20;
constexpr std::uint32_t kVersionResourceType = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xfeef04bd;
// More entries than any directory of a real image holds; a damaged count
// must not make us loop over gigabytes.
constexpr std::uint32_t kMostDirectoryEntries = 4096;

std::uint32_t Little(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool Holds(std::string_view bytes, std::size_t at, std::size_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

struct Section {
  std::uint32_t address = 0;      // VirtualAddress
  std::uint32_t virtualSize = 0;  // VirtualSize
  std::uint32_t rawSize = 0;      // SizeOfRawData
  std::uint32_t rawOffset = 0;    // PointerToRawData
};

// The resource section: where the resource table's address lies, read
// from the start of that table to the section's end in the file.
struct ResourceSection {
  std::uint32_t address = 0;  // of the first byte of `bytes`
  std::string bytes;
};

std::optional<ResourceSection> ReadResourceSection(const ReadAt& read) {
  std::string head;
  if (!read(0, 0x40, head) || head.compare(0, 2, "MZ") != 0) return std::nullopt;
  const std::uint32_t pe = Little(head, 0x3c, 4);
  std::string coff;
  if (!read(pe, 4 + 20, coff) || coff.compare(0, 4, std::string_view("PE\0\0", 4)) != 0) return std::nullopt;
  const std::uint32_t sectionCount = Little(coff, 4 + 2, 2);
  const std::uint32_t optionalSize = Little(coff, 4 + 16, 2);
  std::string optional;
  const std::uint64_t optionalAt = std::uint64_t{pe} + 4 + 20;
  if (!read(optionalAt, optionalSize, optional) || optional.size() < 2) return std::nullopt;
  const std::uint32_t magic = Little(optional, 0, 2);
  if (magic != 0x10b && magic != 0x20b) return std::nullopt;
  // The data directories follow the fixed fields, 96 bytes of them in a
  // PE32 image, 112 in a PE32+ one; the resource table is the third.
  const std::size_t directories = magic == 0x20b ? 112 : 96;
  if (!Holds(optional, directories - 4, 4) || Little(optional, directories - 4, 4) <= 2 ||
      !Holds(optional, directories + 2 * 8, 8))
    return std::nullopt;
  const std::uint32_t resourceAddress = Little(optional, directories + 2 * 8, 4);
  if (resourceAddress == 0) return std::nullopt;

  std::string table;
  if (!read(optionalAt + optionalSize, std::size_t{sectionCount} * 40, table)) return std::nullopt;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    Section s{Little(table, i * 40 + 12, 4), Little(table, i * 40 + 8, 4), Little(table, i * 40 + 16, 4),
              Little(table, i * 40 + 20, 4)};
    const std::uint32_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
    if (resourceAddress < s.address || resourceAddress - s.address >= extent) continue;
    const std::uint32_t into = resourceAddress - s.address;
    if (into >= s.rawSize || s.rawSize - into > kLargestResourceSection) return std::nullopt;
    ResourceSection found{resourceAddress, {}};
    if (!read(std::uint64_t{s.rawOffset} + into, s.rawSize - into, found.bytes)) return std::nullopt;
    return found;
  }
  return std::nullopt;
}

// The entry of the resource directory at `at` (an offset into the section)
// whose id is `id`, or its first entry when `id` is empty: the offset of
// what it leads to, and whether that is a directory.
struct Entry {
  std::uint32_t offset = 0;
  bool isDirectory = false;
};

std::optional<Entry> FindEntry(std::string_view section, std::uint32_t at, std::optional<std::uint32_t> id) {
  if (!Holds(section, at, 16)) return std::nullopt;
  const std::uint32_t named = Little(section, at + 12, 2);
  const std::uint32_t count = named + Little(section, at + 14, 2);
  for (std::uint32_t i = 0; i < count && i < kMostDirectoryEntries; ++i) {
    const std::size_t entry = at + 16 + std::size_t{i} * 8;
    if (!Holds(section, entry, 8)) return std::nullopt;
    const std::uint32_t name = Little(section, entry, 4);
    if (id && name != *id) continue;
    const std::uint32_t target = Little(section, entry + 4, 4);
    return Entry{target & 0x7fffffff, (target & 0x80000000) != 0};
  }
  return std::nullopt;
}

// The bytes of the version resource: type 16, then its first name, then
// its first language, down to the data entry.
std::optional<std::string_view> FindVersionResource(const ResourceSection& section) {
  std::string_view bytes = section.bytes;
  std::optional<Entry> type = FindEntry(bytes, 0, kVersionResourceType);
  if (!type || !type->isDirectory) return std::nullopt;
  std::optional<Entry> name = FindEntry(bytes, type->offset, std::nullopt);
  if (!name || !name->isDirectory) return std::nullopt;
  std::optional<Entry> language = FindEntry(bytes, name->offset, std::nullopt);
  if (!language || language->isDirectory || !Holds(bytes, language->offset, 16)) return std::nullopt;
  const std::uint32_t address = Little(bytes, language->offset, 4);
  const std::uint32_t size = Little(bytes, language->offset + 4, 4);
  if (address < section.address || !Holds(bytes, address - section.address, size)) return std::nullopt;
  return bytes.substr(address - section.address, size);
}

// One block of the version resource: wLength, wValueLength, wType, then its
// key in UTF-16 up to a zero, its value and its children, each on a 32-bit
// boundary of the resource.
struct Block {
  std::string key;  // ASCII: the keys we look for are
  std::size_t value = 0;
  std::size_t valueLength = 0;  // as wValueLength states it
  std::size_t children = 0;
  std::size_t end = 0;
};

std::size_t Aligned(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

std::optional<Block> ReadBlock(std::string_view resource, std::size_t at, std::size_t limit) {
  if (!Holds(resource, at, 6) || limit > resource.size()) return std::nullopt;
  const std::size_t length = Little(resource, at, 2);
  if (length < 6 || length > limit - at) return std::nullopt;
  Block block;
  block.end = at + length;
  block.valueLength = Little(resource, at + 2, 2);
  std::size_t next = at + 6;
  for (;; next += 2) {
    if (next + 2 > block.end) return std::nullopt;
    const std::uint32_t c = Little(resource, next, 2);
    if (c == 0) break;
    block.key += c < 0x80 ? static_cast<char>(c) : '?';
  }
  block.value = Aligned(next + 2);
  return block;
}

std::string FormatVersion(std::uint32_t high, std::uint32_t low) {
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xffff) + "." + std::to_string(low >> 16) + "." +
         std::to_string(low & 0xffff);
}

// The languages of the Translation value: each DWORD a language id in its
// low word and a code page in its high word.
std::string ReadTranslation(std::string_view resource, const Block& var) {
  std::string languages;
  for (std::size_t at = var.value; at + 4 <= var.end && at + 4 <= var.value + var.valueLength; at += 4) {
    if (!languages.empty()) languages += ",";
    languages += std::to_string(Little(resource, at, 2));
  }
  return languages;
}

FileVersion ReadVersionResource(std::string_view resource) {
  FileVersion found;
  std::optional<Block> root = ReadBlock(resource, 0, resource.size());
  if (!root || root->key != "VS_VERSION_INFO" || root->valueLength < 52 || !Holds(resource, root->value, 52) ||
      root->value + 52 > root->end || Little(resource, root->value, 4) != kFixedFileInfoSignature)
    return found;
  // dwSignature, dwStrucVersion, then dwFileVersionMS and dwFileVersionLS.
  found.version = FormatVersion(Little(resource, root->value + 8, 4), Little(resource, root->value + 12, 4));
  for (std::size_t at = Aligned(root->value + root->valueLength); at < root->end;) {
    std::optional<Block> child = ReadBlock(resource, at, root->end);
    if (!child) break;
    if (child->key == "VarFileInfo") {
      for (std::size_t v = child->value; v < child->end;) {
        std::optional<Block> var = ReadBlock(resource, v, child->end);
        if (!var) break;
        if (var->key == "Translation") found.language = ReadTranslation(resource, *var);
        v = Aligned(var->end);
      }
    }
    at = Aligned(child->end);
  }
  return found;
}

FileVersion ReadFileVersionThrough(const ReadAt& read) {
  std::optional<ResourceSection> section = ReadResourceSection(read);
  if (!section) return {};
  std::optional<std::string_view> resource = FindVersionResource(*section);
  if (!resource) return {};
  return ReadVersionResource(*resource);
}

}  // namespace

FileVersion ReadFileVersion(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return {};
  const auto fileSize = static_cast<std::uint64_t>(status.st_size);
  return ReadFileVersionThrough([fd, fileSize](std::uint64_t offset, std::size_t size, std::string& out) {
    // What the file cannot hold is not read, nor made room for.
    if (offset > fileSize || size > fileSize - offset) return false;
    out.assign(size, '\0');
    std::size_t have = 0;
    while (have < size) {
      const ssize_t got = pread(fd, out.data() + have, size - have, static_cast<off_t>(offset + have));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      have += static_cast<std::size_t>(got);
    }
    return true;
  });
}

FileVersion ReadFileVersionBytes(std::string_view bytes) {
  return ReadFileVersionThrough([bytes](std::uint64_t offset, std::size_t size, std::string& out) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    out.assign(bytes.substr(offset, size));
    return true;
  });
}
