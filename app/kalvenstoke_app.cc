// The run driver: parse the arguments, choose the pass, run its steps.
#include "app/kalvenstoke_app.h"

#include "app/arguments.h"
#include "builder/package_builder.h"

int CKalvenstokeApp::StartUp(const std::string& argumentText, const std::string& packagePath) {
  CPackageBuilder builder;
  Arguments arguments = ParseArguments(argumentText);
  bool cabinetPass = !arguments.cabinetPath.empty();
  if (!builder.Open(arguments.documentPath, /*createPackage=*/!cabinetPass, packagePath)) return 1;
  if (cabinetPass)
    RunCabinetPass(builder, arguments.cabinetPath);
  else
    RunBuildPass(builder);
  return builder.failed() ? 1 : 0;
}

void CKalvenstokeApp::RunCabinetPass(CPackageBuilder& builder, const std::string& cabinetPath) {
  builder.EmbedCabinet(cabinetPath);
  // A refused cabinet leaves the package as it was: nothing is committed.
  if (!builder.failed()) builder.CommitAndClose();
}

// The build pass, one step a line, in this order: each step reads what the
// steps before it wrote (the walk's file keys serve the registry import and
// the launch action; components find their key paths among the File and
// Registry rows; dialog controls add rows after all of those).
void CKalvenstokeApp::RunBuildPass(CPackageBuilder& builder) {
  // Every step writes text: without a code page that holds the document's
  // texts the pass cannot go on, and nothing is committed.
  if (!builder.ChooseCodePage()) return;
  // A name that Windows reads as a path or a device, and a file the package
  // cannot describe, stop the pass before any file is read or copied.
  builder.CheckNames("/KALVENSTOKE/INSTALL/DIRECTORY", "/KALVENSTOKE/SUPPORTFILES");
  if (builder.failed()) return;
  builder.CheckFileSizes("/KALVENSTOKE/INSTALL/DIRECTORY", "/KALVENSTOKE/SUPPORTFILES");
  if (builder.failed()) return;
  builder.WriteDirectiveHeader();
  std::string programFiles = builder.ChoosePlatform("/KALVENSTOKE/HEADER/PLATFORM");
  builder.AddDirectoryTree("/KALVENSTOKE/INSTALL/DIRECTORY", programFiles);
  builder.AddMediaRow();
  builder.ImportRegistrationScript("/KALVENSTOKE/SUPPORTFILES/REGFILE");
  builder.SetLicenseText("/KALVENSTOKE/SUPPORTFILES/LICENSEFILE");
  builder.AddLaunchAction("/KALVENSTOKE/SUPPORTFILES/LAUNCHEXE");
  builder.AddIcons("/KALVENSTOKE/SUPPORTFILES");
  builder.AddFonts("/KALVENSTOKE/SUPPORTFILES");
  builder.AddComponents("/KALVENSTOKE/INSTALL");
  builder.AddFeatures("/KALVENSTOKE/INSTALL", "");
  builder.AddFeatureComponents("/KALVENSTOKE/INSTALL");
  builder.SetPropertyFromDocument("ProductName", "/KALVENSTOKE/HEADER/NAME");
  builder.SetPropertyFromDocument("ProductVersion", "/KALVENSTOKE/HEADER/VERSION");
  builder.SetPropertyFromDocument("ProductCode", "/KALVENSTOKE/HEADER/PRODUCTCODE");
  builder.SetPropertyFromDocument("Manufacturer", "/KALVENSTOKE/HEADER/MANUFACTURER");
  builder.SetPropertyFromDocument("UpgradeCode", "/KALVENSTOKE/HEADER/UPGRADECODE");
  builder.AddUpgrades("/KALVENSTOKE/HEADER");
  builder.AddProgramEntry("/KALVENSTOKE/HEADER");
  builder.KeepSystemFolders();
  builder.SetSummaryProperty(2, "/KALVENSTOKE/HEADER/TITLE");
  builder.SetSummaryProperty(3, "/KALVENSTOKE/HEADER/DESCRIPTION");
  builder.SetSummaryProperty(4, "/KALVENSTOKE/HEADER/MANUFACTURER");
  builder.SetSummaryProperty(5, "/KALVENSTOKE/HEADER/KEYWORDS");
  builder.SetSummaryProperty(6, "/KALVENSTOKE/HEADER/COMMENTS");
  builder.SetPackageCode("/KALVENSTOKE/HEADER/PACKAGECODE");
  builder.SetSummaryTimes();
  builder.AddCustomDialogs("/KALVENSTOKE/UI");
  builder.LinkDialogSequence("/KALVENSTOKE/UI/DIALOGSEQUENCE");
  builder.MarkPlatform();
  builder.CommitAndClose();
}
