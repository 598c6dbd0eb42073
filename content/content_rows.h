// The row writers of the install content that need nothing of a run: each
// writes one row through an open insert view, keys without blanks and
// directory texts through the directory key rule (directory_keys.h), and
// answers whether the row was written. The
// steps that call them (AddDirectoryTree, AddComponents, AddFonts, ...) are
// operations of CPackageBuilder, defined in this room.
#pragma once

#include <string>

#include "base/file_hash.h"
#include "base/file_version.h"
#include "content/shortcut_details.h"
#include "installer/msi_api.h"

// The Icon key of an ICON element's NAME, by which shortcuts and the entry
// among installed programs name it: NameKey of the name, but a name beyond
// ASCII keeps its extension at the end ("значок.ico" as "znachok_" and the
// hash, then ".ico"), since the installer reads an icon's kind from it.
std::string IconKey(const std::string& name);

// The Directory row of `keyText`, under `parentKeyText`: both pass the
// directory key rule; the name is "short|long".
bool InsertDirectoryRow(MSIHANDLE view, const std::string& keyText, const std::string& longName,
                        const std::string& shortName, const std::string& parentKeyText);

// The File row of a staged file: its staged name as key, its component's
// key, "short|long" names, its size, its version and languages (null when
// empty) and its Sequence number. Answers whether the row was written.
bool InsertFileRow(MSIHANDLE view, const std::string& fileKey, const std::string& component, const std::string& names,
                   unsigned long long size, const FileVersion& version, int sequence);

// The MsiFileHash row of an unversioned staged file.
bool InsertMsiFileHashRow(MSIHANDLE view, const std::string& fileKey, const FileHash& hash);

// The SelfReg row that registers the staged file at install time.
bool InsertSelfRegRow(MSIHANDLE view, const std::string& fileKey);

// A shortcut in the folder `folderText` to `target` (a File key, or a
// feature's key for an advertised shortcut); the description is its long
// name and its tooltip; `details` its arguments, working folder, hot key
// and window.
bool InsertShortcutRow(MSIHANDLE view, const std::string& name, const std::string& shortName,
                       const std::string& description, const std::string& icon, const std::string& target,
                       const std::string& folderText, const std::string& component,
                       const ShortcutDetails& details = {});

// The Directory row of a standard folder (AppDataFolder, SendToFolder, ...)
// under TARGETDIR: the installer sets its path.
bool InsertStandardFolderRow(MSIHANDLE view, const std::string& key);

// The RemoveFile row that takes the folder itself away with `component`.
bool InsertRemoveFileRow(MSIHANDLE view, const std::string& directoryText, const std::string& component);

// A Component row, with the key path and its attributes when they are
// known (else SetComponentKeyPath chooses them later).
bool InsertComponentRow(MSIHANDLE view, const std::string& name, const std::string& guid, const std::string& directory,
                        int attributes = 0, const std::string& keyPath = "");

// A CreateFolder row: `component` creates the directory given by its key,
// as it is (a component without a key path, a folder of the tree, a system
// folder kept).
bool InsertCreateFolderRow(MSIHANDLE view, const std::string& directoryKey, const std::string& component);

// The Font row of a staged font file, its title read from the file.
bool InsertFontRow(MSIHANDLE view, const std::string& fileKey);
