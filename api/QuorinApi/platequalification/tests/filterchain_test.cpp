// Purpose: the chain's outcome is decided by its first rejecting filter, and an accepted
// stripe carries the first non-zero code of a passing filter.
#include <gtest/gtest.h>

#include "api/QuorinApi/platequalification/mfilterchain.h"
#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"

namespace filterchaintest {

// Answers as told and counts its calls.
class Scripted : public MFilterStripe {
 public:
  Scripted(DWORD code, bool accept) : m_code(code), m_accept(accept) {}
  // Both outputs are overwritten and the stripe is left alone, so the combined outcome seen by a
  // test comes from the chain's own bookkeeping.
  void Filter(MScanStripe2D&, DWORD& code, bool& accepted) override {
    ++calls;
    code = m_code;
    accepted = m_accept;
  }
  void Reset() override { ++resets; }
  int calls = 0;
  int resets = 0;

 private:
  DWORD m_code;
  bool m_accept;
};

struct ChainCase {
  const char* name;
  std::vector<std::pair<DWORD, bool>> filters;
  DWORD code;
  bool accepted;
  // The count is a prefix of the list: with 2, filters 0 and 1 are called once and later ones not
  // at all.
  int called;  // filters that saw the stripe
};

class Chain : public testing::TestWithParam<ChainCase> {};

TEST_P(Chain, GivesTheOutcomeOfItsFilters) {
  std::vector<std::unique_ptr<Scripted>> filters;
  // The chain is given raw pointers, and the vector declared before it owns the filters, so they
  // outlive the chain.
  MFilterChain chain;
  for (const auto& f : GetParam().filters) {
    filters.push_back(std::make_unique<Scripted>(f.first, f.second));
    EXPECT_EQ(chain.Add(filters.back().get()), static_cast<LONG>(filters.size() - 1));
  }
  MScanStripe2D stripe = stripemaker::Line(3, 0, 0, 1, 0);
  // Both variables start at values no case expects, so a chain that returned without writing them
  // would fail, the empty one included.
  DWORD code = 99;
  bool accepted = !GetParam().accepted;
  chain.RunFilter(stripe, code, accepted);
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(accepted, GetParam().accepted);
  for (size_t i = 0; i < filters.size(); ++i) {
    // In RejectionWins the second filter rejects with 114, so called is 2, the third filter must
    // show no call, and the 7 of the first is dropped.
    EXPECT_EQ(filters[i]->calls, static_cast<int>(i) < GetParam().called ? 1 : 0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FilterChain, Chain,
    testing::Values(ChainCase{"EmptyAccepts", {}, 0, true, 0},
                    ChainCase{"AllPassWithoutCode", {{0, true}, {0, true}}, 0, true, 2},
                    ChainCase{"FirstNonZeroCodeOfPassing", {{0, true}, {7, true}, {9, true}}, 7,
                              true, 3},
                    ChainCase{"RejectionWins", {{7, true}, {114, false}, {0, true}}, 114, false,
                              2},
                    ChainCase{"RejectionWithCodeZero", {{7, true}, {0, false}}, 0, false, 2},
                    ChainCase{"FirstRejectionStops", {{115, false}, {114, false}}, 115, false, 1}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST(FilterChain, APassingClipBoxLeavesItsCodeOnTheStripe) {
  MFilterClipBox clip(7, -10, 10, -1, 1, 0, 200);
  Scripted later(0, true);
  MFilterChain chain;
  chain.Add(&clip);
  chain.Add(&later);
  // The points lie at x = -20, -10 and 0, and the box spans -10 to 10 with its bounds included, so
  // two remain. Clipping changes the stripe itself.
  MScanStripe2D stripe = stripemaker::Line(3, -20, 100, 0, 100);
  DWORD code = 0;
  bool accepted = false;
  chain.RunFilter(stripe, code, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(stripe.GetSize(), 2);  // the later filter saw the clipped stripe
}

TEST(FilterChain, ResetReachesEveryFilterAndClearForgetsThem) {
  Scripted a(0, true), b(0, false);
  MFilterChain chain;
  chain.Add(&a);
  chain.Add(&b);
  chain.Reset();
  EXPECT_EQ(a.resets, 1);
  EXPECT_EQ(b.resets, 1);
  chain.Clear();
  MScanStripe2D stripe;
  // A cleared chain acts like an empty one: it must replace this 5 with 0 and accept.
  DWORD code = 5;
  bool accepted = false;
  chain.RunFilter(stripe, code, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(a.calls, 0);
}

}  // namespace filterchaintest
