#pragma once

// The generation run of the album picker: one pass over the album query
// (albums of at least PickerMinimum tracks with their track rows, by artist,
// title, CDJID and track number) writes the listing pages
// "AlbumPicker<N>.asp" (a grid of ImagesWide covers a row and ImagesHigh rows
// a page, with Index / Previous / Next / Last navigation), one album page per
// album (album_page.h) and the index page "AlbumPicker0.asp" (the listing
// pages with their first and last album, and the form that saves the current
// playlist under a name).

namespace kvo::maintenance {

class LibraryForm;
struct PickerFolders;

// Writes every page into the page folder (which must exist) and publishes the
// covers. Any failure ends the build with the log line "BuildcdjPages" and the
// step mark it was at, and stops the run (RunStopped): the pages written so
// far stay.
void BuildcdjPages(LibraryForm& form, const PickerFolders& folders);

}  // namespace kvo::maintenance
