// Reading the cabinet directive file: one line at a time, the first fault
// kept with its line number.
#include "cabinet/directive_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "base/paths.h"
#include "base/readable_file.h"
#include "base/text.h"

namespace {

// The variables the cabinet maker itself gives a meaning, by lower-case
// name; every other variable belongs to the file's author.
const std::set<std::string> kCabinetVariables = {"diskdirectorytemplate", "compressiontype",   "cabinet", "compress",
                                                 "maxdisksize",           "compressionthreads",
                                                 "compressionmemory"};

// The n of "cabinetname<n>" (a lower-case name), or 0 for any other name.
std::size_t CabinetNameNumber(const std::string& key) {
  constexpr std::string_view kPrefix = "cabinetname";
  if (!key.starts_with(kPrefix) || key.size() == kPrefix.size() || key.size() > kPrefix.size() + 5) return 0;
  std::size_t number = 0;
  for (char c : key.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  return key[kPrefix.size()] == '0' ? 0 : number;
}

class DirectiveReader {
 public:
  DirectiveReader(CabinetDirectives* directives, DirectiveError* error) : out_(*directives), error_(*error) {}

  bool Read(std::string_view text) {
    out_ = CabinetDirectives();
    error_ = DirectiveError();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // an editor's byte order mark
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      ++lineNumber_;
      ReadLine(line);
    }
    if (out_.cabinetCount > 1 && filesInCabinet_ == 0) {
      lineNumber_ = newCabinetLine_;
      Fail("the last cabinet holds no file");
    }
    lineNumber_ = 0;
    CheckCabinetNames();
    out_.compression = compressOn_ ? compressionType_ : CabinetCompression::kNone;
    return !failed_;
  }

 private:
  void ReadLine(std::string_view line) {
    if (line.find('\0') != std::string_view::npos) return Fail("the line holds a NUL byte");
    // A line ends at its line feed; a carriage return anywhere but before it
    // is a line end to other readers, whose file would say something else.
    if (line.find('\r') != std::string_view::npos) return Fail("the line holds a carriage return inside it");
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return;
    if (trimmed.front() == '.') return ReadDirective(line.substr(line.find('.')));
    ReadFileLine(line.substr(line.find_first_not_of(kBlanks)));
  }

  // ".Keyword rest"; the rest keeps its blanks at the end, since a folder
  // name may end in one.
  void ReadDirective(std::string_view line) {
    std::size_t keywordEnd = std::min(line.find_first_of(kBlanks), line.size());
    std::string keyword = LowerCase(line.substr(1, keywordEnd - 1));
    std::string_view rest = line.substr(keywordEnd);
    rest.remove_prefix(std::min(rest.find_first_not_of(kBlanks), rest.size()));
    if (keyword == "option") {
      if (LowerCase(Trim(rest)) != "explicit") return Fail("unknown option " + Quote(Trim(rest)));
      explicitVariables_ = true;
    } else if (keyword == "set" || keyword == "define") {
      ReadAssignment(keyword == "define", rest);
    } else if (keyword == "new") {
      StartNew(LowerCase(Trim(rest)));
    } else {
      Fail("unknown directive " + Quote(line.substr(0, keywordEnd)));
    }
  }

  // ".New Cabinet" closes the cabinet, which must hold a file. The maker
  // starts folders itself, so ".New Folder" asks for nothing it would not
  // do; a new disk has no meaning for cabinets that have no size limit.
  void StartNew(const std::string& what) {
    if (what == "folder") return;
    if (what != "cabinet") return Fail("unknown .New " + Quote(what) + "; the maker makes .New Cabinet");
    if (filesInCabinet_ == 0) return Fail(".New Cabinet follows a cabinet that holds no file");
    ++out_.cabinetCount;
    filesInCabinet_ = 0;
    newCabinetLine_ = lineNumber_;
  }

  void ReadAssignment(bool define, std::string_view rest) {
    std::size_t equals = rest.find('=');
    std::string_view name = Trim(rest.substr(0, equals));
    if (equals == std::string_view::npos || name.empty() || name.find_first_of(kBlanks) != std::string_view::npos)
      return Fail(std::string(define ? ".Define" : ".Set") + " needs name=value");
    std::string_view value = rest.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);

    std::string key = LowerCase(name);
    const std::size_t cabinetNumber = CabinetNameNumber(key);
    bool cabinetVariable = cabinetNumber > 0 || kCabinetVariables.contains(key);
    if (define) {
      if (cabinetVariable) return Fail(std::string(name) + " is the cabinet's own variable; give it with .Set");
      definedVariables_.insert(key);
      return;
    }
    if (!cabinetVariable) {
      if (explicitVariables_ && !definedVariables_.contains(key))
        Fail("variable " + std::string(name) + " is used without .Define under .OPTION EXPLICIT");
      return;  // the author's own variable: nothing here reads it
    }
    // A cabinet still to start may get its name late: the build pass names
    // each cabinet when the one before is full.
    if (cabinetNumber > 0) {
      if (cabinetNumber <= out_.cabinetCount && !out_.entries.empty())
        return Fail(std::string(name) + " is set after the first file of its cabinet");
      return SetCabinetName(cabinetNumber, value);
    }
    if (!out_.entries.empty())
      Fail(std::string(name) + " is set after the first file; the cabinets take one setting for all their files");
    SetCabinetVariable(key, std::string(name), value);
  }

  void SetCabinetVariable(const std::string& key, const std::string& name, std::string_view value) {
    std::string word = LowerCase(Trim(value));
    if (key == "diskdirectorytemplate") {
      out_.diskDirectory = value;
    } else if (key == "compressiontype") {
      if (word == "mszip")
        compressionType_ = CabinetCompression::kMszip;
      else if (word == "none")
        compressionType_ = CabinetCompression::kNone;
      else if (word == "lzx")
        compressionType_ = CabinetCompression::kLzx;
      else if (word.starts_with("lzx") || word.starts_with("quantum"))
        Fail("compression type " + Quote(Trim(value)) + " cannot be made; use MSZIP, LZX or NONE");
      else
        Fail("unknown compression type " + Quote(Trim(value)) + "; use MSZIP, LZX or NONE");
    } else if (key == "compressionmemory") {
      if (word.size() != 2 || !std::isdigit(static_cast<unsigned char>(word[0])) ||
          !std::isdigit(static_cast<unsigned char>(word[1])) || word < "15" || word > "21")
        return Fail("CompressionMemory=" + std::string(Trim(value)) + " must be an LZX window of 15 to 21 bits");
      out_.lzxWindowBits = std::stoi(word);
    } else if (key == "maxdisksize") {
      if (word != "0")
        Fail("MaxDiskSize=" + std::string(Trim(value)) + " cannot be made; the one cabinet has no size limit (0)");
    } else if (key == "compressionthreads") {
      char* end = nullptr;
      unsigned long threads = std::strtoul(word.c_str(), &end, 10);
      if (word.empty() || *end != '\0' || word.front() == '-' || threads > 1024)
        return Fail("CompressionThreads=" + std::string(Trim(value)) + " must be a number of threads from 0 to 1024");
      out_.threads = static_cast<unsigned>(threads);
    } else if (word != "on" && word != "off") {
      Fail(name + " must be on or off, not " + Quote(Trim(value)));
    } else if (key == "cabinet") {
      if (word == "off") Fail("Cabinet=off (files left outside a cabinet) cannot be made");
    } else if (key == "compress") {
      compressOn_ = word == "on";
    }
  }

  void SetCabinetName(std::size_t number, std::string_view value) {
    const std::string name = "CabinetName" + std::to_string(number);
    if (value.empty()) return Fail(name + " is empty");
    if (out_.cabinetNames.size() < number) out_.cabinetNames.resize(number);
    // Windows drops blanks at the end of a file name, so the cabinet would
    // not be found under the name the line gives. The name without them
    // is the cabinet that a failed run must not leave behind.
    std::string& cabinetName = out_.cabinetNames[number - 1];
    cabinetName = value.substr(0, value.find_last_not_of(kBlanks) + 1);
    if (cabinetName.size() != value.size())
      Fail(name + " " + Quote(value) + " ends in a blank, which a file name cannot");
  }

  // Every cabinet has a name, and no two share one: Windows compares file
  // names without regard to case.
  void CheckCabinetNames() {
    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < out_.cabinetCount; ++i) {
      const std::string label = "CabinetName" + std::to_string(i + 1);
      if (i >= out_.cabinetNames.size() || out_.cabinetNames[i].empty()) return Fail(label + " is not set");
      auto [other, fresh] = taken.emplace(LowerCase(out_.cabinetNames[i]), i);
      if (!fresh)
        return Fail(label + " " + Quote(out_.cabinetNames[i]) + " names the same file as CabinetName" +
                    std::to_string(other->second + 1));
    }
  }

  void ReadFileLine(std::string_view line) {
    std::size_t at = 0;
    std::string sourcePath, name;
    if (!ReadField(line, at, sourcePath)) return Fail("a quoted path lacks its closing quote");
    if (sourcePath.empty()) return Fail("the file line names no file");
    SkipBlanks(line, at);
    bool named = at < line.size();
    if (named && !ReadField(line, at, name)) return Fail("a quoted name lacks its closing quote");
    SkipBlanks(line, at);
    if (at < line.size()) return Fail("unexpected text after the file's name: " + Quote(line.substr(at)));
    if (!named) name = AfterLastSeparator(sourcePath);
    if (name.empty()) return Fail(Quote(sourcePath) + (named ? " is given an empty name" : " names no file"));
    // Readers of the format keep a name in 256 bytes with its closing zero:
    // a longer one makes a cabinet that nothing can open.
    if (name.size() > kMaxNameInCabinet)
      return Fail("the name in the cabinet " + Quote(name.substr(0, 40) + "...") + " is " +
                  std::to_string(name.size()) + " bytes long, more than the " + std::to_string(kMaxNameInCabinet) +
                  " that a cabinet holds of a name");

    auto [taken, fresh] = namesInCabinet_.emplace(name, lineNumber_);
    if (!fresh) return Fail(Quote(name) + " is already in the cabinet, from line " + std::to_string(taken->second));
    if (filesInCabinet_ == kMaxCabinetFiles)
      return Fail("more than " + std::to_string(kMaxCabinetFiles) + " files for one cabinet");
    ++filesInCabinet_;
    out_.entries.push_back({std::move(sourcePath), std::move(name), lineNumber_, out_.cabinetCount - 1});
  }

  // A field in double quotes ends at the first quote that a blank or the
  // line's end follows; a bare field at the first blank.
  static bool ReadField(std::string_view line, std::size_t& at, std::string& field) {
    if (line[at] != '"') {
      std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
      field = line.substr(at, end - at);
      at = end;
      return true;
    }
    for (std::size_t close = line.find('"', at + 1); close != std::string_view::npos;
         close = line.find('"', close + 1)) {
      if (close + 1 == line.size() || kBlanks.find(line[close + 1]) != std::string_view::npos) {
        field = line.substr(at + 1, close - at - 1);
        at = close + 1;
        return true;
      }
    }
    return false;
  }

  static void SkipBlanks(std::string_view line, std::size_t& at) {
    while (at < line.size() && kBlanks.find(line[at]) != std::string_view::npos) ++at;
  }

  // Keeps the first fault; the reading goes on, for the cabinet's target.
  void Fail(const std::string& reason) {
    if (failed_) return;
    failed_ = true;
    error_ = {lineNumber_, reason};
  }

  CabinetDirectives& out_;
  DirectiveError& error_;
  bool failed_ = false;
  int lineNumber_ = 0;
  bool explicitVariables_ = false;
  std::set<std::string> definedVariables_;
  // Names are unique over all the cabinets: the installer finds a file by
  // its name in its disk's cabinet, and the package check by its name alone.
  std::map<std::string, int> namesInCabinet_;
  std::size_t filesInCabinet_ = 0;  // in the cabinet the lines fill now
  int newCabinetLine_ = 0;
  CabinetCompression compressionType_ = CabinetCompression::kMszip;
  bool compressOn_ = true;
};

}  // namespace

std::string CabinetDirectives::CabinetPath(std::size_t cabinet) const {
  if (cabinet >= cabinetNames.size() || cabinetNames[cabinet].empty()) return {};
  const std::string& name = cabinetNames[cabinet];
  return diskDirectory.empty() ? name : JoinPath(diskDirectory, name);
}

bool ReadDirectives(std::string_view text, CabinetDirectives* directives, DirectiveError* error) {
  return DirectiveReader(directives, error).Read(text);
}

bool ReadDirectiveFile(const std::string& path, CabinetDirectives* directives, DirectiveError* error) {
  *directives = CabinetDirectives();
  auto fail = [&](const std::string& reason) {
    *error = {0, reason};
    return false;
  };
  Result<std::string> text = ReadWholeFile(path);
  if (!text) return fail(text.error());
  return ReadDirectives(*text, directives, error);
}

std::string FormatDirectiveError(const std::string& path, const DirectiveError& error) {
  if (error.line == 0) return path + ": " + error.reason;
  return path + ":" + std::to_string(error.line) + ": " + error.reason;
}
