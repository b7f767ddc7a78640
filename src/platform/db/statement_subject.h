#pragma once

// What a statement does, in words for a message that tells a user why it
// failed: "write table SpinnerID3Differences", "read table Tracks", "make
// table TrackFiles", rather than its text (a statement of many rows can be
// long). Used by the errors of this layer (DbError).

#include <string>
#include <string_view>

namespace kvo::db {

// "write table NAME" for an INSERT, REPLACE, UPDATE or DELETE; "read table
// NAME" for a SELECT (its first table); "make table NAME" and "change table
// NAME" for CREATE, DROP and ALTER; else the statement's first words, cut
// short ("run BEGIN IMMEDIATE").
std::string StatementSubject(std::string_view sql);

// "cannot SUBJECT of FILE: MESSAGE": the failure of a statement on the database in FILE.
std::string StatementFailure(std::string_view sql, std::string_view file, std::string_view message);

}  // namespace kvo::db
