#include "tests/wine_prefix.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace scenario {

namespace fs = std::filesystem;

bool WineAvailable() {
  return RunProgram({"wine", "--version"}).status == 0 && RunProgram({"wineserver", "--version"}).status == 0;
}

bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

WinePrefix::WinePrefix(const std::string& folder)
    : folder_(folder), prefix_(folder + "/wine"), home_(folder + "/home") {
  fs::create_directories(home_);
}

WinePrefix::~WinePrefix() {
  if (!fs::exists(prefix_)) return;
  RunProgram({"wineserver", "-k"}, Environment());
  RunProgram({"wineserver", "-w"}, Environment());
}

std::vector<std::string> WinePrefix::Environment() const {
  return {
      "WINEPREFIX=" + prefix_,
      "WINEDEBUG=-all",
      // No Mono or Gecko set-up in a fresh prefix, and no menu entries
      // written into the home folder for the shortcuts of an install.
      "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
      "HOME=" + home_,
      "XDG_CONFIG_HOME=" + home_ + "/.config",
      "XDG_DATA_HOME=" + home_ + "/.local/share",
      "XDG_CACHE_HOME=" + home_ + "/.cache",
      // Headless: a silent install opens no window, and nothing should
      // appear on a developer's display either.
      "DISPLAY=",
      "WAYLAND_DISPLAY=",
  };
}

bool WinePrefix::Create(std::string* failure) {
  auto start = std::chrono::steady_clock::now();
  Result boot = Run({"wineboot", "--init"});
  // wineboot returns while the services it started still write the prefix;
  // the server ends once they are done.
  RunProgram({"wineserver", "-w"}, Environment());
  // A server that stays until the destructor ends it: otherwise every
  // command would start the server and the prefix's services anew, which
  // takes seconds each time. It goes to the background, so it must not
  // hold the output pipes.
  RunProgram({"sh", "-c", "exec wineserver --persistent </dev/null >/dev/null 2>&1"}, Environment());
  creationSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (boot.status != 0 || !fs::exists(prefix_ + "/drive_c/windows")) {
    *failure = "wineboot --init failed with status " + std::to_string(boot.status) + ":\n" + boot.err;
    return false;
  }
  return true;
}

Result WinePrefix::Run(const std::vector<std::string>& arguments) const {
  // The prefix's services, started by the first command, inherit its
  // outputs and live as long as the server: through pipes the command
  // would never seem to end. So the outputs go to files.
  std::string out = folder_ + "/wine.out", err = folder_ + "/wine.err";
  std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" </dev/null >\"$WINE_OUT\" 2>\"$WINE_ERR\"", "wine"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = Environment();
  environment.push_back("WINE_OUT=" + out);
  environment.push_back("WINE_ERR=" + err);
  auto start = std::chrono::steady_clock::now();
  Result result = RunProgram(argv, environment);
  lastSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

Result WinePrefix::Msiexec(const std::vector<std::string>& arguments) const {
  std::vector<std::string> withProgram{"msiexec"};
  withProgram.insert(withProgram.end(), arguments.begin(), arguments.end());
  return Run(withProgram);
}

std::string WinePrefix::WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + fs::absolute(unixPath).string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string WinePrefix::ProgramFilesFolder() const {
  std::string x86 = prefix_ + "/drive_c/Program Files (x86)";
  return fs::exists(x86) ? x86 : prefix_ + "/drive_c/Program Files";
}

std::string WinePrefix::FontsFolder() const { return prefix_ + "/drive_c/windows/Fonts"; }

std::string WinePrefix::UserFolder() const {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(prefix_ + "/drive_c/users", ec))
    if (entry.path().filename() != "Public") return entry.path().string();
  return prefix_ + "/drive_c/users/" + (std::getenv("USER") ? std::getenv("USER") : "");
}

std::string WinePrefix::ProgramMenuFolder() const {
  return UserFolder() + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
}

std::string WinePrefix::LocalAppDataFolder() const { return UserFolder() + "/AppData/Local"; }

std::string WinePrefix::StartupFolder() const { return ProgramMenuFolder() + "/StartUp"; }

std::string WinePrefix::SendToFolder() const { return UserFolder() + "/AppData/Roaming/Microsoft/Windows/SendTo"; }

std::vector<std::string> WinePrefix::DesktopFolders() const {
  return {UserFolder() + "/Desktop", prefix_ + "/drive_c/users/Public/Desktop"};
}

std::optional<RegistryKey> WinePrefix::QueryKey(const std::string& key, bool view64) const {
  Result query = Run({"reg", "query", key, view64 ? "/reg:64" : "/reg:32"});
  if (query.status != 0) return std::nullopt;
  // Lines of values read "    NAME    TYPE    DATA" below the key's line.
  RegistryKey values;
  std::istringstream lines(query.out);
  std::string line;
  const std::string gap = "    ";
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(gap, 0) != 0) continue;
    std::size_t type = line.find(gap + "REG_", gap.size());
    if (type == std::string::npos) continue;
    std::string name = line.substr(gap.size(), type - gap.size());
    std::size_t typeStart = type + gap.size();
    std::size_t data = line.find(gap, typeStart);
    RegistryValue value;
    value.type = line.substr(typeStart, data == std::string::npos ? std::string::npos : data - typeStart);
    if (data != std::string::npos) value.data = line.substr(data + gap.size());
    values[name] = value;
  }
  return values;
}

std::optional<std::string> WinePrefix::ExportKey(const std::string& key) const {
  std::string file = folder_ + "/export.reg";
  fs::remove(file);
  Result exported = Run({"reg", "export", key, WindowsPath(file), "/reg:32", "/y"});
  if (exported.status != 0 || !fs::exists(file)) return std::nullopt;
  // reg writes UTF-16LE after a byte order mark.
  std::string bytes = ReadFile(file);
  if (bytes.rfind("\xff\xfe", 0) == 0) bytes.erase(0, 2);
  gsize length = 0;
  gchar* text =
      g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "UTF-16LE", nullptr, &length, nullptr);
  if (!text) return std::nullopt;
  std::string utf8(text, length);
  g_free(text);
  return utf8;
}

}  // namespace scenario
