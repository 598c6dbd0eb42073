// KeySet: the keys of a table taken so far, and the next free key for a
// name. Two names that give the same key (the default values "@" of two
// registry keys, two folders whose flattened paths are alike) would collide
// on it and the later row would be lost; the later one gets the key with a
// numeric suffix instead ("Version_2").
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

class KeySet {
 public:
  // Marks a key as taken (a row already in the table).
  void Add(const std::string& key);

  // Whether the key is taken.
  bool Contains(const std::string& key) const { return taken_.contains(key); }

  // `key` itself when it is free, else the first free of key_2, key_3, ...;
  // the answer is taken from then on. Each suffix is tried at most once per
  // key, so thousands of equal names stay linear.
  std::string Take(const std::string& key);

 private:
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, int> nextSuffix_;
};
