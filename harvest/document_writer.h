// The description document of a harvested folder: the folder tree as
// DIRECTORY and FILE elements, its components with codes that stay the
// same from release to release, one feature that holds them all, and the
// header that the build pass needs.
#pragma once

#include <string>

#include "harvest/folder_walk.h"

struct HarvestHeader {
  std::string name;
  std::string version;
  std::string manufacturer;
  std::string upgradeCode;  // upper case, in the installer's form
  std::string productCode;  // empty: made from the upgrade code and the version
  std::string packageCode;  // empty: none, a new one each build
};

struct HarvestOptions {
  // The folder on the build machine that holds the harvested folder, as the
  // top DIRECTORY's LOCALPATH (empty for the working folder).
  std::string localPath;
  std::string feature = "Complete";
  bool componentPerFile = false;
  bool fragment = false;  // only the INSTALL element
};

// Whether a file gets a component of its own even without
// --component-per-file: a program or library, which the installer's rules
// want as its component's key path so that its version governs repairs.
bool IsProgramOrLibrary(const std::string& fileName);

// The component code of a folder's or file's component: a name-based GUID
// of the upgrade code and the path below the harvested folder, case-blind,
// so that the same file keeps its code in every release of the product.
std::string ComponentCode(const std::string& upgradeCode, const std::string& relativePath);

// The product code when none is given: one per version of the product.
std::string DerivedProductCode(const std::string& upgradeCode, const std::string& version);

// The document text (UTF-8, one element a line, two blanks a level), the
// same bytes for the same tree and options. Every "${" of a name is written
// "$${", so that the document's variables never take a name for one.
std::string WriteHarvestDocument(const HarvestedFolder& tree, const HarvestHeader& header,
                                 const HarvestOptions& options);
