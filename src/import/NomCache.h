// TNomCache: the importer's memory of one nomenclature table, cleared texts
// (NormalizeName) mapped to the ids of their rows. Keys compare byte for
// byte (case-sensitive), so a key is found wherever it stands.
#pragma once

#include <map>
#include <string>

namespace keltrix {

class TNomCache {
 public:
  // The id held for Key, 0 when none is held.
  int Find(const std::string& Key) const {
    const auto it = ids_.find(Key);
    return it == ids_.end() ? 0 : it->second;
  }
  // Holds Key with Id. A key held already keeps its earlier id, and an id
  // of 0 or less is never held: it is a lookup's failure, not a row.
  void Add(const std::string& Key, int Id) {
    if (Id > 0) ids_.emplace(Key, Id);
  }
  void Clear() { ids_.clear(); }
  int Count() const { return static_cast<int>(ids_.size()); }

 private:
  std::map<std::string, int> ids_;
};

}  // namespace keltrix
