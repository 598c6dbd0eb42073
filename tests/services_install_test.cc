// Services, file types and actions at install and removal, installed for
// real under Wine: a service program and an action program cross-built with
// mingw-w64 from tests/windows/, the service registered and started by the
// install and gone after the removal, a file type's double-click command in
// HKEY_CLASSES_ROOT, and an action that fails rolling the whole install back.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "base/text.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

constexpr char kCrossCompiler[] = "x86_64-w64-mingw32-gcc";
constexpr char kServiceKey[] = "HKLM\\System\\CurrentControlSet\\Services\\KalvenstokeProbe";
constexpr char kCommandKey[] = "HKCR\\Kalvenstoke.Probe\\shell\\open\\command";
constexpr char kExtensionKey[] = "HKCR\\.kprobe";

bool CrossCompilerAvailable() { return RunProgram({kCrossCompiler, "--version"}).status == 0; }

// The Windows programs need the cross compiler: without it the test is
// skipped, except in CI, which must have it.
#define REQUIRE_CROSS_COMPILER()                                                            \
  do {                                                                                      \
    if (!CrossCompilerAvailable()) {                                                        \
      if (RunningInCi()) FAIL() << kCrossCompiler << " is missing; CI must have mingw-w64"; \
      GTEST_SKIP() << kCrossCompiler << " is not installed";                                \
    }                                                                                       \
  } while (0)

void CrossCompile(const std::string& source, const std::string& program) {
  scenario::Result built =
      RunProgram({kCrossCompiler, "-O2", "-s", "-o", program, SourceDir() + "/tests/windows/" + source});
  ASSERT_EQ(built.status, 0) << built.err;
}

// A 64-bit product of the service program and the action program, each the
// key path of its component; the service writes its marker when it starts,
// each action its own. `extraActions` are more ACTION elements.
void WriteProduct(const TempDir& dir, const std::string& extraActions) {
  fs::create_directories(dir / "files/Service Probe");
  CrossCompile("service_probe.c", dir / "files/Service Probe/probesvc.exe");
  CrossCompile("exit_probe.c", dir / "files/Service Probe/probe.exe");
  auto marker = [&](const std::string& name) { return Concatenate({"\"", WinePrefix::WindowsPath(dir / name), "\""}); };
  WriteFile(dir / "app.xml", R"(<KALVENSTOKE>
  <HEADER><NAME>Service Probe</NAME><VERSION>1.0</VERSION><PLATFORM>x64</PLATFORM>
    <PRODUCTCODE>{3E8A41C7-5D2B-4F60-9A17-C4B2E9D05A31}</PRODUCTCODE><MANUFACTURER>Kalvenstoke Tests</MANUFACTURER>
    <PACKAGECODE>{3E8A41C7-5D2B-4F60-9A17-C4B2E9D05A32}</PACKAGECODE></HEADER>
  <INSTALL>
    <DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Service Probe</NAME>
      <FILE><NAME>probesvc.exe</NAME><COMPONENT>Service</COMPONENT></FILE>
      <FILE><NAME>probe.exe</NAME><COMPONENT>Program</COMPONENT></FILE>
    </DIRECTORY>
    <COMPONENT><NAME>Service</NAME><DIRECTORY>files_Service Probe</DIRECTORY>
      <GUID>{3E8A41C7-5D2B-4F60-9A17-C4B2E9D05A33}</GUID></COMPONENT>
    <COMPONENT><NAME>Program</NAME><DIRECTORY>files_Service Probe</DIRECTORY>
      <GUID>{3E8A41C7-5D2B-4F60-9A17-C4B2E9D05A34}</GUID></COMPONENT>
    <FEATURE><NAME>Everything</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>
    <FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Service</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Program</COMPONENT></FEATURECOMPONENT>
    <SERVICE><NAME>KalvenstokeProbe</NAME><FILE>probesvc.exe</FILE><DISPLAYNAME>Kalvenstoke Probe</DISPLAYNAME>
      <DESCRIPTION>Notes that it started</DESCRIPTION><START>auto</START>
      <ARGUMENTS>)" + marker("service-started.txt") +
                                 R"(</ARGUMENTS></SERVICE>
    <FILETYPE><EXTENSION>kprobe</EXTENSION><PROGID>Kalvenstoke.Probe</PROGID><DESCRIPTION>Probe file</DESCRIPTION>
      <FILE>probe.exe</FILE><VERB><NAME>open</NAME><ARGUMENTS>)" +
                                 marker("opened.txt") + R"( 0 "%1"</ARGUMENTS></VERB></FILETYPE>
    <ACTION><NAME>ProbeInstalled</NAME><FILE>probe.exe</FILE>
      <ARGUMENTS>)" + marker("installed.txt") +
                                 R"( 0 [INSTALLDIR]</ARGUMENTS></ACTION>
    <ACTION><NAME>ProbeRemoving</NAME><FILE>probe.exe</FILE><WHEN>uninstall</WHEN><ELEVATED>no</ELEVATED>
      <ARGUMENTS>)" + marker("removing.txt") +
                                 R"( 0 removing</ARGUMENTS></ACTION>
    )" + extraActions + R"(
  </INSTALL>
</KALVENSTOKE>
)");
}

struct InstalledProbe {
  explicit InstalledProbe(const TempDir& dir) : wine(dir.path()) {}
  WinePrefix wine;
  std::string Folder() const { return wine.path() + "/drive_c/Program Files/Service Probe 1.0"; }
};

TEST(WineInstall, ServiceFileTypeAndActionsInstallAndGo) {
  REQUIRE_WINE();
  REQUIRE_CROSS_COMPILER();
  TempDir dir;
  WriteProduct(dir, "");
  fs::create_directories(dir / "staging");
  scenario::Result pack =
      RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", "app.xml"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  ExpectDocumentMatchesSchema(dir / "app.xml");

  InstalledProbe probe(dir);
  std::string failure;
  ASSERT_TRUE(probe.wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << probe.wine.creationSeconds() << " s\n";
  scenario::Result install = probe.wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  ASSERT_TRUE(Exists(probe.Folder() + "/probesvc.exe"));

  // The service: its program with its arguments, started with the system
  // (2), and started by the install, as its marker shows.
  const std::string programPath = "C:\\Program Files\\Service Probe 1.0\\";
  std::optional<RegistryKey> service = probe.wine.QueryKey(kServiceKey, /*view64=*/true);
  ASSERT_TRUE(service) << kServiceKey;
  // The installer writes the program's path quoted or, as Wine's does, as it
  // is; its arguments follow.
  std::string imagePath = (*service)["ImagePath"].data;
  if (imagePath.rfind('"', 0) == 0 && imagePath.find('"', 1) != std::string::npos)
    imagePath.erase(imagePath.find('"', 1), 1).erase(0, 1);
  EXPECT_EQ(imagePath, programPath + "probesvc.exe \"" + WinePrefix::WindowsPath(dir / "service-started.txt") + "\"");
  EXPECT_EQ((*service)["Start"], (RegistryValue{"REG_DWORD", "0x2"}));
  EXPECT_EQ((*service)["DisplayName"].data, "Kalvenstoke Probe");
  EXPECT_EQ(ReadFile(dir / "service-started.txt"), "started");

  // The file type: the extension names its ProgId, whose open command is
  // the program with the file's path.
  EXPECT_EQ(probe.wine.QueryKey(kExtensionKey, true), (RegistryKey{{"(Default)", {"REG_SZ", "Kalvenstoke.Probe"}}}));
  EXPECT_EQ(probe.wine.QueryKey(kCommandKey, true),
            (RegistryKey{{"(Default)",
                          {"REG_SZ", "\"" + programPath + "probe.exe\" \"" +
                                         WinePrefix::WindowsPath(dir / "opened.txt") + "\" 0 \"%1\""}}}));
  // A double-click: the shell runs that command line with the file's path.
  WriteFile(dir / "chart.kprobe", "chart");
  scenario::Result opened = probe.wine.Run({"start", "/wait", WinePrefix::WindowsPath(dir / "chart.kprobe")});
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(ReadFile(dir / "opened.txt"), WinePrefix::WindowsPath(dir / "chart.kprobe"));

  // The install's action ran once the files were in place; the removal's
  // did not.
  EXPECT_EQ(ReadFile(dir / "installed.txt"), "C:\\Program Files\\Service Probe 1.0\\");
  EXPECT_FALSE(Exists(dir / "removing.txt"));

  scenario::Result uninstall = probe.wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  EXPECT_EQ(ReadFile(dir / "removing.txt"), "removing");
  EXPECT_FALSE(probe.wine.QueryKey(kServiceKey, true));
  EXPECT_FALSE(probe.wine.QueryKey(kCommandKey, true));
  EXPECT_FALSE(probe.wine.QueryKey(kExtensionKey, true) && !probe.wine.QueryKey(kExtensionKey, true)->empty());
  EXPECT_FALSE(Exists(probe.Folder()));
}

// An action whose program exits with 1 fails the install: the installer
// rolls back what it did (files, service, file type) and reports it.
TEST(WineInstall, FailingActionRollsTheInstallBack) {
  REQUIRE_WINE();
  REQUIRE_CROSS_COMPILER();
  TempDir dir;
  WriteProduct(dir, "<ACTION><NAME>ProbeFails</NAME><FILE>probe.exe</FILE><ARGUMENTS>\"" +
                        WinePrefix::WindowsPath(dir / "failed.txt") + "\" 1 failing</ARGUMENTS></ACTION>");
  fs::create_directories(dir / "staging");
  scenario::Result pack =
      RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", "app.xml"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(pack.status, 0) << pack.err;

  InstalledProbe probe(dir);
  std::string failure;
  ASSERT_TRUE(probe.wine.Create(&failure)) << failure;
  scenario::Result install = probe.wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  EXPECT_NE(install.status, 0) << ReadFile(dir / "install.log");
  EXPECT_EQ(ReadFile(dir / "failed.txt"), "failing");
  EXPECT_FALSE(Exists(probe.Folder()));
  EXPECT_FALSE(probe.wine.QueryKey(kServiceKey, true));
  EXPECT_FALSE(probe.wine.QueryKey(kCommandKey, true));
}

}  // namespace
