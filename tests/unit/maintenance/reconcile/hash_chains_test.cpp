#include "maintenance/reconcile/hash_chains.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kvo::maintenance {
namespace {

std::vector<std::size_t> Chain(const HashChains& chains, std::size_t hash) {
  std::vector<std::size_t> items;
  for (std::size_t i = chains.First(hash); i != HashChains::kNone; i = chains.Next(i)) items.push_back(i);
  return items;
}

TEST(HashChainsTest, EachHashChainsItsItemsInTheOrderAdded) {
  HashChains chains;
  EXPECT_EQ(chains.First(7), HashChains::kNone) << "an empty table";

  // Many hashes (the table grows many times), hashes whose slots collide
  // (equal low bits), and hash 0; each chain keeps its items in order.
  std::map<std::size_t, std::vector<std::size_t>> expected;
  for (std::size_t i = 0; i < 5000; ++i) {
    const std::size_t hash = i % 3 == 0 ? (i % 97) << 40 : i % 1301;
    EXPECT_EQ(chains.Add(hash, i), !expected.contains(hash)) << "the first item of a hash starts its chain";
    expected[hash].push_back(i);
  }
  for (const auto& [hash, items] : expected) EXPECT_EQ(Chain(chains, hash), items) << hash;
  EXPECT_EQ(chains.First(1301), HashChains::kNone) << "a hash never added";

  HashChains reserved;
  reserved.Reserve(3);
  for (std::size_t i = 0; i < 40; ++i) reserved.Add(i % 2, i);
  EXPECT_EQ(Chain(reserved, 1).size(), 20u);
  EXPECT_EQ(Chain(reserved, 1).back(), 39u);
}

}  // namespace
}  // namespace kvo::maintenance
