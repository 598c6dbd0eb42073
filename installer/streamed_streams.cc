// Streams of the stream table written from their files while the package
// is copied into a new compound file (see streamed_streams.h).
//
// The compound file is read and written through libgsf, the storage
// library that libmsi itself writes packages with.
#include "installer/streamed_streams.h"

#include <gsf/gsf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_copy.h"
#include "base/file_descriptor.h"
#include "base/glib_owner.h"
#include "base/readable_file.h"
#include "installer/long_text.h"

namespace installer {
namespace {

// A file opened for libgsf with `buffer` as its buffer, which must outlive
// it: the library moves the bytes 4 KiB at a time, and a system call for
// each piece took most of the time of writing a large cabinet into a
// package. (The C library takes no size without a buffer of the caller's.)
std::FILE* OpenWithLargeBuffer(const std::string& path, const char* mode, std::vector<char>& buffer) {
  buffer.resize(1 << 20);
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file && std::setvbuf(file, buffer.data(), _IOFBF, buffer.size()) != 0) {
    std::fclose(file);
    errno = ENOMEM;
    return nullptr;
  }
  return file;
}

// The same for reading the file open at `fd`, which the stream then owns.
std::FILE* ReadWithLargeBuffer(FileDescriptor& fd, std::vector<char>& buffer) {
  buffer.resize(1 << 20);
  std::FILE* file = fdopen(fd.get(), "rb");
  if (!file) return nullptr;
  fd.release();
  if (std::setvbuf(file, buffer.data(), _IOFBF, buffer.size()) != 0) {
    std::fclose(file);
    errno = ENOMEM;
    return nullptr;
  }
  return file;
}

// The installer's packed form of a character it packs, 0..63, or -1.
int PackedValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  if (c == '.') return 62;
  if (c == '_') return 63;
  return -1;
}

void AppendUtf8(unsigned codePoint, std::string* out) {
  out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
  out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
  out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
}

// The reason a write failed, from the output's own error where it kept one.
std::string WriteFailure(GsfOutput* output) {
  const GError* error = output ? gsf_output_error(output) : nullptr;
  return error && error->message ? error->message : "the package could not be written in full";
}

bool IsStorage(GsfInput* child) {
  if (!G_TYPE_CHECK_INSTANCE_TYPE(child, gsf_infile_get_type())) return false;
  return gsf_infile_num_children(reinterpret_cast<GsfInfile*>(child)) >= 0;
}

// Copies the string pool's stream with its long strings mended.
bool CopyMendedPool(GsfInput* from, GsfOutput* to) {
  std::string pool(static_cast<std::size_t>(gsf_input_size(from)), '\0');
  if (!pool.empty() && !gsf_input_read(from, pool.size(), reinterpret_cast<guint8*>(pool.data()))) return false;
  MendLongStringEntries(pool);
  return gsf_output_write(to, pool.size(), reinterpret_cast<const guint8*>(pool.data()));
}

// Copies every child of `from` into `to`, storages with their class; the
// string pool mended when `mendStringPool`.
bool CopyStorage(GsfInfile* from, GsfOutfile* to, bool mendStringPool = false) {
  int count = gsf_infile_num_children(from);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(from, i);
    GRef<GsfInput> child(gsf_infile_child_by_index(from, i));
    if (!child || !name) return false;
    bool storage = IsStorage(child.get());
    GRef<GsfOutput> copy(gsf_outfile_new_child(to, name, storage));
    if (!copy) return false;
    bool copied;
    if (storage) {
      auto* inner = reinterpret_cast<GsfInfile*>(child.get());
      guint8 clsid[16];
      copied = (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(inner), clsid) ||
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(copy.get()), clsid)) &&
               CopyStorage(inner, reinterpret_cast<GsfOutfile*>(copy.get()));
    } else if (mendStringPool && name == StringPoolStreamName()) {
      copied = CopyMendedPool(child.get(), copy.get());
    } else {
      copied = gsf_input_copy(child.get(), copy.get());
    }
    if (!gsf_output_close(copy.get()) || !copied) return false;
  }
  return true;
}

// The bytes of a stream small enough to go through the library whole.
bool CopyWholeStream(GsfOutput* copy, FileDescriptor& checked, const StreamFromFile& stream, std::string* reason) {
  std::vector<char> buffer;  // declared first: it outlives the file
  GRef<GsfInput> bytes;
  if (std::FILE* file = ReadWithLargeBuffer(checked, buffer))
    bytes.reset(gsf_input_stdio_new_FILE(stream.path.c_str(), file, FALSE));
  if (!bytes) {
    *reason = stream.path + ": " + std::strerror(errno);
    return false;
  }
  return gsf_input_copy(bytes.get(), copy);
}

// A stream past the library's small-block limit lies in one run of sectors
// of the package, from where the output stood at its first byte. The
// library is given its first bytes and its last one, so that it lays out
// and sizes the stream as ever; the kernel copies the bytes between from
// the file into the package at their place, without the two copies
// through buffers that passing them to the library costs.
constexpr std::size_t kLibraryHeadBytes = 64 * 1024;

bool CopyLargeStream(GsfOutput* copy, GsfOutput* sink, std::FILE* package, const FileDescriptor& checked,
                     unsigned long long size, const StreamFromFile& stream, std::string* reason) {
  std::vector<guint8> head(kLibraryHeadBytes);
  guint8 last = 0;
  auto readFailure = [&](ssize_t got) {
    *reason = stream.path + ": " + (got < 0 ? std::strerror(errno) : "the file ended before its last byte");
    return false;
  };
  if (ssize_t got = pread(checked.get(), head.data(), head.size(), 0); got != static_cast<ssize_t>(head.size()))
    return readFailure(got);
  if (ssize_t got = pread(checked.get(), &last, 1, static_cast<off_t>(size - 1)); got != 1) return readFailure(got);
  if (!gsf_output_write(copy, head.size(), head.data())) return false;
  const unsigned long long start = static_cast<unsigned long long>(gsf_output_tell(sink)) - head.size();
  if (!gsf_output_seek(copy, static_cast<gsf_off_t>(size - 1), G_SEEK_SET) || !gsf_output_write(copy, 1, &last))
    return false;
  if (std::fflush(package) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  Status copied =
      CopyFileRange(checked.get(), head.size(), fileno(package), start + head.size(), size - 1 - head.size());
  if (!copied) *reason = copied.error();
  return static_cast<bool>(copied);
}

bool AppendStream(GsfOutfile* to, GsfOutput* sink, std::FILE* package, const StreamFromFile& stream,
                  std::string* reason) {
  // Read from the descriptor that was checked to be a regular file: a path
  // swapped for a FIFO since its row was written is refused, not waited on.
  Result<ReadableFile> opened = OpenReadableFile(stream.path);
  if (!opened) {
    *reason = stream.path + ": " + opened.error();
    return false;
  }
  GRef<GsfOutput> copy(gsf_outfile_new_child(to, CompoundStreamName(stream.name).c_str(), false));
  if (!copy) return false;
  const bool copied = opened->size > 2 * kLibraryHeadBytes
                          ? CopyLargeStream(copy.get(), sink, package, opened->file, opened->size, stream, reason)
                          : CopyWholeStream(copy.get(), opened->file, stream, reason);
  return gsf_output_close(copy.get()) && copied;
}

}  // namespace

std::string CompoundStreamName(const std::string& name) {
  // Two packed characters share one code point from U+3800, a last odd one
  // takes one from U+4800; anything else stays as it is.
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    int first = PackedValue(static_cast<unsigned char>(name[i]));
    if (first < 0) {
      out.push_back(name[i]);
      continue;
    }
    int second = i + 1 < name.size() ? PackedValue(static_cast<unsigned char>(name[i + 1])) : -1;
    if (second < 0) {
      AppendUtf8(0x4800 + first, &out);
    } else {
      AppendUtf8(0x3800 + first + (second << 6), &out);
      ++i;
    }
  }
  return out;
}

Status AddStreamsToCompoundFile(const std::string& input, const std::vector<StreamFromFile>& streams,
                                bool mendStringPool, const std::string& output) {
  std::vector<char> outputBuffer;  // declared first: it outlives the output file
  GErrorHolder error;
  GRef<GsfInput> source(gsf_input_stdio_new(input.c_str(), error.out()));
  if (!source) return Failure{input + ": cannot be read"};
  GRef<GsfInfile> from(gsf_infile_msole_new(source.get(), error.out()));
  if (!from) return Failure{input + ": not a compound file"};
  guint8 clsid[16];
  if (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from.get()), clsid))
    return Failure{input + ": not a compound file"};

  std::FILE* file = OpenWithLargeBuffer(output, "wb", outputBuffer);
  std::string reason = file ? "" : std::strerror(errno);
  GRef<GsfOutput> sink(file ? gsf_output_stdio_new_FILE(output.c_str(), file, FALSE) : nullptr);
  if (!sink) return Failure{reason.empty() ? output + ": cannot be written" : reason};
  GRef<GsfOutfile> to(gsf_outfile_msole_new(sink.get()));
  if (!to) return Failure{"the package could not be written in full"};

  bool written = gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to.get()), clsid) &&
                 CopyStorage(from.get(), to.get(), mendStringPool);
  for (std::size_t i = 0; written && i < streams.size(); ++i)
    written = AppendStream(to.get(), sink.get(), file, streams[i], &reason);
  // Closing the root writes the directory and the allocation tables and
  // closes the file under it.
  bool closed = gsf_output_close(reinterpret_cast<GsfOutput*>(to.get()));
  if (written && closed && !gsf_output_error(sink.get())) return {};
  if (reason.empty())
    reason = WriteFailure(gsf_output_error(sink.get()) ? sink.get() : reinterpret_cast<GsfOutput*>(to.get()));
  unlink(output.c_str());
  return Failure{reason};
}

}  // namespace installer
