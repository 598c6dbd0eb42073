// Reading a cabinet's data blocks through: the header, folder and file
// entries first, then each folder's chain of blocks in the order the
// cabinet holds them, every block checked as it passes the buffer.
#include "check/cabinet_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

#include "base/cabinet_checksum.h"
#include "base/glib_owner.h"
#include "base/text.h"
#include "check/lzx_decoder.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kHeaderBytes = 36, kReserveSizesBytes = 4, kFolderEntryBytes = 8, kFileEntryFixedBytes = 16,
                      kDataHeaderBytes = 8;
constexpr std::size_t kMostNameBytes = 256;  // with its closing NUL
constexpr std::uint16_t kPreviousCabinet = 0x1, kNextCabinet = 0x2, kReservePresent = 0x4;
// A file entry's folder number for a file that lies partly in the cabinet
// before this one of a set, in the next one, or in both.
constexpr std::uint16_t kContinuedFromPrevious = 0xFFFD, kContinuedToNext = 0xFFFE, kContinuedBoth = 0xFFFF;
constexpr std::uint16_t kCompressionMask = 0xF, kStored = 0, kMszip = 1, kLzx = 3;
// An MSZIP block's uncompressed bytes at most, and the history the next
// block's deflate data may refer back into.
constexpr std::size_t kMszipWindow = 32768;

std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(Get16(p)) | static_cast<std::uint32_t>(Get16(p + 2)) << 16;
}

// A stream read in order through one buffer; a seek to bytes still in the
// buffer costs nothing, so the usual layout (entries, then the folders'
// blocks one after the other) is one pass.
class StreamReader {
 public:
  // Reads from the stream's start.
  explicit StreamReader(GInputStream* in) : in_(in), buffer_(kBufferBytes) { MoveStream(0); }

  // Moves to byte `at`. A stream that cannot go there reads as ended.
  void Seek(unsigned long long at) {
    if (at >= start_ && at <= start_ + end_) {
      cursor_ = static_cast<std::size_t>(at - start_);
      return;
    }
    MoveStream(at);
  }

  // Up to `size` bytes (at most the buffer's) at the position, which stays:
  // how many there are, fewer only where the stream ends or fails.
  std::size_t Peek(std::size_t size, const unsigned char** bytes) {
    if (end_ - cursor_ < size && !ended_) {
      std::memmove(buffer_.data(), buffer_.data() + cursor_, end_ - cursor_);
      start_ += cursor_;
      end_ -= cursor_;
      cursor_ = 0;
      while (end_ < size && !ended_) {
        GErrorHolder error;
        gssize got = g_input_stream_read(in_, buffer_.data() + end_, buffer_.size() - end_, nullptr, error.out());
        if (got <= 0) {
          if (got < 0) failure_ = error.message();
          ended_ = true;
        } else {
          end_ += static_cast<std::size_t>(got);
        }
      }
    }
    *bytes = buffer_.data() + cursor_;
    return std::min(size, end_ - cursor_);
  }

  // The next `size` bytes, moved past; null when the stream ends first.
  // The bytes stay valid until the next call.
  const unsigned char* Take(std::size_t size) {
    const unsigned char* bytes = nullptr;
    if (Peek(size, &bytes) < size) return nullptr;
    cursor_ += size;
    return bytes;
  }

  // A NUL-terminated name, moved past; false when it has no end.
  bool TakeName(std::string* name) {
    const unsigned char* bytes = nullptr;
    std::size_t have = Peek(kMostNameBytes, &bytes);
    const void* nul = std::memchr(bytes, 0, have);
    if (!nul) return false;
    name->assign(reinterpret_cast<const char*>(bytes), static_cast<const unsigned char*>(nul) - bytes);
    cursor_ += name->size() + 1;
    return true;
  }

  unsigned long long position() const { return start_ + cursor_; }
  // Why the stream ended early, or empty where it simply ended.
  const std::string& failure() const { return failure_; }

 private:
  void MoveStream(unsigned long long at) {
    start_ = at;
    cursor_ = end_ = 0;
    ended_ = false;
    GErrorHolder error;
    if (!G_IS_SEEKABLE(in_) ||
        !g_seekable_seek(G_SEEKABLE(in_), static_cast<goffset>(at), G_SEEK_SET, nullptr, error.out())) {
      failure_ = error ? error.message() : "the stream cannot be read from another place";
      ended_ = true;
    }
  }

  GInputStream* in_;
  std::vector<unsigned char> buffer_;
  unsigned long long start_ = 0;  // the stream's byte at buffer_[0]
  std::size_t cursor_ = 0, end_ = 0;
  bool ended_ = false;
  std::string failure_;
};

// Inflates a folder's MSZIP blocks in order, each with the history of the
// ones before it, to see whether a block without a checksum is whole.
class MszipInflater {
 public:
  MszipInflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  MszipInflater(const MszipInflater&) = delete;
  MszipInflater& operator=(const MszipInflater&) = delete;
  ~MszipInflater() {
    if (ok_) inflateEnd(&stream_);
  }

  // Whether the block ("CK", then deflate data) inflates to `size` bytes.
  // Where zlib could not start, nothing can be told: the block passes.
  bool Inflates(const unsigned char* data, std::size_t packed, std::size_t size) {
    if (!ok_) return true;
    if (packed < 2 || data[0] != 'C' || data[1] != 'K' || size > kMszipWindow) return false;
    if (inflateReset(&stream_) != Z_OK) return true;
    if (!window_.empty() && inflateSetDictionary(&stream_, window_.data(), static_cast<uInt>(window_.size())) != Z_OK)
      return true;
    out_.resize(kMszipWindow + 1);  // one byte more, to see a block that inflates to too much
    stream_.next_in = const_cast<Bytef*>(data + 2);
    stream_.avail_in = static_cast<uInt>(packed - 2);
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
    int result = inflate(&stream_, Z_FINISH);
    std::size_t produced = out_.size() - stream_.avail_out;
    // A block whose deflate data lacks the final flag but is used up whole
    // is taken as the format's readers take it.
    bool whole = result == Z_STREAM_END || (result == Z_BUF_ERROR && stream_.avail_in == 0);
    if (!whole || produced != size) return false;
    window_.insert(window_.end(), out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(produced));
    if (window_.size() > kMszipWindow)
      window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(kMszipWindow));
    return true;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
  std::vector<unsigned char> window_, out_;
};

struct FolderEntry {
  std::uint32_t dataOffset = 0;
  std::uint16_t blocks = 0;
  std::uint16_t compression = 0;
  bool whole = true;               // no part of it lies in another cabinet of a set
  std::vector<std::size_t> files;  // its files, in the cabinet's order
};

struct FileEntry {
  std::string name;
  std::uint32_t size = 0, offset = 0;
};

class DamageFinder {
 public:
  DamageFinder(GInputStream* bytes, std::size_t mostBlocks) : reader_(bytes), mostBlocks_(mostBlocks) {}

  std::vector<CabinetDamage> Find() {
    if (ReadEntries()) {
      std::vector<std::size_t> order(folders_.size());
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return folders_[a].dataOffset < folders_[b].dataOffset; });
      for (std::size_t folder : order) CheckFolder(folder);
    }
    if (blocksLeftOut_ > 0) damage_.push_back({std::to_string(blocksLeftOut_) + " more data blocks are damaged", {}});
    return std::move(damage_);
  }

 private:
  void Report(std::string text, std::vector<std::string> files = {}) {
    damage_.push_back({std::move(text), std::move(files)});
  }
  bool EntriesEnd(const char* what) {
    Report(std::string("the cabinet ends inside its ") + what + " (at byte " + std::to_string(reader_.position()) +
           ")" + (reader_.failure().empty() ? "" : ": " + reader_.failure()));
    return false;
  }

  // The header, the folder entries and the file entries.
  bool ReadEntries() {
    const unsigned char* head = reader_.Take(kHeaderBytes);
    if (!head) return EntriesEnd("header");
    if (std::memcmp(head, "MSCF", 4) != 0) {
      Report("it does not start with the cabinet signature \"MSCF\"");
      return false;
    }
    const std::uint32_t filesOffset = Get32(head + 16);
    const std::uint16_t folderCount = Get16(head + 26), fileCount = Get16(head + 28), flags = Get16(head + 30);
    std::size_t folderReserve = 0;
    if (flags & kReservePresent) {
      const unsigned char* sizes = reader_.Take(kReserveSizesBytes);
      if (!sizes) return EntriesEnd("header");
      const std::uint16_t headerReserve = Get16(sizes);
      folderReserve = sizes[2];
      dataReserve_ = sizes[3];
      if (!reader_.Take(headerReserve)) return EntriesEnd("header");
    }
    // The names of the cabinets and disks before and after this one.
    const int names = (flags & kPreviousCabinet ? 2 : 0) + (flags & kNextCabinet ? 2 : 0);
    std::string name;
    for (int i = 0; i < names; ++i)
      if (!reader_.TakeName(&name)) return EntriesEnd("header");

    folders_.resize(folderCount);
    for (FolderEntry& folder : folders_) {
      const unsigned char* entry = reader_.Take(kFolderEntryBytes + folderReserve);
      if (!entry) return EntriesEnd("folder entries");
      folder.dataOffset = Get32(entry);
      folder.blocks = Get16(entry + 4);
      folder.compression = Get16(entry + 6);
    }
    if (flags & kPreviousCabinet && !folders_.empty()) folders_.front().whole = false;
    if (flags & kNextCabinet && !folders_.empty()) folders_.back().whole = false;

    reader_.Seek(filesOffset);
    files_.resize(fileCount);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      FileEntry& file = files_[i];
      const unsigned char* entry = reader_.Take(kFileEntryFixedBytes);
      if (!entry) return EntriesEnd("file entries");
      file.size = Get32(entry);
      file.offset = Get32(entry + 4);
      const std::uint16_t folder = Get16(entry + 8);
      if (!reader_.TakeName(&file.name)) return EntriesEnd("file entries");
      std::size_t number = folder;
      if (folder == kContinuedFromPrevious || folder == kContinuedBoth) number = 0;
      if (folder == kContinuedToNext) number = folders_.size() - 1;
      if (number >= folders_.size()) {
        Report("the entry of " + Quote(file.name) + " names folder " + std::to_string(folder + 1) +
                   ", but the cabinet has " + std::to_string(folders_.size()),
               {file.name});
        continue;
      }
      if (folder >= kContinuedFromPrevious) folders_[number].whole = false;
      folders_[number].files.push_back(i);
    }
    return true;
  }

  static std::string BlockName(std::size_t folder, std::size_t block) {
    return "data block " + std::to_string(block + 1) + " of folder " + std::to_string(folder + 1);
  }

  // The files of a whole folder whose bytes lie in [from, to) of it; those
  // of a folder continued from another cabinet lie where this one cannot
  // tell.
  std::vector<std::string> FilesIn(const FolderEntry& folder, unsigned long long from, unsigned long long to) const {
    std::vector<std::string> names;
    if (!folder.whole) return names;
    for (std::size_t i : folder.files) {
      const FileEntry& file = files_[i];
      const unsigned long long end = static_cast<unsigned long long>(file.offset) + file.size;
      if (file.size > 0 && file.offset < to && end > from) names.push_back(file.name);
    }
    return names;
  }

  void CheckFolder(std::size_t number) {
    const FolderEntry& folder = folders_[number];
    const bool mszip = (folder.compression & kCompressionMask) == kMszip;
    const bool stored = (folder.compression & kCompressionMask) == kStored;
    // Inflating needs every block of the folder from its first.
    MszipInflater inflater;
    bool inflating = mszip && folder.whole;
    // An LZX folder whose first block carries no checksum is decoded from
    // there on: its writer wrote none, so decoding is all that can tell.
    const bool lzx = (folder.compression & kCompressionMask) == kLzx;
    const int window = folder.compression >> 8 & 0x1F;
    std::unique_ptr<LzxDecoder> decoder;
    unsigned long long held = 0;  // the uncompressed bytes of the blocks read
    reader_.Seek(folder.dataOffset);
    for (std::size_t block = 0; block < folder.blocks; ++block) {
      const unsigned long long at = reader_.position();
      unsigned char header[kDataHeaderBytes + 255];
      const unsigned char* taken = reader_.Take(kDataHeaderBytes + dataReserve_);
      if (taken) std::memcpy(header, taken, kDataHeaderBytes + dataReserve_);
      const std::uint16_t packed = taken ? Get16(header + 4) : 0, size = taken ? Get16(header + 6) : 0;
      const unsigned char* data = taken ? reader_.Take(packed) : nullptr;
      if (!data) {
        Report("folder " + std::to_string(number + 1) + "'s data block " + std::to_string(block + 1) + " of " +
                   std::to_string(folder.blocks) + " (at byte " + std::to_string(at) + ") " +
                   (reader_.failure().empty() ? "runs past the cabinet's end" : "cannot be read: " + reader_.failure()),
               FilesIn(folder, held, ~0ull));
        return;
      }
      std::string fault;
      const std::uint32_t checksum = Get32(header);
      if (block == 0 && lzx && folder.whole && checksum == 0 && window >= 15 && window <= 21)
        decoder = std::make_unique<LzxDecoder>(window);
      if (decoder && !decoder->DecodeFrame(data, packed, size)) {
        fault = std::string(checksum == 0 ? "carries no checksum and " : "") + "does not decode to its " +
                std::to_string(size) + " bytes";
        decoder.reset();  // the blocks after it have lost their history
      } else if (checksum != 0) {
        const std::uint32_t sum = CabinetChecksum(header + 4, 4 + dataReserve_, CabinetChecksum(data, packed, 0));
        if (sum != checksum) fault = "fails its checksum";
      } else if (inflating) {
        if (!inflater.Inflates(data, packed, size)) {
          fault = "carries no checksum and does not inflate to its " + std::to_string(size) + " bytes";
          inflating = false;  // the blocks after it have lost their history
        }
      } else if (stored && packed != size) {
        fault = "is stored as it is, yet holds " + std::to_string(packed) + " bytes for " + std::to_string(size);
      }
      if (!fault.empty()) {
        if (blocksReported_ < mostBlocks_) {
          ++blocksReported_;
          Report(BlockName(number, block) + " (at byte " + std::to_string(at) + ") " + fault,
                 FilesIn(folder, held, held + size));
        } else {
          ++blocksLeftOut_;
        }
      }
      held += size;
    }
    if (!folder.whole) return;
    unsigned long long needed = 0;
    for (std::size_t i : folder.files)
      needed = std::max(needed, static_cast<unsigned long long>(files_[i].offset) + files_[i].size);
    if (needed > held)
      Report("folder " + std::to_string(number + 1) + "'s " + std::to_string(folder.blocks) + " data blocks hold " +
                 std::to_string(held) + " bytes, but its files need " + std::to_string(needed),
             FilesIn(folder, held, ~0ull));
  }

  StreamReader reader_;
  const std::size_t mostBlocks_;
  std::size_t dataReserve_ = 0;
  std::vector<FolderEntry> folders_;
  std::vector<FileEntry> files_;
  std::vector<CabinetDamage> damage_;
  std::size_t blocksReported_ = 0, blocksLeftOut_ = 0;
};

}  // namespace

std::vector<CabinetDamage> FindCabinetDamage(GInputStream* bytes, std::size_t mostBlocks) {
  return DamageFinder(bytes, mostBlocks).Find();
}
