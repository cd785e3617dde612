// Where stripes come from: a stripe given back comes out of NewStripe again as a default stripe
// that keeps its storage.
#include "api/QuorinApi/pipeline/stripes.h"

#include <gtest/gtest.h>

#include <set>

#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

TEST(Stripes, AGivenBackStripeComesBackAsANewOne) {
  const std::vector<BYTE> fresh = Serialise(MScanStripe2D());
  MScanStripe2D* used = MPipeline::NewStripe();
  EXPECT_EQ(Serialise(*used), fresh);
  // The 500 points force the stripe to grow its storage, and the setters below give it values that
  // differ from the fresh ones, so anything left over shows when the bytes are compared.
  for (int i = 0; i < 500; ++i) used->AddPoint(MScanPoint2D());
  used->SetTriggerNumber(9);
  used->SetTemperature(21.0);
  used->SetFrequency(300.0);
  used->SetRSW(4);
  used->SetOriented(true);
  used->SetFieldOfView(MFieldOfView(MPoint2D(1, 2), MPoint2D(3, 4)));
  MPositionInfoScanning position(Position(3, 1.0));
  used->SetPositionInfo(position);
  // Only the address is kept. It is compared again after one AddPoint, which fits in room made for
  // 500 points and so needs no new allocation.
  const MScanPoint2D* storage = &(*used)[0];
  MPipeline::DeleteStripe(used);

  MScanStripe2D* again = MPipeline::NewStripe();
  EXPECT_EQ(again, used) << "the stripe was kept";
  EXPECT_EQ(Serialise(*again), fresh) << "with the values of a new stripe";
  again->AddPoint(MScanPoint2D());
  EXPECT_EQ(&(*again)[0], storage) << "and its storage";
  MPipeline::DeleteStripe(again);
  MPipeline::DeleteStripe(nullptr);
}

TEST(Stripes, BeyondTheBoundGivenBackStripesAreFreed) {
  std::vector<MScanStripe2D*> made;
  for (int i = 0; i < 2 * MPipeline::kKeptStripes; ++i) made.push_back(MPipeline::NewStripe());
  for (MScanStripe2D* s : made) MPipeline::DeleteStripe(s);
  std::set<MScanStripe2D*> kept;
  // These stripes are all held at once, so their addresses differ and the set drops none.
  for (int i = 0; i < 2 * MPipeline::kKeptStripes; ++i) kept.insert(MPipeline::NewStripe());
  int reused = 0;
  for (MScanStripe2D* s : made) reused += kept.count(s) ? 1 : 0;
  // A lower bound, because the heap may hand out the address of a freed stripe again and raise the
  // count above the kept ones.
  EXPECT_GE(reused, MPipeline::kKeptStripes);
  for (MScanStripe2D* s : kept) MPipeline::DeleteStripe(s);
}
