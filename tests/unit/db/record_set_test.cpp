/*
 * Exercises the in-memory RecordSet: a cursor moving over a view of rows that can be sorted,
 * filtered, searched and edited. Most tests start from the same five songs and compare the order
 * of their IDs after each operation. Sort order and filter are kept apart, so clearing one leaves
 * the other. Reading and editing act on the current row, which makes the position after every
 * move, search or deletion part of what is checked.
 */
#include <gtest/gtest.h>

#include "common/vb_error.h"
#include "platform/db/record_set.h"

namespace kvo::db {
namespace {

// The playlist work table's shape: a few typed fields.
RecordSet Songs() {
  RecordSet rs({{"ID", FieldType::kInteger}, {"Artist", FieldType::kText, 255}, {"Genre", FieldType::kText, 255}, {"Random", FieldType::kInteger}});
  rs.Append({1, "Beatles", "Rock", 30});
  rs.Append({2, "abba", "Pop", 10});
  rs.Append({3, "Abba", "pop", 20});
  rs.Append({4, nullptr, "Rock", 10});
  rs.Append({5, "Cream", "ROCK", 10});
  // Append makes the new row current, so the cursor is taken back to the start.
  rs.MoveFirst();
  return rs;
}

// Lists the IDs of the visible rows in view order. It moves the cursor and leaves it at Eof, so
// callers must position it again.
std::vector<std::int64_t> Ids(RecordSet& rs) {
  std::vector<std::int64_t> ids;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) ids.push_back(rs.Get("ID").AsInt());
  return ids;
}

TEST(RecordSetTest, SortsByFieldsAscendingAndDescending) {
  struct Case {
    std::vector<SortKey> keys;
    std::vector<std::int64_t> ids;
  };
  // By Genre, then Random descending: the pop rows come first, 3 (20) before 2 (10), then the rock
  // rows 1 (30), 4 and 5. The last two tie at 10 and keep their order. Without keys the rows stay
  // as they were appended.
  const std::vector<Case> cases = {
      {{}, {1, 2, 3, 4, 5}},
      // Null first; text without case, ties keep their order (abba before Abba).
      {{{"Artist"}}, {4, 2, 3, 1, 5}},
      {{{"Artist", true}}, {5, 1, 2, 3, 4}},
      {{{"Random"}}, {2, 4, 5, 3, 1}},
      {{{"Genre"}, {"Random", true}}, {3, 2, 1, 4, 5}},
      {{{"genre", true}, {"ID", true}}, {5, 4, 1, 3, 2}},
  };
  for (const Case& c : cases) {
    RecordSet rs = Songs();
    rs.Sort(c.keys);
    EXPECT_EQ(Ids(rs), c.ids) << (c.keys.empty() ? "" : c.keys[0].field);
  }
}

TEST(RecordSetTest, FiltersByCriteriaAndPredicate) {
  struct Case {
    std::vector<Criterion> criteria;
    std::vector<std::int64_t> ids;
  };
  // Several criteria must all hold: rows 1, 4 and 5 are rock, but row 1 has Random 30 and drops
  // out when 10 is asked for too.
  const std::vector<Case> cases = {
      {{{"Genre", "rock"}}, {1, 4, 5}},
      {{{"Genre", "Rock"}, {"Random", 10}}, {4, 5}},
      {{{"Random", "10"}}, {2, 4, 5}},  // a number given as text
      {{{"Artist", nullptr}}, {}},      // null matches nothing, as in SQL
      {{{"Artist", "Nobody"}}, {}},
  };
  for (const Case& c : cases) {
    RecordSet rs = Songs();
    rs.Filter(c.criteria);
    EXPECT_EQ(rs.RecordCount(), c.ids.size());
    EXPECT_EQ(Ids(rs), c.ids);
    // In an empty view the cursor is before the first row and past the last one at once.
    EXPECT_EQ(rs.Eof() && rs.Bof(), c.ids.empty());
  }

  RecordSet rs = Songs();
  rs.Filter([](const RecordSet& set, const RecordSet::Row& row) { return set.FieldOf(row, "Random").AsInt() > 10; });
  rs.Sort({{"Random", true}});
  EXPECT_EQ(Ids(rs), (std::vector<std::int64_t>{1, 3}));
  rs.ClearFilter();
  // Row 2 returns ahead of 4 and 5: all three have Random 10, so they stand in the order they were
  // appended.
  EXPECT_EQ(Ids(rs), (std::vector<std::int64_t>{1, 3, 2, 4, 5}));  // the sort stays
}

TEST(RecordSetTest, FindMovesToTheNextMatchOrEof) {
  RecordSet rs = Songs();
  EXPECT_TRUE(rs.Find("Artist", "ABBA"));
  EXPECT_EQ(rs.Get("ID").AsInt(), 2);
  // Find starts with the current row itself. Without this step the second search would stop at row
  // 2 again.
  rs.MoveNext();
  EXPECT_TRUE(rs.Find("Artist", "ABBA"));
  EXPECT_EQ(rs.Get("ID").AsInt(), 3);
  rs.MoveNext();
  EXPECT_FALSE(rs.Find("Artist", "ABBA"));
  EXPECT_TRUE(rs.Eof());
  // Searching backwards also works from Eof, and row 3 is the first match met from that end.
  EXPECT_TRUE(rs.Find("Artist", "abba", /*backwards=*/true));
  EXPECT_EQ(rs.Get("ID").AsInt(), 3);
  rs.MoveFirst();
  EXPECT_TRUE(rs.Find("ID", 5));
  rs.MoveFirst();
  // Unlike a filter, Find does match null with null, and so reaches the song without an artist.
  EXPECT_TRUE(rs.Find("Artist", nullptr));
  EXPECT_EQ(rs.Get("ID").AsInt(), 4);
}

TEST(RecordSetTest, NavigationEditingAndDeletion) {
  RecordSet rs({{"ID", FieldType::kInteger}, {"Data", FieldType::kText, 255}});
  EXPECT_TRUE(rs.Eof());
  EXPECT_TRUE(rs.Bof());
  EXPECT_EQ(rs.RecordCount(), 0u);
  // With no rows there is no current one, so reading and deleting raise an error.
  EXPECT_THROW(rs.Get("Data"), VbError);
  EXPECT_THROW(rs.Delete(), VbError);

  for (int i = 1; i <= 3; ++i) {
    // The new row becomes current, so the two Set calls fill it.
    rs.AddNew();
    rs.Set("id", std::to_string(i));  // converted to the field's type
    rs.Set("Data", i * 10);
  }
  EXPECT_EQ(rs.Get("ID"), Value(3));
  EXPECT_EQ(rs.Get("Data"), Value("30"));
  EXPECT_THROW(rs.Set("ID", "not a number"), VbError);
  // "1e999" is too large even for a double, while 1e300 and -1e19 fit a double but not a 64-bit
  // integer.
  for (const Value& beyond : {Value("1e999"), Value(1e300), Value(-1e19)}) {
    EXPECT_THROW(rs.Set("ID", beyond), VbError) << beyond.AsText();  // an overflow, not a cast
  }
  EXPECT_THROW(rs.Get("Missing"), VbError);

  rs.MoveFirst();
  // Stepping back from the first row goes before the start; one MoveNext returns to row 1 without
  // skipping it.
  rs.MovePrevious();
  EXPECT_TRUE(rs.Bof());
  EXPECT_FALSE(rs.Eof());
  rs.MoveNext();
  EXPECT_EQ(rs.Get("ID").AsInt(), 1);

  rs.MoveNext();
  rs.Delete();  // the middle row; the next becomes current
  EXPECT_EQ(rs.Get("ID").AsInt(), 3);
  EXPECT_EQ(Ids(rs), (std::vector<std::int64_t>{1, 3}));

  // Emptying a queue from the front, as a flush does.
  rs.Sort({{"ID"}});
  while (!rs.Eof()) rs.Delete();
  // Each Delete made the following row current, so the loop above needs no MoveNext. It also
  // relies on Sort going to the first row, since Ids had left the cursor at Eof.
  EXPECT_EQ(rs.RecordCount(), 0u);
  rs.AddNew();
  rs.Set("ID", 9);
  EXPECT_EQ(Ids(rs), (std::vector<std::int64_t>{9}));
}

TEST(RecordSetTest, NewRowsJoinTheEndOfASortedOrFilteredView) {
  RecordSet rs = Songs();
  rs.Filter({{"Genre", "Pop"}});
  // Jazz does not match the filter, yet the row stays visible and current until a filter is
  // applied again.
  rs.Append({6, "Zappa", "Jazz", 0});
  EXPECT_EQ(rs.Get("ID").AsInt(), 6);
  EXPECT_EQ(Ids(rs), (std::vector<std::int64_t>{2, 3, 6}));
  rs.Filter({{"Genre", "Pop"}});  // filtering again applies to the new row too
  EXPECT_EQ(Ids(rs), (std::vector<std::int64_t>{2, 3}));
}

TEST(RecordSetTest, FieldsAddedLaterAreNullInExistingRows) {
  RecordSet rs({{"A", FieldType::kText}});
  rs.Append({"x"});
  rs.AppendField({"B", FieldType::kBoolean});
  EXPECT_TRUE(rs.Get("B").IsNull());
  rs.Set("B", "True");
  // In a Boolean field the text "True" is stored as 1, not as the -1 that a Variant gives.
  EXPECT_EQ(rs.Get("B"), Value(1));
  EXPECT_TRUE(rs.HasField("b"));
  EXPECT_THROW(rs.Sort({{"Nope"}}), VbError);
}

}  // namespace
}  // namespace kvo::db
