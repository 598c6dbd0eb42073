// What the steps of a build pass hand on: each is made by one step and given
// to the steps after it, so that the order in which they must run shows in
// their signatures (see RunBuildPass).
//
//   ChoosePlatform   -> PlatformChoice  -> KeepSystemFolders, MarkPlatform,
//                                          ChooseInstallScope
//   ChooseInstallScope -> ScopeChoice   -> AddDirectoryTree, ImportRegistrationScript,
//                                          AddProgramEntry, FollowInstallScope
//   PlanCabinets     -> FileStaging     -> AddDirectoryTree, AddMediaRow,
//                                          AddFonts, CommitAndClose
//   AddDirectoryTree -> DirectoryWalk   -> CheckShortcutFolders,
//                                          AddTreeFolders, AddComponents,
//                                          AddFeatures
//   FileStaging::fileKeys              -> ImportRegistrationScript,
//                                          AddLaunchAction
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/cabinet_limits.h"
#include "base/file_hash.h"
#include "base/file_state.h"
#include "base/key_set.h"

// --- the package's platform, as ChoosePlatform read it --------------------
struct PlatformChoice {
  bool x64 = false;
  // The folder that the top install directory goes into.
  std::string programFilesFolder;
};

// --- whom the package installs for, as ChooseInstallScope read it --------
// HEADER/SCOPE: every user of the machine (the default), the installing
// user alone, or either, as the one who installs chooses (per user unless
// told otherwise).
enum class InstallScope { kMachine, kUser, kEither };
struct ScopeChoice {
  InstallScope scope = InstallScope::kMachine;
  // The folder that the top install directory goes into.
  std::string programsFolder;
};

// --- the staging of files and the cabinets they fill ----------------------
// From a staged file's long name, as the document writes it, to its File
// key; read when file references are expanded.
using FileKeyTable = std::map<std::string, std::string>;

// The cabinet that staged files fill now. A product too large for one
// cabinet is split: each staged file is counted at the most room it can take
// (CabinetRoomFor), and the next cabinet starts when it would not fit.
struct CabinetPlan {
  // The limit: the installer's, unless KALVENSTOKE_MAX_CABINET_SIZE sets a
  // smaller one.
  unsigned long long maxCabinetBytes = kMaxCabinetBytes;
  int cabinetNumber = 1;  // its DiskId
  unsigned long long roomTaken = kCabinetHeaderBytes;
  std::size_t files = 0;
  // AddMediaRow writes the row of the cabinet open at the time with a
  // LastSequence that covers every file still to come; a cabinet started
  // after it (by a font) takes that number over.
  bool openCabinetHasMediaRow = false;
  int openCabinetLastSequence = 0;
};

// Everything StageFile takes and counts: the walk and the fonts stage into
// one, the Media step reads how far it went, and a failed pass removes the
// copies it lists.
// The hash of a staged unversioned file, filled in when its copy is made
// (on a worker within ParallelStaging); `made` tells that the copy is whole
// and the hash that of its bytes.
struct StagedFileHash {
  std::string fileKey;
  FileHash hash;
  bool made = false;
};

// A staged name that is a hard link to its source: a snapshot only while
// nothing writes the source. `state` is what the last look after its read
// saw (on a worker within ParallelStaging); `made` tells that it was taken.
struct StagedLink {
  std::string path;  // of the staged name
  std::string sourcePath;
  FileState state;
  bool made = false;
};

struct FileStaging {
  CabinetPlan cabinets;
  // Run-wide counters: each starts at 1 and only counts up.
  int stagedNameCounter = 1;
  int fileSequenceCounter = 1;
  FileKeyTable fileKeys;
  // The staged copies this pass created.
  std::vector<std::string> copies;
  // How copies are made: a clone of the source's blocks until the file
  // system refuses one, then a hard link where one gives the same result.
  bool clonesRefused = false;
  int privateFolder = -1;  // whether the staging folder is ours alone; -1 not yet known
  // The unversioned files' hashes, in staging order, for the MsiFileHash
  // rows: a deque, since a worker holds on to its entry while others are
  // added.
  std::deque<StagedFileHash> hashes;
  // The staged names that are links, looked at again once all are staged;
  // a deque for the same reason. A source is linked once: a second link
  // would move the change time that the first one's look saw.
  std::deque<StagedLink> links;
  std::set<std::pair<unsigned long long, unsigned long long>> linkedSources;  // device, inode
};

// --- what the directory walk learnt of the tree ---------------------------
// The steps after the walk (components, features) check the document's
// references against it and resolve them to the keys the walk gave.
struct WalkedDirectory {
  std::string elementPath;  // the DIRECTORY element
  std::string folder;       // its source folder, as the document builds it
  std::string keyText;      // the flattened folder, before the key rule
  std::string key;          // its Directory key, suffixed when another folder had it
  // Its files and those below it: DirectoryWalk::files[firstFile, endFile).
  std::size_t firstFile = 0;
  std::size_t endFile = 0;
};
struct WalkedFile {
  // The FILE element, by its position among its folder's: a path of each
  // file held to the pass's end would cost more than the rest of it.
  int position = 0;
  std::string name;
  std::string component;  // the component's key
  std::size_t directory;  // index in DirectoryWalk::directories
};

// The upper-cased short names of each folder: by the element path of the
// element that holds its FILE, DIRECTORY or FONT elements, or by a standard
// folder name.
using ShortNameSets = std::unordered_map<std::string, std::unordered_set<std::string>>;

struct DirectoryWalk {
  std::vector<WalkedDirectory> directories;
  // A deque: grown by doubling, a vector of every file would hold up to
  // twice their room, and both its blocks while it moves.
  std::deque<WalkedFile> files;
  // The key text of the top install directory (its key, when another
  // folder had the one its text gives): top-level features install there.
  std::string topFolderKeyText;
  // The SHORTCUT elements whose folder text is no standard folder name, to
  // check once the walk has written every Directory row.
  std::vector<std::pair<std::string, std::string>> shortcutFolders;

  // --- the walk's own, while it goes ---
  // Taken keys: the template's Directory rows and the tree's.
  KeySet directoryKeys;
  std::unordered_map<std::string, std::size_t> folderIndex;  // lower-cased folder to its index
  // The build-machine folders of the directories being walked, outermost
  // first.
  std::vector<std::string> sourceFolderStack;
  ShortNameSets shortNames;

  // The FILE element of a walked file.
  std::string ElementPathOf(const WalkedFile& file) const {
    return directories[file.directory].elementPath + "/FILE[" + std::to_string(file.position) + "]";
  }
};
