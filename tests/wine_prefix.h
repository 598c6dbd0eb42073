// A throw-away Wine installation for real installs: a fresh prefix and a
// home folder inside a test's own temporary folder, so that an install
// touches nothing of the machine's (Wine links the desktop and documents
// folders of a prefix to $HOME), and the readers that check what landed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/scenario.h"

namespace scenario {

// Whether `wine` and `wineserver` can be started.
bool WineAvailable();

// Real installs need Wine. In CI (CI=true) its absence is a failure, since
// the real-install tests must run there; elsewhere the test is skipped.
#define REQUIRE_WINE()                                                             \
  do {                                                                             \
    if (!::scenario::WineAvailable()) {                                            \
      if (::scenario::RunningInCi()) FAIL() << "wine is missing; CI must have it"; \
      GTEST_SKIP() << "wine is not installed";                                     \
    }                                                                              \
  } while (0)

bool RunningInCi();

// One value as `wine reg query` prints it: its type (REG_SZ, REG_DWORD, …)
// and its data in reg's notation (0x1f for a dword, hex digits for binary,
// strings joined by \0 for a multi-string).
struct RegistryValue {
  std::string type;
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// The value names of a key (the default value as "(Default)") to their values.
using RegistryKey = std::map<std::string, RegistryValue>;

class WinePrefix {
 public:
  // The prefix lives in folder/wine, its home in folder/home; the outputs
  // of the last command in folder/wine.out and folder/wine.err.
  explicit WinePrefix(const std::string& folder);
  ~WinePrefix();  // stops the prefix's wineserver
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  // Makes the prefix (wineboot --init) and waits until it has settled.
  // On failure `failure` tells what wineboot said.
  bool Create(std::string* failure);
  double creationSeconds() const { return creationSeconds_; }

  // Runs a Windows program of the prefix (`wine` + arguments) until it
  // ends; lastSeconds() is how long it took.
  Result Run(const std::vector<std::string>& arguments) const;
  double lastSeconds() const { return lastSeconds_; }

  // `msiexec` with these arguments; an install (`/i PACKAGE /qn`) returns
  // once the installer is done.
  Result Msiexec(const std::vector<std::string>& arguments) const;

  // The Windows name of a Unix path, through the prefix's Z: drive.
  static std::string WindowsPath(const std::string& unixPath);

  // Unix paths of the folders a package's files and shortcuts land in.
  // A 32-bit package ("Intel" platform) in a 64-bit prefix installs under
  // "Program Files (x86)", as on 64-bit Windows.
  std::string ProgramFilesFolder() const;
  std::string FontsFolder() const;
  std::string ProgramMenuFolder() const;
  std::string StartupFolder() const;
  std::string SendToFolder() const;
  // The desktops a shortcut may land on: the user's and the common one.
  std::vector<std::string> DesktopFolders() const;
  // The user's own profile folder, and its local application data, where
  // a package installed for that user alone puts its programs.
  std::string ProfileFolder() const { return UserFolder(); }
  std::string LocalAppDataFolder() const;

  // The values of a registry key, or nothing when the key does not exist.
  // A 32-bit package writes HKEY_LOCAL_MACHINE\Software through the 32-bit
  // view of the registry, so that is the view read unless `view64` asks
  // for the 64-bit one, which a 64-bit package writes.
  std::optional<RegistryKey> QueryKey(const std::string& key, bool view64 = false) const;
  // The key as `reg export` writes it (from the 32-bit view), in UTF-8: its
  // names and values exactly as stored, whatever the console's code page.
  std::optional<std::string> ExportKey(const std::string& key) const;

  const std::string& path() const { return prefix_; }

 private:
  std::vector<std::string> Environment() const;
  std::string UserFolder() const;

  std::string folder_;
  std::string prefix_;
  std::string home_;
  double creationSeconds_ = 0;
  mutable double lastSeconds_ = 0;
};

}  // namespace scenario
