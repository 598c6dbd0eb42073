// CPackageBuilder: the one object of a run. It owns the open package, the
// loaded description document, the paths derived from the document path,
// the directive file being written, the lookups and the failure flag. What
// one step hands on to the next is a value that it returns and the next one
// takes (builder/step_values.h). Every step is one of its operations; each
// is defined in the room of its subsystem (content/, registry/, cabinet/,
// ui/), the properties and the bracket of the pass here in builder/.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/cabinet_limits.h"
#include "base/file_descriptor.h"
#include "base/key_set.h"
#include "base/result.h"
#include "builder/lookup_cache.h"
#include "builder/step_values.h"
#include "builder/wizard_text.h"
#include "document/xml_document.h"
#include "installer/msi_handle.h"
#include "installer/work_folder.h"

class OrderedJobs;
struct WalkedFolderIndex;

// The paths of a run: derived from the document path by Open, the staging
// folder from the system.
struct RunPaths {
  std::string documentPath;  // as given, for messages that name the document
  std::string packagePath;
  std::string directiveFilePath;
  std::string cabinetPath;
  std::string documentFolder;
  std::string stagingFolder;
};

// What a run's command line chooses beside its document and pass.
struct OpenChoices {
  // -o: the package's path, its directive file and cabinets beside it and
  // named after it; empty, beside the document and named after it.
  std::string packagePath;
  // -D: what ${NAME} in the document's texts stands for.
  DocumentVariables variables;
};

// ui/: one control of a custom dialog as it is laid out (ui/dialog_pages.h).
struct PlacedControl;
// content/: what a file's shortcuts say beyond their target (content/shortcut_details.h).
struct ShortcutDetails;

class CPackageBuilder {
 public:
  CPackageBuilder() = default;
  CPackageBuilder(const CPackageBuilder&) = delete;
  CPackageBuilder& operator=(const CPackageBuilder&) = delete;
  ~CPackageBuilder();

  // --- builder/: the bracket of every pass ---------------------------------
  // Derives the paths, loads the document and opens the package: in the
  // build pass a new one made from the template, in the cabinet pass the one
  // at the package path. Shows its message and answers false on failure,
  // having written nothing.
  bool Open(const std::string& documentPath, bool createPackage, const OpenChoices& choices = {});
  // The build pass's check of the document, run by Open before the package
  // is made: the schema's findings are warning lines (failures when
  // KALVENSTOKE_STRICT is set, as kalvenstoke-pack --strict sets it), and
  // CheckNeededValues. Answers false when the pass must not go on.
  bool CheckDocumentBeforeBuild();
  // Refuses an empty or missing NAME, a VERSION the installer cannot read,
  // a missing PRODUCTCODE, a code or component GUID that is no GUID, and
  // two components of one GUID (case aside).
  void CheckNeededValues(const std::string& headerPath, const std::string& componentsPath);
  // Commits the package into place, then the directive file that the pass
  // wrote, unless a step failed: a failed pass leaves whatever stood at the
  // package path and at the directive file's path as it was, and removes
  // the staged copies it made. `unstorableSource` is the input file whose
  // text was the first that the package could not hold, for the failure
  // line that names it (empty when none was, or no document text is meant).
  void CommitAndClose(const std::vector<std::string>& stagedCopies = {}, const std::string& unstorableSource = {});

  // Whether a step met a failure the user must act on (an unreadable source
  // file, say); the pass still completes, but the run exits with status 1.
  bool failed() const { return failed_; }
  void ReportFailure(const std::string& line);
  // The same for one element of the document: the document, the element's
  // path, the value it holds and the reason.
  void ReportElementFailure(const std::string& elementPath, const std::string& value, const std::string& reason);
  // The line that ReportElementFailure writes, for a step that answers it.
  std::string ElementFailureLine(const std::string& elementPath, const std::string& value,
                                 const std::string& reason) const;

  // The open package (0 before Open and after CommitAndClose) and the run's
  // paths.
  MSIHANDLE database() const { return database_.get(); }
  RunPaths& paths() { return paths_; }
  const RunPaths& paths() const { return paths_; }

  // --- builder/: properties and summary information -------------------
  void SetPropertyFromDocument(const std::string& name, const std::string& path);
  void SetProperty(const std::string& name, const std::string& value);
  void SetSummaryProperty(int id, const std::string& path);
  void SetSummaryText(int id, const std::string& value);
  // The package code (summary property 9) from the element at `path`, or,
  // when the document gives none, one made for this build.
  void SetPackageCode(const std::string& path);

  // --- builder/: reproducible packages ------------------------------------
  // The summary's times (created, last saved, last printed): the build's
  // time, SOURCE_DATE_EPOCH when it is set.
  void SetSummaryTimes();

  // --- builder/: upgrades --------------------------------------------------
  // Refuses a VERSION the installer cannot read; with an UPGRADECODE, the
  // Upgrade rows that replace older versions and detect newer ones, and
  // their properties among the secure ones.
  void AddUpgrades(const std::string& headerPath);

  // --- builder/: the package's code page and language --------------------
  // Chooses the code page of every text (HEADER/CODEPAGE, else the first
  // page of CodePageOrder that holds all the document's texts) and the
  // product's language (HEADER/LANGUAGE, else the page's own), and states
  // them in the package; a language with a translation of the wizard
  // (HEADER/LANGUAGE, else the page's own) has its texts taken first, so
  // that the page holds them too. Runs before any text is written; answers
  // the translation (empty for English), or nothing, having reported the
  // failure, when no page holds every text.
  std::optional<WizardTranslation> ChooseCodePage();
  // States the chosen page and language in the package: its code page,
  // the summary's, ProductLanguage and the summary's languages. Answers
  // false, having reported it, when one cannot be written.
  bool StateCodePage(unsigned page, int language);
  // One summary information value: a number (VT_I2, VT_I4) or a text; one
  // that cannot be written fails the pass.
  void SetSummaryValue(int id, unsigned type, int number, const std::string& text);

  // --- content/: directories, files and shortcuts ------------------------
  // The directory walk from the top directory at `path`, which goes into
  // the folder `parentKeyText`: per DIRECTORY element its files (File rows,
  // staged copies, directive lines, shortcuts, SelfReg rows), then its
  // Directory row, then its children. Answers what it walked, for the
  // checks and steps after it.
  DirectoryWalk AddDirectoryTree(FileStaging& staging, const std::string& path, const std::string& parentKeyText);
  // Once the walk has written every Directory row: refuses each shortcut
  // whose folder text names no Directory row.
  void CheckShortcutFolders(const DirectoryWalk& walk);
  // Once the walk is done: "[#long name]" in the shortcuts' ARGUMENTS
  // becomes the installed file's path, as in registry values.
  void ExpandShortcutArguments(const FileKeyTable& fileKeys);
  // Once the walk is done: a CreateFolder row for each folder of the tree,
  // so that uninstalling removes it once it is empty.
  void AddTreeFolders(const DirectoryWalk& walk);
  // Stages one file of `sourceFolder`: its staged name and copy, its File
  // row, its file key table entry and its directive line. Answers its File
  // key (the staged name). The File row states the size of the source as it
  // is opened and copied, and the version and languages of a Windows
  // program or library as its version resource gives them; the SIZE of the
  // FILE or FONT element at `elementPath`, when it gives another, is told
  // in a warning line. An unversioned file's hash is taken as it is copied,
  // into `staging.hashes`.
  std::string StageFile(FileStaging& staging, MSIHANDLE fileView, const std::string& longName,
                        const std::string& shortName, const std::string& component, const std::string& elementPath,
                        const std::string& sourceFolder);
  void WarnOfStatedSize(const std::string& elementPath, const std::string& name, unsigned long long size);
  // The SHORTNAME when it is a short name (8.3); else one generated from
  // the long name, unique among the short names of the folder in `taken`,
  // files and folders alike.
  std::string ShortNameInFolder(ShortNameSets& taken, const std::string& folder, const std::string& shortName,
                                const std::string& longName);
  // --- content/name_checks.cc: names Windows cannot hold -----------------
  // Refuses, before anything is read or staged, each name of the directory
  // tree under `directoryPath` and of the support files under
  // `supportPath` that Windows cannot hold as a file or folder name (see
  // WindowsNameFault): NAMEs and 8.3 SHORTNAMEs of folders, files and
  // fonts, shortcut names, and the NAMEs of icons, the license and the
  // launch program. The steps after it take those names as checked.
  void CheckNames(const std::string& directoryPath, const std::string& supportPath);
  void CheckTopFolderName(const std::string& namePath, const std::string& versionPath);
  void CheckDirectoryContentNames(const std::string& path);
  // Whether the element's text is a name Windows holds; reports it when not.
  bool CheckName(const std::string& path, const std::string& what);
  void CheckShortName(const std::string& path);
  void CheckShortcutName(const std::string& filePath);
  // --- content/file_staging.cc: files too large for a package ------------
  // Refuses, before anything is staged, every file of the directory tree
  // under `directoryPath` and every FONT under `supportPath` that holds
  // more than one cabinet can (a little under 2 GB).
  void CheckFileSizes(const std::string& directoryPath, const std::string& supportPath);
  void CheckDirectoryFileSizes(const std::string& path, const std::string& folder);
  void CheckFileSize(const std::string& sourcePath);
  // --- end of file_staging.cc's size checks ---
  // --- content/file_staging.cc: copies made on worker threads ------------
  // While a ParallelStaging object lives, StageFile still takes the staged
  // name, creates the copy and writes its row and directive line at once,
  // but hands the copying of the bytes to a few worker threads. The
  // object's end waits for every copy and reports the failed ones in
  // staging order; nothing that reads a staged copy may run before it.
  // Nested objects leave the outer one in charge.
  class ParallelStaging {
   public:
    explicit ParallelStaging(CPackageBuilder& builder);
    ~ParallelStaging();
    ParallelStaging(const ParallelStaging&) = delete;
    ParallelStaging& operator=(const ParallelStaging&) = delete;

   private:
    CPackageBuilder& builder_;
    std::unique_ptr<OrderedJobs> jobs_;  // empty when an outer object is in charge
  };
  // --- end of the parallel copies ---
  void AddShortcut(const std::string& name, const std::string& shortName, const std::string& description,
                   const std::string& icon, const std::string& target, const std::string& folderText,
                   const std::string& component, const ShortcutDetails& details);
  // What the FILE element at `filePath` says of all its shortcuts beyond
  // their target (ARGUMENTS, WORKINGDIRECTORY, SHOW, HOTKEY); a SHOW or
  // HOTKEY it cannot read is refused. The working folder is the file's own
  // folder `fileFolderKey` unless WORKINGDIRECTORY names another, which is
  // kept in `foldersToCheck` for CheckShortcutFolders.
  ShortcutDetails ReadShortcutDetails(const std::string& filePath, const std::string& fileFolderKey,
                                      std::vector<std::pair<std::string, std::string>>& foldersToCheck);
  // The product's folder in the programs menu: its Directory row and the
  // RemoveFile row that takes it away with `component`.
  void AddProgramGroup(ShortNameSets& shortNames, const std::string& component);
  // The Directory row of a standard folder (IsStandardFolder) that rows
  // name, when the template has none.
  void AddStandardFolderRow(const std::string& key);

  // --- content/: what the product sets and asks beyond files -------------
  // Each INSTALL/ENVIRONMENT at `installPath` (NAME, VALUE, ACTION set,
  // append or prepend, SCOPE machine or user, COMPONENT): an Environment
  // row that sets the variable, or adds its value to the list, while the
  // component is installed and takes it away with the component.
  void AddEnvironment(const std::string& installPath);
  // Each INSTALL/CONDITION (TEST, MESSAGE): a LaunchCondition row.
  void AddLaunchConditions(const std::string& installPath);
  // Each INSTALL/SEARCH (PROPERTY, and REGISTRYKEY with REGISTRYVALUE,
  // FOLDER with FILENAME, or COMPONENTGUID): its AppSearch row and locator
  // rows, the property among the secure ones.
  void AddSearches(const std::string& installPath);
  // Each INSTALL/INIFILE (NAME, DIRECTORY, SECTION, KEY, VALUE, ACTION
  // addline, createline or addtag, COMPONENT): an IniFile row, and in a
  // folder of the product's own a RemoveFile row that takes the file away.
  void AddIniFiles(const std::string& installPath);
  // --- end of what the product sets beyond files ---

  // --- cabinet/: directive file and media ---------------------------------
  // The run's cabinet limit (the installer's, or a smaller one from
  // KALVENSTOKE_MAX_CABINET_SIZE, for media of a given size and for trying a
  // split without gigabytes of files), with the first cabinet open.
  CabinetPlan PlanCabinets();
  // Starts the directive file in a work folder beside its path; nothing
  // reaches the path before FinishDirectiveFile.
  void WriteDirectiveHeader();
  void AppendDirectiveLine(const std::string& path);
  // A directive line of the cabinet maker's own (".New Cabinet").
  void AppendDirectiveCommand(const std::string& line);
  // Renames the complete directive file over its path, unless a step failed;
  // either way its work folder goes. Nothing to do without a header.
  void FinishDirectiveFile();
  // Where the directive file is written until then (empty outside).
  std::string DirectiveFileInProgress() const;
  // The Media row of the cabinet open now: LastSequence is 9999, or more
  // when the tree and the fonts hold more files. The rows of the cabinets
  // before it were written as each became full.
  void AddMediaRow(FileStaging& staging);
  // Called for each file before it takes its sequence number: counts it in
  // the open cabinet, after closing that one (StartNextCabinet) when it
  // could not hold `size` bytes more under `stagedName`.
  void PlaceInCabinet(FileStaging& staging, unsigned long long size, const std::string& stagedName);
  // Ends the open cabinet with the file staged last: its Media row written
  // (or, when AddMediaRow wrote it, given that LastSequence and the next
  // cabinet's row written), and the directive lines that start the next.
  void StartNextCabinet(FileStaging& staging);

  // --- content/: components, features, icons and fonts ------------------
  // The Component rows; the walk places each in the folder of its files.
  void AddComponents(const DirectoryWalk& walk, const std::string& path);
  // Chooses the component's key path from the File and Registry rows present
  // at the moment of the call (a Registry row wins); a component without one
  // gets a CreateFolder row. The name is given as written.
  void SetComponentKeyPath(const std::string& name);
  std::string FindComponentFileKey(const std::string& name);
  std::string FindComponentRegistryKey(const std::string& name);

  // The Feature tree of the FEATURE elements below `path`; top-level
  // features install into the walk's top directory.
  void AddFeatures(const DirectoryWalk& walk, const std::string& path);
  // Once the features are written: a shortcut whose target keys no feature
  // targets its file in the non-advertised form, [#FileKey].
  void TargetFileOfShortcutsWithoutFeature();
  // Answers the key the row was written under (FeatureRowKey). `display`
  // is its Display number, `directory` its folder (empty below the top).
  std::string InsertFeatureRow(MSIHANDLE view, const std::string& name, const std::string& title,
                               const std::string& description, int level, const std::string& parent,
                               const std::string& directory, int display);
  // The key a FEATURE's row is written under: its NAME without blanks, or
  // for a feature shortcut the File key of its namesake component.
  std::string FeatureRowKey(const std::string& name, const std::string& description);
  bool FeatureExists(const std::string& name);
  // The key of the first Feature row whose key equals the name without
  // blanks, compared without regard to case; empty when there is none.
  std::string FindFeatureKey(const std::string& name);
  void AddFeatureComponents(const std::string& path);
  // Links the feature, found by its key without regard to case (or, for a
  // feature shortcut, by its namesake component's file), to the component.
  void InsertFeatureComponentRow(MSIHANDLE view, const std::string& feature, const std::string& component);
  // The same through a view of its own; a name that no feature answers (a
  // product without features) links nothing.
  void LinkFeatureComponent(const std::string& feature, const std::string& component);
  // --- content/: the document's names resolved to keys ------------------
  // The key of the Feature row that a feature name means: a row keyed by
  // the name (without blanks and case), else the row of the FEATURE element
  // of that NAME (a feature shortcut's File key). Empty when none.
  std::string ResolveFeatureKey(const std::string& name);
  // The key of the component that a name means, without blanks and case:
  // a Component row (the template's, or one written), else a COMPONENT of
  // the document. Empty when none.
  std::string ResolveComponentKey(const std::string& name);
  // Whether the Directory table has a row of this key (compared with case,
  // as the installer does).
  bool DirectoryExists(const std::string& key);

  void AddIcons(const std::string& path);
  void AddFonts(FileStaging& staging, const std::string& path);
  // Once every file is staged (and every copy made): the MsiFileHash row of
  // each unversioned file, so that a repair leaves an unchanged file be.
  void AddFileHashes(const FileStaging& staging);
  // Last before the commit: refuses each staged link whose source was
  // written (or truncated, or given a mode or a name) after its read, since
  // its File row and hash no longer describe what the cabinet would get.
  void CheckStagedLinks(const FileStaging& staging);

  // The component "Font" of a product whose fonts use it and whose document
  // declares no component of that name.
  void AddFontComponent();
  // Once every component and link is written: a permanent component for
  // each system folder that a feature installs a component into, which
  // creates the folder and keeps it when the product goes; linked to those
  // features.
  void KeepSystemFolders(const PlatformChoice& platform);
  // --- content/per_user_data.cc: what one user owns and what all do -----
  // Once the components and their links are written: a component whose
  // HKEY_CURRENT_USER values sit beside per-machine data (other values, or
  // files) hands those values to a component of their own, "<name>.User",
  // in the same features, keyed on the first of them.
  void SeparatePerUserValues();
  // Once the shortcuts' targets are written: a component keyed on a file or
  // its folder that installs into a folder of the user's profile, or whose
  // non-advertised shortcut lies there, is keyed on a registry value of its
  // own under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, whichever the
  // install's context gives. A package that may install for one user
  // leaves this to FollowInstallScope, which keys them under the user's
  // own key.
  void KeyProfileComponents(InstallScope scope);
  // Once every Icon row is written: an advertised shortcut shows an icon
  // named with its component's key file's extension ("notes.ico.cmd"), a
  // copy of the ICON element's icon.
  void NameShortcutIconsByTarget(const std::string& supportPath);

  // The lookups above find the first row, in the database's order, whose
  // column equals a name without regard to case (LookupCache). While an
  // IndexedLookups object lives, each table is scanned once and every
  // lookup is answered from that scan; a step makes one only when it adds
  // no rows to the tables it looks up.
  class IndexedLookups : LookupCache::Indexed {
   public:
    explicit IndexedLookups(CPackageBuilder& builder) : LookupCache::Indexed(builder.lookups_) {}
  };

  // --- content/: the package's platform ---------------------------------
  // Reads HEADER/PLATFORM at `path`: x86 (the default) or x64, any other
  // refused. Answers it with the folder that the top install directory goes
  // into, ProgramFiles64Folder for x64 (its Directory row written).
  PlatformChoice ChoosePlatform(const std::string& path);
  // For an x64 package, once every component is written: the platform in
  // the summary information and every component marked 64-bit, so that
  // its files go to the 64-bit system folders and its registry values to
  // the 64-bit view.
  void MarkPlatform(const PlatformChoice& platform);

  // --- content/install_scope.cc: per-machine and per-user installs ------
  // Reads HEADER/SCOPE at `path`: machine (the default), user or either,
  // any other refused. Marks the package accordingly (ALLUSERS,
  // MSIINSTALLPERUSER, and for a user install the summary's "no elevation"
  // bit), refuses the fonts that an install for one user cannot place, and
  // answers the folder that the top install directory goes into: the
  // platform's Program Files, or for a user install the user's own
  // programs folder (LocalAppDataFolder\Programs, its rows written).
  ScopeChoice ChooseInstallScope(const std::string& path, const PlatformChoice& platform);
  // For an install that may be per user, once every row is written: refuses
  // the rows that need a machine install (services, the machine's
  // environment), gives every component that installs into the user's
  // profile, or places a shortcut there, a key path under the user's
  // registry, and a RemoveFile row to each profile folder the product
  // creates, so that removing the product takes them away.
  void FollowInstallScope(const ScopeChoice& scope);
  // The component of the user's programs folder, linked to every feature.
  void AddUserProgramsComponent();

  // --- cabinet/: the cabinet pass ---------------------------------------
  // Stores the cabinet file in the package's stream table, named after the
  // file without blanks, and with it the other cabinets of the set that the
  // Media rows name, found in the same folder. A stream of that name
  // already there stays. A file that is not the package's own cabinet (no
  // "MSCF" signature, another name than the Media row's, a File key
  // missing) is refused. Cabinets that would make the package pass what
  // the installer opens (2 GB) stay beside the package instead, as files
  // that its Media rows name.
  void EmbedCabinet(const std::string& cabinetPath);

  // --- registry/: the registration script and the Registry row writers --
  // Registry and RemoveRegistry rows from the registration script of every
  // REGFILE element at `path`, in document order, each of its component;
  // file references of the values expanded through `fileKeys`. Answers the
  // first script whose text the package could not hold, or empty. An
  // install that may be per user refuses the values and deletions of the
  // machine's keys (HKEY_LOCAL_MACHINE, HKEY_USERS).
  std::string ImportRegistrationScript(const FileKeyTable& fileKeys, const std::string& path,
                                       InstallScope scope = InstallScope::kMachine);
  // A value under HKEY_CURRENT_USER\SOFTWARE\[Manufacturer]\[ProductName],
  // named and keyed by the value name without blanks, its file references
  // expanded through `fileKeys`; a name used before is refused by the table.
  void InsertProductRegistryValue(const std::string& valueName, const std::string& valueText,
                                  const std::string& componentName, const FileKeyTable& fileKeys = FileKeyTable());
  // --- registry/registry_rows.cc: the Registry keys taken, read once ---
  // While a ProductValueKeys object lives, InsertProductRegistryValue finds
  // the keys taken in the set read at its start and kept since, instead of
  // scanning the Registry table for each value; the step that makes one
  // writes no other Registry rows while it lives. The step notes there the
  // components of its values, to finish each once when all are written.
  class ProductValueKeys {
   public:
    explicit ProductValueKeys(CPackageBuilder& builder);
    ~ProductValueKeys();
    ProductValueKeys(const ProductValueKeys&) = delete;
    ProductValueKeys& operator=(const ProductValueKeys&) = delete;

    KeySet keys;
    // The components noted, each name as written once, in the order noted.
    std::vector<std::string> components;
    void NoteComponent(const std::string& name);

   private:
    CPackageBuilder& builder_;
    bool inCharge_;
    std::unordered_set<std::string> noted_;
  };
  // --- end of the Registry keys read once ---

  // --- content/: services, file types and actions at install and removal --
  // Each runs once the components are written, so that a FILE reference
  // finds its File row and its component's key path (installed_programs.cc).
  // The File key and component of the FILE element that `fileName` names
  // (names compare without case); empty keys, having reported the element
  // at `elementPath`, when the document has no such FILE.
  struct InstalledProgram {
    std::string fileKey;
    std::string component;
  };
  InstalledProgram FindInstalledProgram(const FileKeyTable& fileKeys, const std::string& elementPath,
                                        const std::string& what);
  // ServiceInstall and ServiceControl rows of every SERVICE at `path`.
  void AddServices(const FileKeyTable& fileKeys, const std::string& path);
  // The Registry rows under HKEY_CLASSES_ROOT of every FILETYPE at `path`:
  // the extension, its ProgId, icon and verbs' command lines.
  void AddFileTypes(const FileKeyTable& fileKeys, const std::string& path);
  // The deferred custom actions of every ACTION at `path`, sequenced after
  // the files are installed or before they are removed.
  void AddInstallActions(const FileKeyTable& fileKeys, const std::string& path);

  // --- content/: the entry among installed programs -----------------------
  // The help and about links from HELPLINK and ABOUTLINK; ARPPRODUCTICON
  // and the entry's DisplayIcon from HEADER/ICON, which must name an ICON
  // element. Runs once the features are written. The DisplayIcon value goes
  // with the entry: the machine's, or for an install that may be per user
  // the installing user's when it is one (the root -1).
  void AddProgramEntry(const std::string& headerPath, InstallScope scope = InstallScope::kMachine);

  // --- ui/: license text, launch action, custom dialogs, dialog chain ---
  // The license file's text in the license dialog's agreement control.
  // Answers the license file when its text was the first that the package
  // could not hold, else empty.
  std::string SetLicenseText(const std::string& path);
  // The standard pages' texts in the product's language: the translation
  // that ChooseCodePage took, text by text, then each UI/TEXT of the
  // document (NAME, VALUE), which refuses a NAME that names no text.
  void SetWizardTexts(const WizardTranslation& translation, const std::string& uiPath);
  // The launch program in the Binary table, its custom action (file
  // references of its parameters expanded through `fileKeys`), and the
  // Finish button of ExitDialog that runs it.
  void AddLaunchAction(const FileKeyTable& fileKeys, const std::string& path);
  void InsertCustomActionRow(MSIHANDLE view, const std::string& name, const std::string& parameters,
                             const FileKeyTable& fileKeys);
  // Every custom dialog with its frame and its input controls.
  void AddCustomDialogs(const std::string& path);
  // The Dialog row and frame of one page of a custom dialog (from 1; a
  // dialog whose controls do not fit one page continues on further pages).
  void AddCustomDialog(MSIHANDLE view, const std::string& dialogPath, int page = 1);
  // The eight frame controls and three button events of a custom dialog.
  void AddDialogChrome(const std::string& name, const std::string& header, const std::string& description);
  // The dialog's controls, laid out on its pages (ui/dialog_pages.h), the
  // further pages' frames and the warning that names them.
  void AddDialogControls(const std::string& dialogPath);
  // Answers whether the control takes the keyboard focus, which
  // AddDialogControls puts in its page's tab order, and tells whether it
  // keeps its value in a Registry row.
  bool AddDialogControl(MSIHANDLE view, const PlacedControl& control, const std::string& page,
                        const std::string& component, bool* keepsValue);
  void AddComboBoxItems(const std::string& controlPath);
  void AddRadioButtonItems(const PlacedControl& control);
  // The feature that the component of the dialogs' values joins.
  std::string DialogValuesFeature();
  // The custom setup page opens with the description of the part at the
  // top of its tree, which the installer shows only once one is selected.
  void ShowFirstPartDescription();
  // The Back and Next events of the listed standard dialogs and the custom
  // dialogs rewired into one chain that ends at VerifyReadyDlg.
  void LinkDialogSequence(const std::string& path);
  // Points the first event of (dialog, control, event) at `argument`,
  // keeping its condition and ordering, or adds one with condition "1" and
  // ordering 1.
  void SetControlEvent(const std::string& dialog, const std::string& control, const std::string& event,
                       const std::string& argument);

  // --- document/ access for every step ---------------------------------
  std::string Text(const std::string& path) const;
  int Count(const std::string& path) const;
  // The element at `path` for a message: "path, line 5"; the path alone
  // when the document has no such element.
  std::string DescribeElement(const std::string& path) const;
  // Calls `visit` with the path of each element that `listPath` selects, in
  // document order: listPath + "[1]", listPath + "[2]", ...
  void ForEachElement(const std::string& listPath,
                      const std::function<void(const std::string& elementPath)>& visit) const;

 private:
  // content/: one DIRECTORY element of the walk and those below it. The top
  // directory's place and names are held by INSTALLDIR (see
  // directory_walk.cc).
  void WalkDirectory(DirectoryWalk& walk, FileStaging& staging, const std::string& path,
                     const std::string& parentKeyText, bool top);
  // content/: the FILE elements of one directory, with their shortcuts and
  // SelfReg rows.
  void AddDirectoryFiles(DirectoryWalk& walk, FileStaging& staging, MSIHANDLE fileView,
                         const std::string& directoryPath);
  // content/: the Directory key of the folder being walked, the key rule's
  // answer or, when an earlier folder has that key, the same with a numeric
  // suffix; records the folder. A folder that differs from an earlier one
  // only in case is refused, keeping that one's key.
  void TakeDirectoryKey(DirectoryWalk& walk, const std::string& elementPath, const std::string& keyText);
  // content/: the copy of a file taken under the first staged name free in
  // the staging folder, and the source opened (file_staging.cc).
  struct StagedCopy;
  StagedCopy CreateStagedCopy(FileStaging& staging, const std::string& sourcePath);
  // Whether the open source may be staged as a hard link to it: its
  // device and inode, which a link made then notes as linked, or none.
  std::optional<std::pair<unsigned long long, unsigned long long>> MayLinkTo(FileStaging& staging, int source);
  // content/: fills the copy now, or on a worker within ParallelStaging;
  // a failure is reported in staging order.
  void FillCopyInOrder(StagedCopy& staged);
  // content/: the key of the directory that a COMPONENT's DIRECTORY text
  // names: of several folders with that key text, the one that holds the
  // component's files. Empty when it names none. `walked` indexes the walked
  // folders (components.cc).
  std::string ComponentDirectoryKey(const DirectoryWalk& walk, const std::string& directoryText,
                                    const std::string& componentKey, const WalkedFolderIndex& walked);
  // content/: refuses each walked file whose component, by its key lower-
  // cased, installs into another directory than the file's folder.
  void CheckFileFolders(const DirectoryWalk& walk,
                        const std::unordered_map<std::string, std::string>& componentDirectories);
  // cabinet/: the Media row of one cabinet of the set, named after the
  // cabinet path; a row that cannot be written fails the pass.
  void WriteMediaRow(int diskId, int lastSequence);
  // cabinet/: one line into the directive file, ended by CR LF.
  void WriteDirectiveLine(const std::string& line);
  // cabinet/: the directive file's first failure, reported once: the lines
  // that fail after it are its consequence.
  void ReportDirectiveFailure(const Status& written);
  // content/: the feature tree below one element, depth first; each row
  // takes the next Display number.
  void AddFeatureLevel(MSIHANDLE view, const std::string& path, const std::string& parent,
                       const std::string& topDirectory, int& display);
  std::string FindFirstCaseBlind(const std::string& table, UINT compareField, const std::string& sought,
                                 UINT resultField);

  MsiHandle database_;
  DocumentRef document_;
  RunPaths paths_;
  LookupCache lookups_;
  // --- content/: the document's own keys, read at the first lookup that
  // the tables cannot answer: the walk and the registry import name
  // components before their rows exist, and a feature shortcut's row is
  // keyed by a File key. By NAME without blanks, lower-cased; the first of
  // a name. ---
  std::unordered_map<std::string, std::string> documentComponentKeys_;
  bool documentComponentKeysRead_ = false;
  std::unordered_map<std::string, std::string> documentFeatureKeys_;
  bool documentFeatureKeysRead_ = false;
  // --- cabinet/directive_file.cc: the directive file, open for appending
  // from its header on (one write per line, none buffered), in a work folder
  // of its own until it is finished ---
  FileDescriptor directiveFile_;
  std::unique_ptr<WorkFolder> directiveWork_;
  bool directiveFileFailed_ = false;
  // --- content/file_staging.cc: the copies' workers while a
  // ParallelStaging object lives, else none (copies made in StageFile) ---
  OrderedJobs* stagingJobs_ = nullptr;
  // --- registry/registry_rows.cc: the keys while a ProductValueKeys
  // object lives, else none (each value scans the table) ---
  ProductValueKeys* productValueKeys_ = nullptr;
  bool failed_ = false;
};
