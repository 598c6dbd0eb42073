// The run driver: parse the arguments, choose the pass, run its steps.
#include "app/kalvenstoke_app.h"

#include "app/arguments.h"
#include "builder/package_builder.h"
#include "installer/installer_rules.h"

int CKalvenstokeApp::StartUp(const std::string& argumentText, const OpenChoices& choices) {
  CPackageBuilder builder;
  Arguments arguments = ParseArguments(argumentText);
  bool cabinetPass = !arguments.cabinetPath.empty();
  if (!builder.Open(arguments.documentPath, /*createPackage=*/!cabinetPass, choices)) return 1;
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

// The build pass, one step a line, in this order: each step takes what the
// steps before it answered (the walk's file keys serve the registry import
// and the launch action, the walk's folders the components and features)
// or reads what they wrote (components find their key paths among the File
// and Registry rows; dialog controls add rows after all of those).
void CKalvenstokeApp::RunBuildPass(CPackageBuilder& builder) {
  // Every step writes text: without a code page that holds the document's
  // texts the pass cannot go on, and nothing is committed.
  const std::optional<WizardTranslation> wizard = builder.ChooseCodePage();
  if (!wizard) return;
  // A name that Windows reads as a path or a device, and a file the package
  // cannot describe, stop the pass before any file is read or copied.
  builder.CheckNames("/KALVENSTOKE/INSTALL/DIRECTORY", "/KALVENSTOKE/SUPPORTFILES");
  if (builder.failed()) return;
  builder.CheckFileSizes("/KALVENSTOKE/INSTALL/DIRECTORY", "/KALVENSTOKE/SUPPORTFILES");
  if (builder.failed()) return;
  FileStaging staging;
  staging.cabinets = builder.PlanCabinets();
  builder.WriteDirectiveHeader();
  const PlatformChoice platform = builder.ChoosePlatform("/KALVENSTOKE/HEADER/PLATFORM");
  const ScopeChoice scope = builder.ChooseInstallScope("/KALVENSTOKE/HEADER/SCOPE", platform);
  const DirectoryWalk walk = builder.AddDirectoryTree(staging, "/KALVENSTOKE/INSTALL/DIRECTORY", scope.programsFolder);
  builder.CheckShortcutFolders(walk);
  builder.ExpandShortcutArguments(staging.fileKeys);
  builder.AddTreeFolders(walk);
  builder.AddMediaRow(staging);
  std::string unstorableSource =
      builder.ImportRegistrationScript(staging.fileKeys, "/KALVENSTOKE/SUPPORTFILES/REGFILE", scope.scope);
  if (std::string license = builder.SetLicenseText("/KALVENSTOKE/SUPPORTFILES/LICENSEFILE"); unstorableSource.empty())
    unstorableSource = license;
  builder.SetWizardTexts(*wizard, "/KALVENSTOKE/UI");
  builder.AddLaunchAction(staging.fileKeys, "/KALVENSTOKE/SUPPORTFILES/LAUNCHEXE");
  builder.AddIcons("/KALVENSTOKE/SUPPORTFILES");
  builder.AddFonts(staging, "/KALVENSTOKE/SUPPORTFILES");
  builder.AddFileHashes(staging);
  builder.AddComponents(walk, "/KALVENSTOKE/INSTALL");
  builder.AddFeatures(walk, "/KALVENSTOKE/INSTALL");
  builder.TargetFileOfShortcutsWithoutFeature();
  builder.AddFeatureComponents("/KALVENSTOKE/INSTALL");
  builder.AddEnvironment("/KALVENSTOKE/INSTALL");
  builder.AddLaunchConditions("/KALVENSTOKE/INSTALL");
  builder.AddSearches("/KALVENSTOKE/INSTALL");
  builder.AddIniFiles("/KALVENSTOKE/INSTALL");
  // Services, file types and actions name installed files: they follow the
  // components, whose key paths a service's program must be.
  builder.AddServices(staging.fileKeys, "/KALVENSTOKE/INSTALL/SERVICE");
  builder.AddFileTypes(staging.fileKeys, "/KALVENSTOKE/INSTALL/FILETYPE");
  builder.AddInstallActions(staging.fileKeys, "/KALVENSTOKE/INSTALL/ACTION");
  builder.NameShortcutIconsByTarget("/KALVENSTOKE/SUPPORTFILES");
  builder.KeyProfileComponents(scope.scope);
  builder.SeparatePerUserValues();
  builder.ShowFirstPartDescription();
  builder.SetPropertyFromDocument("ProductName", "/KALVENSTOKE/HEADER/NAME");
  builder.SetPropertyFromDocument("ProductVersion", "/KALVENSTOKE/HEADER/VERSION");
  builder.SetPropertyFromDocument("ProductCode", "/KALVENSTOKE/HEADER/PRODUCTCODE");
  builder.SetPropertyFromDocument("Manufacturer", "/KALVENSTOKE/HEADER/MANUFACTURER");
  builder.SetPropertyFromDocument("UpgradeCode", "/KALVENSTOKE/HEADER/UPGRADECODE");
  builder.AddUpgrades("/KALVENSTOKE/HEADER");
  builder.AddProgramEntry("/KALVENSTOKE/HEADER", scope.scope);
  builder.KeepSystemFolders(platform);
  builder.SetSummaryProperty(kSummaryTitle, "/KALVENSTOKE/HEADER/TITLE");
  builder.SetSummaryProperty(kSummarySubject, "/KALVENSTOKE/HEADER/DESCRIPTION");
  builder.SetSummaryProperty(kSummaryAuthor, "/KALVENSTOKE/HEADER/MANUFACTURER");
  builder.SetSummaryProperty(kSummaryKeywords, "/KALVENSTOKE/HEADER/KEYWORDS");
  builder.SetSummaryProperty(kSummaryComments, "/KALVENSTOKE/HEADER/COMMENTS");
  builder.SetPackageCode("/KALVENSTOKE/HEADER/PACKAGECODE");
  builder.SetSummaryTimes();
  builder.AddCustomDialogs("/KALVENSTOKE/UI");
  builder.LinkDialogSequence("/KALVENSTOKE/UI/DIALOGSEQUENCE");
  builder.FollowInstallScope(scope);
  builder.MarkPlatform(platform);
  builder.CheckStagedLinks(staging);
  builder.CommitAndClose(staging.copies, unstorableSource);
}
