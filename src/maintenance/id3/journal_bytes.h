#pragma once

// The bytes of the tag journal's records (trailer_batch.h, rename_journal.h):
// each record begins with its kind's mark and ends with a check sum of the
// bytes before it; numbers are stored as this computer stores them (only a
// run on the same computer reads the journal).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kvo::maintenance::journal {

inline std::uint64_t CheckSum(std::string_view bytes) {
  std::uint64_t sum = 14695981039346656037ULL;  // FNV-1a
  for (const char c : bytes) {
    sum ^= static_cast<unsigned char>(c);
    sum *= 1099511628211ULL;
  }
  return sum;
}

template <class Number>
void Put(std::string& out, Number number) {
  out.append(reinterpret_cast<const char*>(&number), sizeof number);
}

template <class Number>
bool Take(std::string_view& in, Number& number) {
  if (in.size() < sizeof number) return false;
  std::memcpy(&number, in.data(), sizeof number);
  in.remove_prefix(sizeof number);
  return true;
}

inline bool TakeBytes(std::string_view& in, std::size_t count, std::string& bytes) {
  if (in.size() < count) return false;
  bytes.assign(in.substr(0, count));
  in.remove_prefix(count);
  return true;
}

// A text: its length (4 bytes), then its bytes.
inline void PutText(std::string& out, std::string_view text) {
  Put(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

inline bool TakeText(std::string_view& in, std::string& text) {
  std::uint32_t length = 0;
  return Take(in, length) && TakeBytes(in, length, text);
}

// Ends a record begun at `start` of `out` with the check sum of its bytes.
inline void EndRecord(std::string& out, std::size_t start) {
  Put(out, CheckSum(std::string_view(out).substr(start)));
}

// Takes the check sum after `record` (whose bytes `in` held since its start);
// true when it is whole.
inline bool TakeEnd(std::string_view whole, std::string_view& rest) {
  const std::size_t length = whole.size() - rest.size();
  std::uint64_t stored = 0;
  return Take(rest, stored) && CheckSum(whole.substr(0, length)) == stored;
}

}  // namespace kvo::maintenance::journal
