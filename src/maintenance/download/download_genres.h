#pragma once

// The download table's genres. A download row's file name has the form
// "rtsp://" + kDownloadHost + "/spinlinks/000-" + genre + "-000.rm", and the
// genre is read back from it: the text between the first and the next "-" of
// the name's base name. PopulateGenre, run by every maintenance run before
// its mode, fills the rows whose Genre is null and builds the run's
// GenreDictionary (artist, album and song joined, to the row's genre).

#include <optional>
#include <string>
#include <string_view>

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// The host the download links name. Holds no "-", so that cutting a whole
// file name at "-" finds the genre too.
inline constexpr std::string_view kDownloadHost = "downloads.kvomusic.local";

// The genre a file name stands for when it holds no code.
inline constexpr std::string_view kOtherGenre = "other";

// "rtsp://<host>/spinlinks/000-<genre>-000.rm".
std::string DownloadFileName(std::string_view genre);

// The last component of a path or link ("/" or "\" separated) without its
// extension (the text from its last ".").
std::string BaseName(std::string_view path);

// The genre code of a download file name: the text strictly between the
// first "-" of its base name and the next "-" (possibly empty); nothing when
// the base name has fewer than two "-".
std::optional<std::string> GenreCode(std::string_view filename);

// Gives every Spinner row whose Genre is null the genre of its file name
// ("other" when it holds none, or when the file name is null too) and fills
// form.GenreDictionary(): each key keeps the genre of its first row in table
// order. Failures are logged ("PopulateGenre:") and the pass goes on.
void PopulateGenre(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
