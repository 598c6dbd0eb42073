// The installer's own rules, which the builder follows and the package check
// holds a package to: defined here once, so that the two cannot disagree.
// The numbers of the summary information's properties, the bits of the
// Component table's Attributes that say what a key path is, what the
// installer takes for a version, and on which Media row's disk a file lies.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

// Summary information properties, by the installer's numbers.
enum SummaryProperty : unsigned {
  kSummaryCodePage = 1,
  kSummaryTitle = 2,
  kSummarySubject = 3,
  kSummaryAuthor = 4,
  kSummaryKeywords = 5,
  kSummaryComments = 6,
  kSummaryTemplate = 7,        // platform;languages
  kSummaryRevisionNumber = 9,  // the package code
  kSummaryLastPrinted = 11,
  kSummaryCreated = 12,
  kSummaryLastSaved = 13,
  kSummaryPageCount = 14,  // the installer version the package needs
  kSummaryWordCount = 15,  // how the files are stored
  kSummaryCharacterCount = 16,
  kSummarySecurity = 19,
};

// Component attributes: the key path is a Registry row (else a File row),
// or an ODBC data source; the component is installed as 64-bit.
inline constexpr int kRegistryKeyPath = 0x4;
inline constexpr int kOdbcKeyPath = 0x20;
inline constexpr int kComponent64Bit = 0x100;

// File attribute: the file is not in a cabinet.
inline constexpr int kNoncompressed = 0x2000;

// A version the installer accepts: one to four fields of decimal digits
// joined by dots, the first two at most 255, the others at most 65535 (a
// fourth field the installer ignores). The failure says what is wrong
// ("field 2 is above 255").
Status CheckInstallerVersion(const std::string& text);

// The installer takes Media rows in the order of their LastSequence, DiskId
// between equals; a file lies on the first disk in that order whose
// LastSequence reaches the file's Sequence. `order` gives a disk's
// {LastSequence, DiskId}.
template <class Disk, class Order>
void SortInMediaOrder(std::vector<Disk>& disks, Order order) {
  std::stable_sort(disks.begin(), disks.end(), [&](const Disk& a, const Disk& b) { return order(a) < order(b); });
}

// The disk of a file among disks in that order; end() when the file lies
// past them all.
template <class Disk, class Order>
typename std::vector<Disk>::const_iterator DiskOfFile(const std::vector<Disk>& disks, int sequence, Order order) {
  return std::find_if(disks.begin(), disks.end(), [&](const Disk& disk) { return order(disk).first >= sequence; });
}
