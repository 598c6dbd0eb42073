// Free keys for names that may collide.
#include "base/key_set.h"

// Hands out distinct keys, numbering repeats from 2.
void KeySet::Add(const std::string& key) { taken_.insert(key); }

std::string KeySet::Take(const std::string& key) {
  if (taken_.insert(key).second) return key;
  int& suffix = nextSuffix_.try_emplace(key, 2).first->second;
  for (;;) {
    // The candidate may itself be taken already, so the loop goes on.
    std::string candidate = key + "_" + std::to_string(suffix++);
    if (taken_.insert(candidate).second) return candidate;
  }
}
