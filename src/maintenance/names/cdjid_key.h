#pragma once

// CDJIDs as the library database compares them when it matches tracks with
// albums ("Albums.CDJID = Tracks.CDJID", "CDJID IN (SELECT CDJID FROM
// Albums ...)"): text without regard to ASCII letter case (the columns'
// NOCASE), a blob byte for byte and never equal to a text. A null CDJID
// matches none: callers pass over it. Queries read a CDJID with
// "typeof(CDJID) = 'blob'" beside it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/text.h"

namespace kvo::maintenance {

// The key of a CDJID: equal keys for CDJIDs the database finds equal.
inline void CdjidKey(std::string& key, std::string_view cdjid, bool blob) {
  key.assign(1, blob ? 'b' : 't');
  for (const char c : cdjid) key += blob ? c : LowerAscii(c);
}

// Values by CDJID, looked up as rows are read: rows of one album follow each
// other, so the last look-up is kept.
template <class Value>
class CdjidLookup {
 public:
  // The CDJID's value, made when absent.
  Value& Add(std::string_view cdjid, bool blob) {
    last_.reset();
    CdjidKey(key_, cdjid, blob);
    return values_[key_];
  }

  // The CDJID's value, or null.
  Value* Find(std::string_view cdjid, bool blob) {
    if (!last_ || last_blob_ != blob || *last_ != cdjid) {
      CdjidKey(key_, cdjid, blob);
      const auto found = values_.find(key_);
      found_ = found == values_.end() ? nullptr : &found->second;
      last_ = cdjid;
      last_blob_ = blob;
    }
    return found_;
  }

 private:
  std::unordered_map<std::string, Value> values_;  // by CdjidKey
  std::string key_;
  std::optional<std::string> last_;  // the CDJID last looked up, as read
  bool last_blob_ = false;
  Value* found_ = nullptr;  // its value
};

}  // namespace kvo::maintenance
