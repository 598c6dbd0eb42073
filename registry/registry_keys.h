// The Registry keys taken so far, and the next free key for a value name.
// Two values whose names are equal without blanks (the default values "@" of
// two keys, say) would collide on the key and the later one would be lost;
// the later one gets the name with a numeric suffix instead ("Version_2").
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

class RegistryKeySet {
 public:
  // Marks a key as taken (a row already in the table).
  void Add(const std::string& key);

  // `key` itself when it is free, else the first free of key_2, key_3, ...;
  // the answer is taken from then on. Each suffix is tried at most once per
  // key, so a script of thousands of equal names stays linear.
  std::string Take(const std::string& key);

 private:
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, int> nextSuffix_;
};
