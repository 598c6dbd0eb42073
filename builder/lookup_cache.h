// LookupCache: the case-blind lookups of the builder's steps (a component's
// first file, a feature's key, ...) answer the first row, in the database's
// order, whose column equals a text without regard to case, as the rows
// stand at the moment of the call. Each (table, compared column, answered
// column) is scanned once into an index, which answers until the table
// changes (TableChangeCount); then the next lookup scans it again. While an
// Indexed scope lives, the index is kept even across changes, for steps
// that add no rows to the tables they look up.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "installer/msi_api.h"

class LookupCache {
 public:
  std::string Find(MSIHANDLE database, const std::string& table, UINT compareField, const std::string& sought,
                   UINT resultField);

  // Indexing on for the scope's lifetime. A step makes one only when it adds
  // no rows to the tables it looks up; nested scopes keep the outer index.
  class Indexed {
   public:
    explicit Indexed(LookupCache& cache) : cache_(cache), wasIndexed_(cache.indexed_) { cache_.indexed_ = true; }
    ~Indexed() {
      cache_.indexed_ = wasIndexed_;
      if (!wasIndexed_) cache_.indexes_.clear();
    }
    Indexed(const Indexed&) = delete;
    Indexed& operator=(const Indexed&) = delete;

   private:
    LookupCache& cache_;
    bool wasIndexed_;
  };

 private:
  // Per (table, compared column, answered column), the answer of the first
  // row for each compared text, lower-cased.
  struct Index {
    unsigned long long changeCount = 0;  // the table's when it was scanned
    std::unordered_map<std::string, std::string> answers;
  };
  std::map<std::tuple<std::string, UINT, UINT>, Index> indexes_;
  bool indexed_ = false;
};
