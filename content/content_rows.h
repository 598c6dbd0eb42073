// The row writers of the install content that need nothing of a run: each
// writes one row through an open insert view, keys without blanks and
// directory texts through the directory key rule (directory_keys.h). The
// steps that call them (AddDirectoryTree, AddComponents, AddFonts, ...) are
// operations of CPackageBuilder, defined in this room.
#pragma once

#include <string>

#include "installer/msi_api.h"

// The Directory row of `keyText`, under `parentKeyText`: both pass the
// directory key rule; the name is "short|long".
void InsertDirectoryRow(MSIHANDLE view, const std::string& keyText, const std::string& longName,
                        const std::string& shortName, const std::string& parentKeyText);

// The SelfReg row that registers the staged file at install time.
void InsertSelfRegRow(MSIHANDLE view, const std::string& fileKey);

// A shortcut in the folder `folderText` to `target` (a File key, or a
// feature's key for an advertised shortcut); the description is its long
// name and its tooltip.
void InsertShortcutRow(MSIHANDLE view, const std::string& name, const std::string& shortName,
                       const std::string& description, const std::string& icon, const std::string& target,
                       const std::string& folderText, const std::string& component);

// The Directory row of a standard folder (AppDataFolder, SendToFolder, ...)
// under TARGETDIR: the installer sets its path.
void InsertStandardFolderRow(MSIHANDLE view, const std::string& key);

// The RemoveFile row that takes the folder itself away with `component`.
void InsertRemoveFileRow(MSIHANDLE view, const std::string& directoryText, const std::string& component);

// A Component row, with the key path and its attributes when they are
// known (else SetComponentKeyPath chooses them later). Answers whether the
// row was written.
bool InsertComponentRow(MSIHANDLE view, const std::string& name, const std::string& guid, const std::string& directory,
                        int attributes = 0, const std::string& keyPath = "");

// The CreateFolder row of a component without a key path: the directory
// given by its key, as it is.
void InsertCreateFolderRow(MSIHANDLE view, const std::string& directoryKey, const std::string& component);

// The Font row of a staged font file, its title read from the file.
void InsertFontRow(MSIHANDLE view, const std::string& fileKey);
