// The plate qualification's state machine as the facet runs it: which moves each state allows,
// what a refused move leaves behind, and the final state when no qualification could be
// computed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "api/QuorinApi/platequalification/ccomhandheldplatequalificationfacet.h"
#include "api/QuorinApi/platequalification/tests/platesink.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"
#include "framework/core/tests/support/testtext.h"

namespace {

// A facet bound to the test's root object, without a device run: its states are moved
// directly, as the facet's controls would.
class PlateStates : public facettest::DeviceTest {
 protected:
  PlateStates() {
    CComPtr<IUnknown> made;
    EXPECT_EQ(CreatePlateQualificationFacet(context->id, &made), S_OK);
    EXPECT_EQ(made.QueryInterface(&facet), S_OK);
    object = static_cast<CCoMHandheldPlateQualificationFacet*>(facet.p);
  }
  ~PlateStates() override {
    object = nullptr;
    facet.Release();
  }

  // From Inactive forward, one state after the other, up to state.
  void WalkTo(LONG state) {
    object->ChangeState(kStateInactive);
    for (LONG next = kStateInitial; next <= state; ++next) object->ChangeState(next);
    ASSERT_EQ(object->GetCurrentStateId(), state);
  }

  CComPtr<IMeasurementFacetHandheldPlateQualification> facet;
  CCoMHandheldPlateQualificationFacet* object = nullptr;
};

const char* const kNames[] = {"Inactive",           "Initial",
                              "MeasureSide1",       "MeasureSide2",
                              "MeasurePlane1",      "MeasurePlane2",
                              "MeasureOrientation1", "MeasureOrientation2",
                              "MeasureOrientation3", "MeasureOrientation4",
                              "MeasureVelocity",    "Final"};

// The moves the procedure has: one step forward or back, from Initial to the first side and
// back, from Final to Initial, and to Inactive from everywhere.
bool Allowed(LONG from, LONG to) {
  if (to == kStateInactive) return true;
  if (from == kStateInactive) return to == kStateInitial;
  if (from == kStateFinal) return to == kStateInitial;
  return to == from + 1 || (to == from - 1 && to != kStateInactive);
}

TEST_F(PlateStates, EachStateAllowsOnlyItsNeighboursAndInactive) {
  for (LONG from = 0; from < kStateCount; ++from) {
    for (LONG to = 0; to < kStateCount; ++to) {
      WalkTo(from);
      const std::string move = std::string(kNames[from]) + " to " + kNames[to];
      if (Allowed(from, to)) {
        EXPECT_NO_THROW(object->ChangeState(to)) << move;
        EXPECT_EQ(object->GetCurrentStateId(), to) << move;
        continue;
      }
      try {
        object->ChangeState(to);
        ADD_FAILURE() << move << " was allowed";
      } catch (const MException& error) {
        const MError* top = error.GetError(error.GetCount() - 1);
        EXPECT_EQ(testtext::Utf8(top->GetName()),
                  std::string("MPlateQualificationState.TransitionTo_") + kNames[to] +
                      ":TransitionForbidden")
            << move;
        ASSERT_EQ(top->GetParameters().size(), 1u) << move;
        const auto parameter = top->GetParameters().find(MString(_T("currentState")));
        ASSERT_NE(parameter, top->GetParameters().end()) << move;
        EXPECT_EQ(testtext::Utf8(parameter->second), kNames[from]) << move;
      }
      EXPECT_EQ(object->GetCurrentStateId(), from) << move << ": the state stays";
    }
  }
}

// A refused move has run the step's exit: an orientation step whose ten stripes came in reverse
// band order holds them in band order, and stays current.
TEST_F(PlateStates, ARefusedMoveHasRunTheExitOfTheStateThatStays) {
  WalkTo(kStateMeasureOrientation1);
  MPlateQualificationData& data = object->GetData();
  auto* orientation = dynamic_cast<IFilterStripeCoverageProgress*>(
      object->GetStateObject(kStateMeasureOrientation1));
  ASSERT_NE(orientation, nullptr);
  MArray<float> covered;
  covered.SetSize(10);
  for (int i = 0; i < 10; ++i) covered[i] = 0.0f;
  for (int i = 0; i < 10; ++i) {
    // Stripe i, told apart by its i + 1 points, in band 9 - i.
    ASSERT_TRUE(data.AddStripe(4, stripemaker::Line(i + 1, -1, 100, 1, 100)));
    covered[9 - i] = 1.0f;
    orientation->OnProgressUpdate(nullptr, covered);
  }
  EXPECT_THROW(object->ChangeState(kStateMeasureSide1), MException);
  EXPECT_EQ(object->GetCurrentStateId(), kStateMeasureOrientation1);
  for (int band = 0; band < 10; ++band) EXPECT_EQ(data.GetPointCount(4, band), 10 - band) << band;
}

// The files the folder holds.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

TEST_F(PlateStates, WithoutAResultAcceptSavesNothingAndDoesNotFinish) {
  std::string folder = std::string(testing::TempDir()) + "plateXXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  context->persistencePath = testtext::T(folder + "/");
  ASSERT_EQ(facettest::Configure(facet, "<Settings><PlateWidth type=\"float\">100</PlateWidth>"
                                        "</Settings>"),
            S_OK);
  // No lines were collected: the calculation fails on its input.
  WalkTo(kStateMeasureVelocity);
  auto sink = platetest::PlateSink::AdviseOn(facet);
  object->ChangeState(kStateFinal);
  const std::u16string failed =
      u"No qualification could be computed.\nInput data was invalid.\n\nPlease retry the "
      u"qualification procedure.";
  ASSERT_EQ(sink->LastMessage(), failed);
  EXPECT_EQ(sink->Events(DISPID_Plate_OnUserMessage).back().values,
            std::vector<LONG>{QualificationUserMessageTypeError});

  EXPECT_EQ(facet->OnControlActivated(QualificationControlAcceptButton, nullptr), S_OK);
  EXPECT_EQ(sink->LastMessage(), failed) << "Accept shows why there is nothing to save";
  EXPECT_TRUE(Files(folder).empty());
  EXPECT_EQ(facet->OnControlActivated(QualificationControlRetryButton, nullptr), S_OK);
  EXPECT_EQ(object->GetCurrentStateId(), kStateInitial);
  // Cancel's finish event comes after any the Accept would have queued.
  EXPECT_EQ(facet->OnControlActivated(QualificationControlCancelButton, nullptr), S_OK);
  ASSERT_TRUE(sink->WaitFor(DISPID_Plate_OnQualificationFinished));
  EXPECT_EQ(sink->Events(DISPID_Plate_OnQualificationFinished).size(), 1u);
}

}  // namespace
