#pragma once

// The subfolders of a LibraryDepthOption library that were disks of their
// own when a reconcile run last saw them: mount points, whose device differs
// from LibraryRoot's (an automounted disk's folder, gone while the disk is
// unplugged). The record lies in the library database, beside the rows it
// speaks for (table LibraryFolderMounts, one path a row, made when a first
// mount point is recorded), so that a restored database and its record agree.

#include <set>
#include <string>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

// True when `folder` is on another device than `parent` (both followed
// through links); false when either cannot be looked at.
bool IsMountPoint(const std::string& folder, const std::string& parent);

// The folders recorded; none when the table is missing. Throws DbError.
std::set<std::string> ReadLibraryMounts(db::Database& db);

// Records `folders` in place of `recorded` (what ReadLibraryMounts gave),
// writing only when they differ. Throws DbError.
void WriteLibraryMounts(db::Database& db, const std::set<std::string>& recorded, const std::set<std::string>& folders);

}  // namespace kvo::maintenance
