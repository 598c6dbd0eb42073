// The cabinet writer: lays the files out over folders and blocks, hands the
// blocks out in order to worker threads, which read and compress each into
// a slot of a ring, and writes each one on the calling thread as soon as it
// and all before it are done (see cabinet_writer.h).
#include "cabinet/cabinet_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "base/cabinet_checksum.h"
#include "base/file_descriptor.h"
#include "base/readable_file.h"
#include "base/text.h"
#include "cabinet/disk_writeback.h"
#include "cabinet/lzx_encoder.h"

namespace {

constexpr std::size_t kBlockBytes = 32768;
// Blocks a worker takes at once, and the most the writer writes at once.
constexpr std::uint32_t kBlocksPerTake = 8;
constexpr std::size_t kBlocksPerWrite = 32;
// What the LZX workers' windows may hold together: with the blocks made
// ahead of the writer (at most 32 MB) and the rest of the maker, the step
// stays within 150 MB.
constexpr std::size_t kLzxWorkersMemory = 96u << 20;
// An MSZIP block that would not come out smaller than this is stored: one
// deflate block of its bytes as they are.
constexpr std::size_t kStoredBlockBytes = 2 + 5 + kBlockBytes;
constexpr std::size_t kHeaderBytes = 36, kFolderEntryBytes = 8, kDataHeaderBytes = 8;
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::uint16_t kArchiveAttribute = 0x20, kNameIsUtf8Attribute = 0x80;

void Put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Completes the data block at `block`, whose `packed` bytes of data stand
// after its header: the two sizes, and the checksum of the data and of them.
void PutDataHeader(unsigned char* block, std::size_t packed, std::size_t size) {
  std::string header;
  Put16(header, static_cast<std::uint32_t>(packed));
  Put16(header, static_cast<std::uint32_t>(size));
  std::uint32_t checksum = CabinetChecksum(block + kDataHeaderBytes, packed, 0);
  checksum = CabinetChecksum(reinterpret_cast<const unsigned char*>(header.data()), 4, checksum);
  header.insert(0, 4, '\0');
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((checksum >> (8 * i)) & 0xFF);
  std::memcpy(block, header.data(), kDataHeaderBytes);
}

// An LZX folder on its way: its data blocks made and not yet written.
struct LzxFolderOutput {
  std::deque<std::vector<unsigned char>> blocks;
  std::string failure;  // why a block could not be read, or empty
  int failureLine = 0;
};

struct Folder {
  unsigned long long bytes = 0;
  std::uint32_t blocks = 0;
  std::uint32_t firstBlock = 0;       // number of the folder's first block in the cabinet
  unsigned long long dataOffset = 0;  // where its first block is written
};

struct Layout {
  std::vector<Folder> folders;
  std::vector<std::uint16_t> folderOfEntry;
  std::vector<unsigned long long> offsetInFolder;
  std::vector<std::size_t> firstEntry;  // per folder, and the number of entries last
  std::uint32_t blocks = 0;
};

// One block on its way: read, compressed, written.
struct Slot {
  enum class State { kFree, kRead, kDone };
  State state = State::kFree;
  std::vector<unsigned char> input = std::vector<unsigned char>(kBlockBytes);
  std::size_t inputSize = 0;
  // The data block as the cabinet holds it: its header (kDataHeaderBytes),
  // then `outputSize` bytes of data.
  std::vector<unsigned char> output;
  std::size_t outputSize = 0;
  std::uint32_t checksum = 0;  // of the data block, its two sizes included
  std::string failure;         // why the block could not be read, or empty
  int failureLine = 0;
};

// Whether the bytes look like random ones (compressed or encrypted data),
// which deflate cannot shorten: their byte entropy is near 8 bits. Deflate
// spends as long on such a block as on text and then stores it anyway, so
// it is stored at once. The most the block could have lost is what coding
// bytes of that entropy saves (a quarter of a percent), or a repeat inside
// the block, which data of such entropy rarely holds.
bool LooksIncompressible(const unsigned char* bytes, std::size_t size) {
  constexpr double kStoredEntropyBits = 7.98;
  if (size < 4096) return false;
  std::uint32_t counts[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++counts[0][bytes[i]];
    ++counts[1][bytes[i + 1]];
    ++counts[2][bytes[i + 2]];
    ++counts[3][bytes[i + 3]];
  }
  for (; i < size; ++i) ++counts[0][bytes[i]];
  double sum = 0;
  for (int value = 0; value < 256; ++value) {
    const double count = counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value];
    if (count > 0) sum += count * std::log2(count);
  }
  const double n = static_cast<double>(size);
  return std::log2(n) - sum / n >= kStoredEntropyBits;
}

class DeflateStream {
 public:
  DeflateStream() {
    ok_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  ~DeflateStream() {
    if (ok_) deflateEnd(&stream_);
  }

  // The block as MSZIP stores it, into `slot.output` after the header.
  void Compress(Slot& slot) {
    slot.output.resize(kDataHeaderBytes + kStoredBlockBytes + 64);
    unsigned char* out = slot.output.data() + kDataHeaderBytes;
    out[0] = 'C';
    out[1] = 'K';
    bool deflated = false;
    if (ok_ && !LooksIncompressible(slot.input.data(), slot.inputSize) && deflateReset(&stream_) == Z_OK) {
      stream_.next_in = slot.input.data();
      stream_.avail_in = static_cast<uInt>(slot.inputSize);
      stream_.next_out = out + 2;
      stream_.avail_out = static_cast<uInt>(kStoredBlockBytes - 2);
      deflated = deflate(&stream_, Z_FINISH) == Z_STREAM_END;
      if (deflated) slot.outputSize = 2 + stream_.total_out;
    }
    if (deflated && slot.outputSize < 2 + 5 + slot.inputSize) return;
    // Stored: the final block flag with type 00, then its length twice.
    std::size_t n = slot.inputSize;
    out[2] = 1;
    out[3] = static_cast<unsigned char>(n & 0xFF);
    out[4] = static_cast<unsigned char>(n >> 8);
    out[5] = static_cast<unsigned char>(~n & 0xFF);
    out[6] = static_cast<unsigned char>((~n >> 8) & 0xFF);
    std::memcpy(out + 7, slot.input.data(), n);
    slot.outputSize = 7 + n;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

class CabinetWriter {
 public:
  CabinetWriter(const std::vector<CabinetEntry>& entries, const std::vector<CabinetSource>& sources,
                const CabinetWriteOptions& options, int fd, DirectiveError* error)
      : entries_(entries), sources_(sources), options_(options), fd_(fd), error_(*error) {
    for (const CabinetSource& source : sources_) sizes_.push_back(source.size);
  }

  bool Write() {
    if (!Plan()) return false;
    // The head is written first with what is known, and again at the end
    // with the cabinet's size and the folders' offsets; its size is fixed.
    std::string head = Head();
    written_ = flushed_ = head.size();
    if (!WriteAt(head.data(), head.size(), 0) || !WriteBlocks()) return false;
    head = Head();
    return WriteAt(head.data(), head.size(), 0);
  }

 private:
  bool Fail(int line, const std::string& reason) {
    if (error_.reason.empty()) error_ = {line, reason};
    return false;
  }

  // Folders and blocks from the sizes alone.
  bool Plan() {
    layout_.folders.push_back({});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const CabinetEntry& entry = entries_[i];
      if (entry.nameInCabinet.size() > kMaxNameBytes)
        return Fail(entry.line, "the name " + Quote(entry.nameInCabinet) + " is longer than the " +
                                    std::to_string(kMaxNameBytes) + " bytes a cabinet holds");
      if (sizes_[i] > kMaxFolderBytes)
        return Fail(entry.line, Quote(entry.sourcePath) + " holds " + std::to_string(sizes_[i]) +
                                    " bytes, more than the " + std::to_string(kMaxFolderBytes) +
                                    " that one cabinet folder can hold");
      Folder* folder = &layout_.folders.back();
      // An empty file stays in the folder before it: a folder without data
      // is one that some readers stumble on.
      if (folder->bytes > 0 && sizes_[i] > 0 &&
          (folder->bytes >= kFolderInputBytes || folder->bytes + sizes_[i] > kMaxFolderBytes)) {
        layout_.folders.push_back({});
        folder = &layout_.folders.back();
      }
      if (layout_.folders.size() > 65535) return Fail(entry.line, "the files need more folders than a cabinet holds");
      layout_.folderOfEntry.push_back(static_cast<std::uint16_t>(layout_.folders.size() - 1));
      layout_.offsetInFolder.push_back(folder->bytes);
      folder->bytes += sizes_[i];
    }
    for (Folder& folder : layout_.folders) {
      folder.blocks = static_cast<std::uint32_t>((folder.bytes + kBlockBytes - 1) / kBlockBytes);
      folder.firstBlock = layout_.blocks;
      layout_.blocks += folder.blocks;
    }
    layout_.firstEntry.assign(layout_.folders.size() + 1, entries_.size());
    for (std::size_t i = entries_.size(); i-- > 0;) layout_.firstEntry[layout_.folderOfEntry[i]] = i;
    return true;
  }

  // The header, the folder entries and the file entries; the offsets of
  // the folders' data are known once their blocks are written.
  std::string Head() const {
    std::string files;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::string& name = entries_[i].nameInCabinet;
      bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      Put32(files, static_cast<std::uint32_t>(sizes_[i]));
      Put32(files, static_cast<std::uint32_t>(layout_.offsetInFolder[i]));
      Put16(files, layout_.folderOfEntry[i]);
      Put16(files, options_.dosDate);
      Put16(files, options_.dosTime);
      Put16(files, ascii ? kArchiveAttribute : kArchiveAttribute | kNameIsUtf8Attribute);
      files += name;
      files.push_back('\0');
    }
    std::string head;
    std::size_t filesOffset = kHeaderBytes + kFolderEntryBytes * layout_.folders.size();
    head += "MSCF";
    Put32(head, 0);
    Put32(head, static_cast<std::uint32_t>(written_));
    Put32(head, 0);
    Put32(head, static_cast<std::uint32_t>(filesOffset));
    Put32(head, 0);
    head.push_back(3);  // format version 1.3
    head.push_back(1);
    Put16(head, static_cast<std::uint32_t>(layout_.folders.size()));
    Put16(head, static_cast<std::uint32_t>(entries_.size()));
    Put16(head, 0);  // no flags: one cabinet, no reserved fields
    Put16(head, 0);  // set
    Put16(head, 0);  // number in the set
    for (const Folder& folder : layout_.folders) {
      Put32(head, static_cast<std::uint32_t>(folder.dataOffset));
      Put16(head, folder.blocks);
      Put16(head, FolderCompression());
    }
    return head + files;
  }

  std::uint16_t FolderCompression() const {
    switch (options_.compression) {
      case CabinetCompression::kMszip:
        return 1;
      case CabinetCompression::kLzx:
        return LzxFolderCompression(options_.lzxWindowBits);
      case CabinetCompression::kNone:
        break;
    }
    return 0;
  }

  bool WriteAt(const void* data, std::size_t size, unsigned long long at) {
    Status written = WriteAll(fd_, data, size, at);
    if (!written) return Fail(0, written.error());
    writeback_.Written(at + size);
    return true;
  }

  // A source whose descriptor was not held, opened again under the same
  // rule: only the file that was checked, unchanged, is packed.
  FileDescriptor OpenAgain(std::size_t i, std::string* reason) const {
    const CabinetSource& checked = sources_[i];
    Result<ReadableFile> opened = OpenReadableFile(entries_[i].sourcePath);
    if (!opened) {
      *reason = opened.error();
      return {};
    }
    FileDescriptor file = std::move(opened->file);
    const unsigned long long size = opened->size;
    struct stat info;
    if (fstat(file.get(), &info) != 0) {
      *reason = std::strerror(errno);
      return {};
    }
    if (info.st_dev != checked.device || info.st_ino != checked.inode || size != checked.size ||
        info.st_mtim.tv_sec != checked.modified.tv_sec || info.st_mtim.tv_nsec != checked.modified.tv_nsec) {
      *reason = "it was replaced or changed while being packed";
      return {};
    }
    return file;
  }

  // Reads block `block` of the folders' joined bytes into `slot`. A source
  // that had to be opened again stays open in `file` (its entry in
  // `fileEntry`) for the blocks that follow.
  void ReadBlock(std::uint32_t block, Slot& slot, FileDescriptor& file, std::size_t& fileEntry) const {
    std::size_t f = std::upper_bound(layout_.folders.begin(), layout_.folders.end(), block,
                                     [](std::uint32_t b, const Folder& folder) { return b < folder.firstBlock; }) -
                    layout_.folders.begin() - 1;
    const Folder& folder = layout_.folders[f];
    unsigned long long at = static_cast<unsigned long long>(block - folder.firstBlock) * kBlockBytes;
    std::size_t want = static_cast<std::size_t>(std::min<unsigned long long>(folder.bytes - at, kBlockBytes));
    // The last entry of the folder that starts at or before `at`, then on
    // past those that end there (empty ones among them).
    std::size_t first = layout_.firstEntry[f], last = layout_.firstEntry[f + 1];
    std::size_t i =
        std::upper_bound(layout_.offsetInFolder.begin() + first, layout_.offsetInFolder.begin() + last, at) -
        layout_.offsetInFolder.begin() - 1;
    std::size_t have = 0;
    slot.failure.clear();
    while (have < want) {
      while (layout_.offsetInFolder[i] + sizes_[i] <= at) ++i;
      const CabinetEntry& entry = entries_[i];
      auto fail = [&](const std::string& reason) {
        slot.failure = "cannot read " + Quote(entry.sourcePath) + ": " + reason;
        slot.failureLine = entry.line;
      };
      int source = sources_[i].file.get();
      if (source < 0) {
        if (fileEntry != i || file.get() < 0) {
          std::string reason;
          file = OpenAgain(i, &reason);
          fileEntry = i;
          if (file.get() < 0) return fail(reason);
        }
        source = file.get();
      }
      unsigned long long inFile = at - layout_.offsetInFolder[i];
      std::size_t ask = static_cast<std::size_t>(std::min<unsigned long long>(sizes_[i] - inFile, want - have));
      ssize_t n = pread(source, slot.input.data() + have, ask, static_cast<off_t>(inFile));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(std::strerror(errno));
      if (n == 0) return fail("it shrank while being packed");
      have += static_cast<std::size_t>(n);
      at += static_cast<unsigned long long>(n);
    }
    slot.inputSize = have;
  }

  void Work() {
    DeflateStream deflater;
    FileDescriptor file;
    std::size_t fileEntry = 0;
    for (;;) {
      // A run of blocks at a time: one lock and one wake for several, and
      // the run's file stays open from one block to the next.
      std::uint32_t first, end;
      bool moreLeft;
      {
        std::unique_lock lock(mutex_);
        workReady_.wait(lock, [&] { return stop_ || nextToCompress_ < nextToRead_; });
        if (stop_) return;
        first = nextToCompress_;
        end = std::min(nextToRead_, first + kBlocksPerTake);
        nextToCompress_ = end;
        moreLeft = end < nextToRead_;
      }
      if (moreLeft) workReady_.notify_one();
      for (std::uint32_t block = first; block < end; ++block) CompressBlock(block, deflater, file, fileEntry);
    }
  }

  void CompressBlock(std::uint32_t block, DeflateStream& deflater, FileDescriptor& file, std::size_t& fileEntry) {
    Slot& slot = slots_[block % slots_.size()];
    ReadBlock(block, slot, file, fileEntry);
    if (!slot.failure.empty()) {
      slot.outputSize = 0;
    } else if (options_.compression == CabinetCompression::kMszip) {
      deflater.Compress(slot);
    } else {
      slot.output.resize(kDataHeaderBytes + slot.inputSize);
      std::memcpy(slot.output.data() + kDataHeaderBytes, slot.input.data(), slot.inputSize);
      slot.outputSize = slot.inputSize;
    }
    slot.output.resize(std::max(slot.output.size(), kDataHeaderBytes));
    PutDataHeader(slot.output.data(), slot.outputSize, slot.inputSize);
    bool awaited;
    {
      std::lock_guard lock(mutex_);
      slot.state = Slot::State::kDone;
      awaited = block == awaited_;
    }
    // Only the block the writer waits for wakes it.
    if (awaited) blockDone_.notify_one();
  }

  // Empty files have no block to read them: one whose descriptor was not
  // held is opened again here, so that one that went away or was replaced
  // is reported.
  bool CheckEmptyFiles() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (sizes_[i] > 0 || sources_[i].file.get() >= 0) continue;
      std::string reason;
      if (OpenAgain(i, &reason).get() < 0)
        return Fail(entries_[i].line, "cannot read " + Quote(entries_[i].sourcePath) + ": " + reason);
    }
    return true;
  }

  bool WriteBlocks() {
    if (options_.compression == CabinetCompression::kLzx) return WriteLzxFolders();
    unsigned threads = std::max(1u, options_.threads);
    slots_.resize(std::max<std::size_t>(4, 2 * kBlocksPerTake * static_cast<std::size_t>(threads)));
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back([this] { Work(); });
    bool ok = CheckEmptyFiles();
    std::size_t folder = 0;
    for (std::uint32_t next = 0; ok && next < layout_.blocks; ++next) {
      Slot& slot = slots_[next % slots_.size()];
      // Blocks done wait to be written together; the writer writes them
      // before it waits for one, or when they are many.
      bool ready;
      {
        std::lock_guard lock(mutex_);
        ready = slot.state == Slot::State::kDone;
      }
      if (!ready || pending_.size() >= std::min(kBlocksPerWrite, slots_.size() / 2)) ok = WritePending();
      if (!ok) break;
      // Hand out the free slots' blocks, a run at a time (or the last ones).
      const std::uint32_t limit =
          static_cast<std::uint32_t>(std::min<std::size_t>(layout_.blocks, freedUpTo_ + slots_.size()));
      if (limit >= nextToRead_ + kBlocksPerTake || (limit == layout_.blocks && nextToRead_ < limit)) {
        {
          std::lock_guard lock(mutex_);
          for (std::uint32_t block = nextToRead_; block < limit; ++block)
            slots_[block % slots_.size()].state = Slot::State::kRead;
          nextToRead_ = limit;
        }
        workReady_.notify_one();  // that worker wakes the next while blocks are left
      }
      {
        std::unique_lock lock(mutex_);
        awaited_ = next;
        blockDone_.wait(lock, [&] { return slot.state == Slot::State::kDone; });
      }
      if (!slot.failure.empty()) {
        ok = Fail(slot.failureLine, slot.failure);
        break;
      }
      while (layout_.folders[folder].firstBlock + layout_.folders[folder].blocks <= next) ++folder;
      if (next == layout_.folders[folder].firstBlock) layout_.folders[folder].dataOffset = written_;
      written_ += kDataHeaderBytes + slot.outputSize;
      if (written_ > kMaxCabinetBytes)
        ok = Fail(0, "the cabinet would pass " + std::to_string(kMaxCabinetBytes) +
                         " bytes, the most that the installer reads of one cabinet file");
      pending_.push_back(next);
    }
    if (ok) ok = WritePending();
    StopWorkers(workers, workReady_);
    return ok;
  }

  // Tells the workers (woken through `wake`) to stop and waits for them;
  // the folders without data then start where the data ends.
  void StopWorkers(std::vector<std::thread>& workers, std::condition_variable& wake) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
    for (Folder& f : layout_.folders)
      if (f.blocks == 0) f.dataOffset = written_;
  }

  // The LZX folders: each compressed whole by one worker, the folders
  // written in order as their blocks come.
  bool WriteLzxFolders() {
    lzxFolders_.resize(layout_.folders.size());
    // Each worker holds a whole window with its links, some 9 MB at 2^21:
    // on a machine of many cores the windows alone would pass the memory
    // a build step may take, so the workers are as many as fit in it. The
    // bytes do not depend on how many there are.
    const std::size_t fitting =
        std::max<std::size_t>(1, kLzxWorkersMemory / LzxEncoder::MemoryBytes(options_.lzxWindowBits));
    const std::size_t threads =
        std::min({static_cast<std::size_t>(std::max(1u, options_.threads)), layout_.folders.size(), fitting});
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads; ++i) workers.emplace_back([this] { WorkLzx(); });
    bool ok = CheckEmptyFiles();
    for (std::size_t f = 0; ok && f < layout_.folders.size(); ++f) {
      {
        std::lock_guard lock(mutex_);
        writingFolder_ = f;
      }
      lzxRoom_.notify_all();
      LzxFolderOutput& output = lzxFolders_[f];
      for (std::uint32_t b = 0; ok && b < layout_.folders[f].blocks; ++b) {
        std::vector<unsigned char> block;
        {
          std::unique_lock lock(mutex_);
          blockDone_.wait(lock, [&] { return !output.blocks.empty() || !output.failure.empty(); });
          if (output.blocks.empty()) {
            ok = Fail(output.failureLine, output.failure);
            break;
          }
          block = std::move(output.blocks.front());
          output.blocks.pop_front();
          lzxHeldBytes_ -= block.size();
        }
        lzxRoom_.notify_all();
        if (b == 0) layout_.folders[f].dataOffset = written_;
        written_ += block.size();
        if (written_ > kMaxCabinetBytes)
          ok = Fail(0, "the cabinet would pass " + std::to_string(kMaxCabinetBytes) +
                           " bytes, the most that the installer reads of one cabinet file");
        else
          ok = WriteAt(block.data(), block.size(), written_ - block.size());
      }
    }
    StopWorkers(workers, lzxRoom_);
    return ok;
  }

  void WorkLzx() {
    // The most that blocks made and not yet written may hold before the
    // workers of the folders after the one being written wait: a bound on
    // all of them together, since a worker that finishes its folder takes
    // the next one, and a slow folder would let finished ones pile up.
    // (At 8 MB the workers waited for the writer often enough to cost a
    // third of the time on 15 cores.)
    constexpr std::size_t kMostHeldBytes = 32u << 20;
    FileDescriptor file;
    std::size_t fileEntry = 0;
    Slot slot;
    std::vector<unsigned char> data;
    LzxEncoder encoder(options_.lzxWindowBits);
    for (;;) {
      std::size_t f;
      {
        std::lock_guard lock(mutex_);
        if (stop_ || nextFolder_ >= layout_.folders.size()) return;
        f = nextFolder_++;
      }
      const Folder& folder = layout_.folders[f];
      LzxFolderOutput& output = lzxFolders_[f];
      encoder.StartStream();
      for (std::uint32_t b = 0; b < folder.blocks; ++b) {
        ReadBlock(folder.firstBlock + b, slot, file, fileEntry);
        std::vector<unsigned char> block;
        if (slot.failure.empty()) {
          encoder.CompressFrame(slot.input.data(), slot.inputSize, &data);
          block.resize(kDataHeaderBytes + data.size());
          std::memcpy(block.data() + kDataHeaderBytes, data.data(), data.size());
          PutDataHeader(block.data(), data.size(), slot.inputSize);
        }
        {
          std::unique_lock lock(mutex_);
          if (!slot.failure.empty()) {
            output.failure = slot.failure;
            output.failureLine = slot.failureLine;
          } else {
            lzxHeldBytes_ += block.size();
            output.blocks.push_back(std::move(block));
          }
        }
        blockDone_.notify_all();
        if (!slot.failure.empty()) break;
        std::unique_lock lock(mutex_);
        lzxRoom_.wait(lock, [&] { return stop_ || f <= writingFolder_ || lzxHeldBytes_ < kMostHeldBytes; });
        if (stop_) return;
      }
    }
  }

  // Writes the pending blocks, straight from their slots, then frees the
  // slots.
  bool WritePending() {
    std::vector<iovec> pieces;
    for (std::uint32_t block : pending_) {
      Slot& slot = slots_[block % slots_.size()];
      pieces.push_back({slot.output.data(), kDataHeaderBytes + slot.outputSize});
    }
    std::size_t first = 0;
    while (first < pieces.size()) {
      ssize_t n =
          pwritev(fd_, pieces.data() + first, static_cast<int>(std::min<std::size_t>(pieces.size() - first, IOV_MAX)),
                  static_cast<off_t>(flushed_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(0, std::strerror(n < 0 ? errno : EIO));
      flushed_ += static_cast<unsigned long long>(n);
      writeback_.Written(flushed_);
      // Past the pieces written whole, into the one written in part.
      for (std::size_t done = static_cast<std::size_t>(n); done > 0;) {
        if (done >= pieces[first].iov_len) {
          done -= pieces[first++].iov_len;
        } else {
          pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + done;
          pieces[first].iov_len -= done;
          done = 0;
        }
      }
    }
    if (!pending_.empty()) freedUpTo_ = pending_.back() + 1;
    {
      std::lock_guard lock(mutex_);
      for (std::uint32_t block : pending_) slots_[block % slots_.size()].state = Slot::State::kFree;
    }
    pending_.clear();
    return true;
  }

  const std::vector<CabinetEntry>& entries_;
  const std::vector<CabinetSource>& sources_;
  std::vector<unsigned long long> sizes_;
  const CabinetWriteOptions& options_;
  int fd_;
  DirectiveError& error_;
  Layout layout_;
  unsigned long long written_ = 0, flushed_ = 0;
  // The cabinet is flushed before it is renamed into place; left to that
  // one flush, the disk sat idle while the blocks were compressed, and then
  // the flush alone took as long as compressing them on every core.
  DiskWriteback writeback_{fd_};
  std::vector<std::uint32_t> pending_;  // blocks done, not yet written
  std::uint32_t freedUpTo_ = 0;         // the blocks before it have left their slots

  // Shared with the workers, under the mutex.
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable workReady_, blockDone_;
  std::uint32_t nextToRead_ = 0, nextToCompress_ = 0;
  std::uint32_t awaited_ = 0;  // the block the writer waits for
  bool stop_ = false;
  // LZX: the folders' blocks on their way and the bytes they hold, the next
  // folder to hand out and the one being written.
  std::vector<LzxFolderOutput> lzxFolders_;
  std::size_t lzxHeldBytes_ = 0;
  std::condition_variable lzxRoom_;
  std::size_t nextFolder_ = 0, writingFolder_ = 0;
};

}  // namespace

bool WriteCabinet(const std::vector<CabinetEntry>& entries, const std::vector<CabinetSource>& sources,
                  const CabinetWriteOptions& options, int fd, DirectiveError* error) {
  *error = {};
  return CabinetWriter(entries, sources, options, fd, error).Write();
}

CabinetSource OpenCabinetSource(const CabinetEntry& entry, DirectiveError* error) {
  CabinetSource source;
  std::string reason;
  if (Result<ReadableFile> opened = OpenReadableFile(entry.sourcePath)) {
    source.file = std::move(opened->file);
    source.size = opened->size;
  } else {
    reason = opened.error();
  }
  struct stat info;
  if (source.file.get() >= 0 && fstat(source.file.get(), &info) != 0) {
    reason = std::strerror(errno);
    source.file.reset();
  }
  if (source.file.get() < 0) {
    *error = {entry.line, "cannot read " + Quote(entry.sourcePath) + ": " + reason};
    return source;
  }
  source.device = info.st_dev;
  source.inode = info.st_ino;
  source.modified = info.st_mtim;
  return source;
}
