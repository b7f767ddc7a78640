/*
 * Checks that building the playlist work set fills a null pointer with a usable set, that building
 * again over a filled one discards its rows, and that the field names keep their fixed order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "maintenance/phase_state/playlist_work_set.h"

namespace kvo::maintenance {
namespace {

TEST(PlaylistWorkSet, BuildGivesANewEmptySet) {
  std::unique_ptr<PlaylistWorkSet> ORs;
  BuildORsRecordset(ORs);
  ASSERT_NE(ORs, nullptr);
  PlaylistWorkRow row;
  row.ID = 1;
  row.CDJID = "X";
  ORs->Add(row);
  ASSERT_EQ(ORs->Rows().size(), 1u);
  BuildORsRecordset(ORs);
  EXPECT_TRUE(ORs->Rows().empty());
  EXPECT_EQ(PlaylistWorkSet::FieldNames(),
            (std::vector<std::string>{"ID", "Track", "Artist", "CDJID", "Genre", "Playlist", "Processed", "Random"}));
}

}  // namespace
}  // namespace kvo::maintenance
