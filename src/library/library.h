#pragma once

// The music library database: its schema and creation, the lookups the
// programs share, and where the database lives.

#include "library/album_queries.h"     // IWYU pragma: export
#include "library/artist_queries.h"    // IWYU pragma: export
#include "library/genre_seed.h"        // IWYU pragma: export
#include "library/library_location.h"  // IWYU pragma: export
#include "library/library_log.h"       // IWYU pragma: export
#include "library/library_lookups.h"   // IWYU pragma: export
#include "library/library_schema.h"    // IWYU pragma: export
#include "library/playlist_queries.h"  // IWYU pragma: export
#include "library/track_queries.h"     // IWYU pragma: export
