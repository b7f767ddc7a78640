/*
 * Turns SQL text into a short phrase for error messages. The text is split into words, the first
 * word selects the kind of action, and the table name is looked up after the keyword that
 * introduces it. This is a scan for keywords, not a parse, and a statement that yields no table
 * name is described by its opening text instead.
 */
#include "platform/db/statement_subject.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <vector>

#include "common/text.h"

namespace kvo::db {
namespace {

// The statement's words and names, in order: a quoted name ("x", [x], `x`) is
// one word without its quotes; punctuation ends a word.
std::vector<std::string> Words(std::string_view sql, std::size_t most) {
  // The limit keeps the work small for a statement with very many rows. For example, INSERT INTO
  // [my table] (a) gives INSERT, INTO, my table, (, a and ).
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < sql.size() && words.size() < most) {
    const char c = sql[at];
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++at;
      continue;
    }
    const char close = c == '"' ? '"' : c == '[' ? ']'
                                    : c == '`'   ? '`'
                                                 : '\0';
    if (close != '\0') {
      const std::size_t end = sql.find(close, at + 1);
      // A quote that is never closed takes the rest of the text as its word, and the scan then
      // ends.
      words.emplace_back(sql.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
      at = end == std::string_view::npos ? sql.size() : end + 1;
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') {
      // Punctuation is kept as a word of its own, so NameAfter can recognise the dot in a
      // qualified name.
      words.emplace_back(1, c);
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) != 0 || sql[end] == '_')) ++end;
    words.emplace_back(sql.substr(at, end - at));
    at = end;
  }
  return words;
}

bool Is(const std::string& word, std::string_view keyword) { return EqualsNoCase(word, keyword); }

// The name after the first word `after` (and the words `skip` that may follow it), or "".
std::string NameAfter(const std::vector<std::string>& words, std::string_view after,
                      std::initializer_list<std::string_view> skip = {}) {
  for (std::size_t n = 0; n < words.size(); ++n) {
    if (!Is(words[n], after)) continue;
    std::size_t name = n + 1;
    // With UPDATE OR IGNORE Tracks, the name starts at OR, passes IGNORE and stops at Tracks. If
    // the words run out, the result is empty.
    while (name < words.size() && std::any_of(skip.begin(), skip.end(), [&](std::string_view s) { return Is(words[name], s); })) {
      ++name;
    }
    // "main.Tracks": the table's own name.
    if (name + 2 < words.size() && words[name + 1] == ".") name += 2;
    return name < words.size() ? words[name] : "";
  }
  return "";
}

}  // namespace

std::string StatementSubject(std::string_view sql) {
  const std::vector<std::string> words = Words(sql, 4096);
  if (!words.empty()) {
    const std::string& verb = words.front();
    std::string table;
    std::string_view doing;
    if (Is(verb, "INSERT") || Is(verb, "REPLACE")) {
      // Looking for INTO rather than the next word also handles INSERT OR REPLACE INTO.
      table = NameAfter(words, "INTO");
      doing = "write";
    } else if (Is(verb, "UPDATE")) {
      table = NameAfter(words, "UPDATE", {"OR", "ROLLBACK", "ABORT", "REPLACE", "FAIL", "IGNORE"});
      doing = "write";
    } else if (Is(verb, "DELETE")) {
      table = NameAfter(words, "FROM");
      doing = "write";
    } else if (Is(verb, "SELECT") || Is(verb, "WITH")) {
      table = NameAfter(words, "FROM");
      doing = "read";
    } else if (Is(verb, "CREATE") || Is(verb, "DROP") || Is(verb, "ALTER")) {
      table = NameAfter(words, "TABLE", {"IF", "NOT", "EXISTS"});
      // CREATE INDEX i ON Tracks has no TABLE word, so the table is taken from after ON.
      if (table.empty()) table = NameAfter(words, "ON");
      doing = Is(verb, "CREATE") ? "make" : "change";
    }
    // An empty name, as with DROP INDEX i or a FROM beyond the word limit, falls through to the
    // opening text.
    if (!table.empty()) return std::string(doing) + " table " + table;
  }
  // Its first words, enough to tell it by.
  constexpr std::size_t kShown = 60;
  std::string shown(Trim(sql.substr(0, kShown)));
  // The length of the whole statement decides this, so the dots appear only when text was cut off.
  if (sql.size() > kShown) shown += "...";
  return "run " + shown;
}

std::string StatementFailure(std::string_view sql, std::string_view file, std::string_view message) {
  std::string text = "cannot " + StatementSubject(sql);
  // Without a file name the "of" part is left out, as in "cannot read table Tracks: disk I/O
  // error".
  if (!file.empty()) text += " of " + std::string(file);
  return text + ": " + std::string(message);
}

}  // namespace kvo::db
