// A product that changes the machine beyond its files, built with
// kalvenstoke-pack and installed for real under Wine: its launch condition
// refuses the install until the runtime its search looks for is in the
// registry; then the install puts its folders at the front and the end of
// the machine's PATH, which a new process sees, and writes its .ini line;
// the uninstall leaves the rest of PATH as it was and no .ini file.
#include <gtest/gtest.h>

#include "content/directory_keys.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

const char* const kMachineEnvironment = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char* const kRuntimeKey = "HKLM\\SOFTWARE\\Kalvenstoke Probe\\Runtime";
const char* const kProductCode = "{3C6F0B2A-91D4-4E7B-A5C8-6D2E0F1B4A70}";

std::string PackProduct(const ProductFolder& product) {
  WriteFile(product.dir / "src/Env Probe/readme.txt", "readme\r\n");
  WriteFile(product.dir / "src/Env Probe/bin/probe.txt", "probe\r\n");
  std::string top = product.dir / "src/Env Probe";
  std::string bin = top + "/bin";
  FlattenPath(top);
  FlattenPath(bin);
  WriteFile(product.document(),
            "<KALVENSTOKE><HEADER><NAME>Env Probe</NAME><VERSION>1.0</VERSION><PRODUCTCODE>" +
                std::string(kProductCode) +
                "</PRODUCTCODE><MANUFACTURER>Acme</MANUFACTURER>"
                "<PACKAGECODE>{3C6F0B2A-91D4-4E7B-A5C8-6D2E0F1B4A71}</PACKAGECODE></HEADER><INSTALL>"
                "<DIRECTORY><LOCALPATH>" +
                product.dir / "src" +
                "</LOCALPATH><NAME>Env Probe</NAME><INSTALLNAME>Env Probe</INSTALLNAME>"
                "<FILE><NAME>readme.txt</NAME><COMPONENT>Main</COMPONENT></FILE>"
                "<DIRECTORY><NAME>bin</NAME><FILE><NAME>probe.txt</NAME><COMPONENT>Tools</COMPONENT></FILE>"
                "</DIRECTORY></DIRECTORY>"
                "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
                top + "</DIRECTORY><GUID>" + TestGuid("env main") +
                "</GUID></COMPONENT>"
                "<COMPONENT><NAME>Tools</NAME><DIRECTORY>" +
                bin + "</DIRECTORY><GUID>" + TestGuid("env tools") +
                "</GUID></COMPONENT>"
                "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Tools</COMPONENT></FEATURECOMPONENT>"
                "<ENVIRONMENT><NAME>PATH</NAME><VALUE>[INSTALLDIR]bin</VALUE><ACTION>append</ACTION>"
                "<COMPONENT>Tools</COMPONENT></ENVIRONMENT>"
                "<ENVIRONMENT><NAME>PATH</NAME><VALUE>[INSTALLDIR]</VALUE><ACTION>prepend</ACTION>"
                "<COMPONENT>Main</COMPONENT></ENVIRONMENT>"
                "<SEARCH><PROPERTY>PROBERUNTIME</PROPERTY><REGISTRYKEY>" +
                kRuntimeKey +
                "</REGISTRYKEY><REGISTRYVALUE>Version</REGISTRYVALUE></SEARCH>"
                "<CONDITION><TEST>PROBERUNTIME OR Installed</TEST>"
                "<MESSAGE>Env Probe needs the Probe Runtime</MESSAGE></CONDITION>"
                "<INIFILE><NAME>probe.ini</NAME><SECTION>Paths</SECTION><KEY>Home</KEY><VALUE>[INSTALLDIR]</VALUE>"
                "<COMPONENT>Main</COMPONENT></INIFILE>"
                "</INSTALL></KALVENSTOKE>");
  scenario::Result pack = product.Pack();
  EXPECT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  return product.package();
}

TEST(WineInstall, ConditionSearchEnvironmentAndIniFileComeAndGo) {
  REQUIRE_WINE();
  ProductFolder product;
  const std::string package = PackProduct(product);
  ASSERT_FALSE(HasFailure());

  WinePrefix wine(product.dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  auto msiexec = [&](const std::string& mode, const std::string& log) {
    return wine.Msiexec(
        {mode, WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(product.dir / log)});
  };
  auto machinePath = [&]() -> std::string {
    std::optional<RegistryKey> environment = wine.QueryKey(kMachineEnvironment, /*view64=*/true);
    if (!environment || !environment->count("PATH")) return "";
    return environment->at("PATH").data;
  };
  const std::string folder = wine.ProgramFilesFolder() + "/Env Probe";
  const std::string iniFile = folder + "/probe.ini";
  const std::string pathBefore = machinePath();
  ASSERT_NE(pathBefore, "");

  // Without the runtime the condition is false: the install stops at the
  // launch conditions, a fatal error (1603, of which the exit status keeps
  // the low byte), and installs nothing. (Wine shows the MESSAGE only in a
  // message box, never in a silent install's log; the package's
  // LaunchCondition row holds it.)
  scenario::Result refused = msiexec("/i", "refused.log");
  EXPECT_EQ(refused.status, 1603 % 256);
  const std::string refusedLog = ReadFile(product.dir / "refused.log");
  EXPECT_NE(refusedLog.find(": LaunchConditions."), std::string::npos) << refusedLog;
  EXPECT_EQ(refusedLog.find("InstallFiles"), std::string::npos) << refusedLog;
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode));
  EXPECT_EQ(machinePath(), pathBefore);

  // The search finds the runtime's value, which makes the condition true.
  scenario::Result runtime =
      wine.Run({"reg", "add", kRuntimeKey, "/v", "Version", "/t", "REG_SZ", "/d", "4.2", "/f", "/reg:32"});
  ASSERT_EQ(runtime.status, 0) << runtime.err;
  scenario::Result installed = msiexec("/i", "install.log");
  ASSERT_EQ(installed.status, 0) << ReadFile(product.dir / "install.log");
  // The install folder goes at the front, its bin folder at the end, the
  // rest of PATH between them as it was.
  const std::string windowsFolder = "C:\\Program Files (x86)\\Env Probe\\";
  EXPECT_EQ(machinePath(), windowsFolder + ";" + pathBefore + ";" + windowsFolder + "bin");
  scenario::Result echo = wine.Run({"cmd", "/c", "echo", "%PATH%"});
  EXPECT_EQ(echo.out.find(windowsFolder + ";"), 0u) << echo.out;
  EXPECT_NE(echo.out.find(";" + windowsFolder + "bin"), std::string::npos) << echo.out;
  std::string ini = ReadFile(iniFile);
  EXPECT_NE(ini.find("[Paths]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Home=C:\\Program Files (x86)\\Env Probe\\"), std::string::npos) << ini;

  scenario::Result removed = msiexec("/x", "remove.log");
  ASSERT_EQ(removed.status, 0) << ReadFile(product.dir / "remove.log");
  // Each value goes with its separator. (Wine 8 takes a list's last item
  // without the ";" before it, which Windows removes as well: a trailing
  // ";" is Wine's, and PATH reads the same with it.)
  std::string pathAfter = machinePath();
  if (pathAfter == pathBefore + ";") pathAfter.pop_back();
  EXPECT_EQ(pathAfter, pathBefore);
  EXPECT_FALSE(Exists(iniFile));
  EXPECT_FALSE(Exists(folder)) << "left behind: " << folder;
}

}  // namespace
