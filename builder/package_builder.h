// CPackageBuilder: the one object of a run. It owns the open package, the
// loaded description document and the paths derived from the document path,
// and carries the little state that the steps of a pass hand to each other.
// Every step is one of its operations; each is defined in the room of its
// subsystem (content/, registry/, cabinet/, ui/), the properties and the
// bracket of the pass here in builder/.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/cabinet_limits.h"
#include "base/file_descriptor.h"
#include "base/key_set.h"
#include "builder/lookup_cache.h"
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

// --- content/: what the directory walk learnt of the tree -----------------
// The steps after the walk (components, features) check the document's
// references against it and resolve them to the keys the walk gave.
struct WalkedDirectory {
  std::string elementPath;  // the DIRECTORY element
  std::string folder;       // its source folder, as the document builds it
  std::string keyText;      // the flattened folder, before the key rule
  std::string key;          // its Directory key, suffixed when another folder had it
  // Its files and those below it: walkedFiles[firstFile, endFile).
  std::size_t firstFile = 0;
  std::size_t endFile = 0;
};
struct WalkedFile {
  std::string elementPath;  // the FILE element
  std::string name;
  std::string component;  // the component's key
  std::size_t directory;  // index in PassState::walkedDirectories
};

// What the steps of a pass hand to each other. The builder owns it; a step
// that is run on its own (in a test) may be given its state beforehand.
struct PassState {
  // The build-machine folders of the directories being walked, outermost
  // first, and the flattened key text of the top install directory.
  std::vector<std::string> sourceFolderStack;
  std::string topInstallDirectoryPath;
  // From a staged file's long name, as the document writes it, to its File
  // key; read when file references are expanded.
  std::map<std::string, std::string> fileKeyTable;
  // The staged copies this pass created, which a failed pass removes.
  std::vector<std::string> stagedCopies;
  // Run-wide counters: each starts at 1 and only counts up.
  int stagedNameCounter = 1;
  int fileSequenceCounter = 1;
  int featureDisplayCounter = 1;
  // Set at the directive file's first failure, which is reported once: the
  // lines that fail after it are its consequence.
  bool directiveFileFailed = false;
  // Where the next generated control of a custom dialog goes: set by its
  // frame, moved down by each control.
  int layoutX = 0;
  int layoutY = 0;
  int layoutWidth = 0;

  // --- files whose text reaches the package ------------------------------
  // The input file (registration script, license) whose text was the first
  // that the package could not hold, for the failure line that names it.
  std::string unstorableSource;

  // --- content/: the walk's Directory keys and what it walked ------------
  // Taken keys: the template's Directory rows and the tree's.
  KeySet directoryKeys;
  std::vector<WalkedDirectory> walkedDirectories;
  std::unordered_map<std::string, std::size_t> walkedFolders;  // lower-cased folder to its index
  std::vector<WalkedFile> walkedFiles;
  // The key each FEATURE element's row was written under, by its NAME
  // without blanks, lower-cased: a feature shortcut's is a File key.
  std::unordered_map<std::string, std::string> featureKeys;
  // The SHORTCUT elements whose folder text is no standard folder name, to
  // check once the walk has written every Directory row.
  std::vector<std::pair<std::string, std::string>> shortcutFolders;
  // The key of each COMPONENT element by its NAME without blanks, lower-
  // cased (the first of a name), read at the first lookup: the walk and the
  // registry import name components before their rows exist.
  std::unordered_map<std::string, std::string> componentKeys;
  bool componentKeysRead = false;

  // --- content/: short names ---------------------------------------------
  // The upper-cased short names of each folder: by the element path of the
  // element that holds its FILE, DIRECTORY or FONT elements, or by a
  // standard folder name.
  std::unordered_map<std::string, std::unordered_set<std::string>> shortNames;

  // --- content/: the platform, as ChoosePlatform read it -----------------
  bool x64 = false;

  // --- cabinet/: the cabinet that staged files fill now ------------------
  // A product too large for one cabinet is split: each staged file is
  // counted at the most room it can take (CabinetRoomFor), and the next
  // cabinet starts when it would not fit. `maxCabinetBytes` is the limit,
  // the installer's unless KALVENSTOKE_MAX_CABINET_SIZE sets a smaller one.
  unsigned long long maxCabinetBytes = kMaxCabinetBytes;
  int cabinetNumber = 1;  // its DiskId
  unsigned long long cabinetRoomTaken = kCabinetHeaderBytes;
  std::size_t cabinetFiles = 0;
  // AddMediaRow writes the row of the cabinet open at the time with a
  // LastSequence that covers every file still to come; a cabinet started
  // after it (by a font) takes that number over.
  bool openCabinetHasMediaRow = false;
  int openCabinetLastSequence = 0;
};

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
  // The package, its directive file and cabinets go beside the document,
  // named after it, unless `packagePath` names the package.
  bool Open(const std::string& documentPath, bool createPackage, const std::string& packagePath = "");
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
  // package path and at the directive file's path as it was.
  void CommitAndClose();

  // Whether a step met a failure the user must act on (an unreadable source
  // file, say); the pass still completes, but the run exits with status 1.
  bool failed() const { return failed_; }
  void ReportFailure(const std::string& line);
  // The same for one element of the document: the document, the element's
  // path, the value it holds and the reason.
  void ReportElementFailure(const std::string& elementPath, const std::string& value, const std::string& reason);

  // The open package (0 before Open and after CommitAndClose), the run's
  // paths and the state its steps hand on.
  MSIHANDLE database() const { return database_.get(); }
  RunPaths& paths() { return paths_; }
  const RunPaths& paths() const { return paths_; }
  PassState& state() { return state_; }
  const PassState& state() const { return state_; }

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
  // them in the package. Runs before any text is written; answers false,
  // having reported the failure, when no page holds every text.
  bool ChooseCodePage();
  // One summary information value: a number (VT_I2, VT_I4) or a text.
  void SetSummaryValue(int id, unsigned type, int number, const std::string& text);

  // --- content/: directories, files and shortcuts ------------------------
  // The directory walk: per DIRECTORY element its files (File rows, staged
  // copies, directive lines, shortcuts, SelfReg rows), then its Directory
  // row, then its children.
  void AddDirectoryTree(const std::string& path, const std::string& parentKeyText);
  void AddDirectoryFiles(MSIHANDLE fileView, const std::string& directoryPath);
  // Stages one file: File row, file key table entry, exclusive copy in the
  // staging folder, directive line. Answers its File key (the staged name),
  // empty when no row was written. An empty source folder means the folder
  // of the directory being walked. The File row states the size of the
  // source as it is opened and copied; the SIZE of the FILE or FONT element
  // at `elementPath`, when it gives another, is told in a warning line.
  std::string StageFile(MSIHANDLE fileView, const std::string& longName, const std::string& shortName,
                        const std::string& component, const std::string& elementPath, const std::string& sourceFolder);
  void WarnOfStatedSize(const std::string& elementPath, const std::string& name, unsigned long long size);
  std::string NextStagedName();
  // The SHORTNAME when it is a short name (8.3); else one generated from
  // the long name, unique among the short names of the folder (see
  // PassState::shortNames), files and folders alike.
  std::string ShortNameInFolder(const std::string& folder, const std::string& shortName, const std::string& longName);
  std::string CurrentSourceFolder() const;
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
                   const std::string& component);
  // The product's folder in the programs menu: its Directory row and the
  // RemoveFile row that takes it away with `component`.
  void AddProgramGroup(const std::string& component);
  // The Directory row of a standard folder (IsStandardFolder) that rows
  // name, when the template has none.
  void AddStandardFolderRow(const std::string& key);

  // --- cabinet/: directive file and media ---------------------------------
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
  void AddMediaRow();
  // Called for each file before it takes its sequence number: starts the
  // next cabinet of the set (its Media row, its directive lines) when the
  // open one could not hold `size` bytes more under `stagedName`.
  void MakeRoomInCabinet(unsigned long long size, const std::string& stagedName);

  // --- content/: components, features, icons and fonts ------------------
  void AddComponents(const std::string& path);
  // Chooses the component's key path from the File and Registry rows present
  // at the moment of the call (a Registry row wins); a component without one
  // gets a CreateFolder row. The name is given as written.
  void SetComponentKeyPath(const std::string& name);
  std::string FindComponentFileKey(const std::string& name);
  std::string FindComponentRegistryKey(const std::string& name);

  void AddFeatures(const std::string& path, const std::string& parent);
  // Answers the key the row was written under: the feature's NAME without
  // blanks, or for a feature shortcut the File key of its namesake component.
  std::string InsertFeatureRow(MSIHANDLE view, const std::string& name, const std::string& title,
                               const std::string& description, int level, const std::string& parent);
  bool FeatureExists(const std::string& name);
  // The key of the first Feature row whose key equals the name without
  // blanks, compared without regard to case; empty when there is none.
  std::string FindFeatureKey(const std::string& name);
  void AddFeatureComponents(const std::string& path);
  // Links the feature, found by its key without regard to case (or, for a
  // feature shortcut, by its namesake component's file), to the component.
  void InsertFeatureComponentRow(MSIHANDLE view, const std::string& feature, const std::string& component);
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
  void AddFonts(const std::string& path);

  // The component "Font" of a product whose fonts use it and whose document
  // declares no component of that name.
  void AddFontComponent();
  // Once every component and link is written: a permanent component for
  // each system folder that a feature installs a component into, which
  // creates the folder and keeps it when the product goes; linked to those
  // features.
  void KeepSystemFolders();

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
  // refused. Answers the folder that the top install directory goes into,
  // ProgramFiles64Folder for x64 (its Directory row written).
  std::string ChoosePlatform(const std::string& path);
  // For an x64 package, once every component is written: the platform in
  // the summary information and every component marked 64-bit, so that
  // its files go to the 64-bit system folders and its registry values to
  // the 64-bit view.
  void MarkPlatform();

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
  // REGFILE element at `path`, in document order, each of its component.
  void ImportRegistrationScript(const std::string& path);
  // A value under HKEY_CURRENT_USER\SOFTWARE\[Manufacturer]\[ProductName],
  // named and keyed by the value name without blanks; a name used before is
  // refused by the table.
  void InsertProductRegistryValue(const std::string& valueName, const std::string& valueText,
                                  const std::string& componentName);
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

  // --- ui/: the entry among installed programs ----------------------------
  // The help and about links from HELPLINK and ABOUTLINK; ARPPRODUCTICON
  // and the entry's DisplayIcon from HEADER/ICON, which must name an ICON
  // element. Runs once the features are written.
  void AddProgramEntry(const std::string& headerPath);

  // --- ui/: license text, launch action, custom dialogs, dialog chain ---
  // The license file's text in the license dialog's agreement control.
  void SetLicenseText(const std::string& path);
  // The launch program in the Binary table, its custom action, and the
  // Finish button of ExitDialog that runs it.
  void AddLaunchAction(const std::string& path);
  void InsertCustomActionRow(MSIHANDLE view, const std::string& name, const std::string& parameters);
  // Every custom dialog with its frame and its input controls.
  void AddCustomDialogs(const std::string& path);
  void AddCustomDialog(MSIHANDLE view, const std::string& dialogPath);
  // The eight frame controls and three button events of a custom dialog;
  // resets the control layout for the dialog's own controls.
  void AddDialogChrome(const std::string& name, const std::string& header, const std::string& description);
  void AddDialogControls(const std::string& dialogPath);
  // Answers whether the control takes the keyboard focus, which
  // AddDialogControls puts in the dialog's tab order, and tells whether it
  // keeps its value in a Registry row.
  bool AddDialogControl(MSIHANDLE view, const std::string& controlPath, const std::string& dialog,
                        const std::string& component, bool* keepsValue);
  void AddComboBoxItems(const std::string& controlPath);
  void AddRadioButtonItems(const std::string& controlPath);
  // The feature that the component of the dialogs' values joins.
  std::string DialogValuesFeature();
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
  // content/: the Directory key of the folder being walked, the key rule's
  // answer or, when an earlier folder has that key, the same with a numeric
  // suffix; records the folder. A folder that differs from an earlier one
  // only in case is refused, keeping that one's key.
  void TakeDirectoryKey(const std::string& elementPath, const std::string& keyText);
  // content/: the key of the directory that a COMPONENT's DIRECTORY text
  // names: of several folders with that key text, the one that holds the
  // component's files. Empty when it names none. `walked` indexes the walked
  // folders (components.cc).
  std::string ComponentDirectoryKey(const std::string& directoryText, const std::string& componentKey,
                                    const WalkedFolderIndex& walked);
  // content/: refuses each walked file whose component, by its key lower-
  // cased, installs into another directory than the file's folder.
  void CheckFileFolders(const std::unordered_map<std::string, std::string>& componentDirectories);
  // content/: after the walk, refuses each shortcut whose folder text names
  // no Directory row.
  void CheckShortcutFolders();
  // content/: after the walk, a CreateFolder row for each folder of the
  // tree, so that uninstalling removes it once it is empty.
  void AddTreeFolders();
  // content/: once the features are written, a shortcut whose target keys
  // no feature targets its file in the non-advertised form, [#FileKey].
  void TargetFilesOfShortcuts();
  // cabinet/: one line into the directive file, ended by CR LF.
  void WriteDirectiveLine(const std::string& line);
  // content/: the feature tree below one element, depth first.
  void AddFeatureLevel(MSIHANDLE view, const std::string& path, const std::string& parent);
  std::string FindFirstCaseBlind(const std::string& table, UINT compareField, const std::string& sought,
                                 UINT resultField);

  MsiHandle database_;
  DocumentRef document_;
  RunPaths paths_;
  PassState state_;
  LookupCache lookups_;
  // --- cabinet/directive_file.cc: the directive file, open for appending
  // from its header on (one write per line, none buffered), in a work folder
  // of its own until it is finished ---
  FileDescriptor directiveFile_;
  std::unique_ptr<WorkFolder> directiveWork_;
  // --- content/file_staging.cc: the copies' workers while a
  // ParallelStaging object lives, else none (copies made in StageFile) ---
  OrderedJobs* stagingJobs_ = nullptr;
  // --- registry/registry_rows.cc: the keys while a ProductValueKeys
  // object lives, else none (each value scans the table) ---
  ProductValueKeys* productValueKeys_ = nullptr;
  bool failed_ = false;
};
