// Purpose: the probe selection: what a default selection writes (the shared access levels as one
// element per key), model slots of location 0, the range checks of the probe and model types
// and locations, the active-probe setter, and Assign's deep copies of the tactile, scanner and
// user probe models only.
#include "localisers/QuorinOcmmDriver/orbis/kprobeselection.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "localisers/QuorinOcmmDriver/orbis/tests/support/settingsdoc.h"

namespace {

using otest::Key;

// Repeated names matter here, as a level shared by several slots must not be written once per
// slot. Each comparison adds 0 or 1.
int CountKey(const std::vector<Key>& keys, const std::string& name) {
  int count = 0;
  for (const Key& key : keys) count += key.name == name;
  return count;
}

// Gives the text of the first match. The "(none)" result keeps an absent key apart from one whose
// text is empty.
std::string Text(const std::vector<Key>& keys, const std::string& name) {
  for (const Key& key : keys) {
    if (key.name == name) return key.text;
  }
  return "(none)";
}

TEST(ProbeSelection, ADefaultSelectionWritesNoModelAndOneElementPerSharedLevel) {
  KProbeSelection selection;
  const std::vector<Key> keys = otest::ChildrenOf(otest::Written(selection), "Obj");
  EXPECT_EQ(Text(keys, "ProbeModelType"), "3");
  // These levels are shared, so one element of each is expected, with the default level 32.
  for (const char* level : {"ProbeModelLocation_AL", "ProbeModelsLocation_AL", "ProbeModels_AL"}) {
    EXPECT_EQ(CountKey(keys, level), 1) << level;
    EXPECT_EQ(Text(keys, level), "32") << level;
  }
  for (const char* model : {"ProbeModel0", "ProbeModel1", "ProbeModel2"}) {
    EXPECT_EQ(CountKey(keys, model), 0);
  }
}

TEST(ProbeSelection, ALocationZeroSlotCarriesItsModelWhenItHasOne) {
  KProbeSelection selection;
  // Location 0 means that the model travels inside the selection. With the slot still empty, the
  // location is written but no model element is.
  selection.SetProbeModelsLocation(1, 0);
  std::vector<Key> keys = otest::ChildrenOf(otest::Written(selection), "Obj");
  EXPECT_EQ(Text(keys, "ProbeModelsLocation1"), "0");
  EXPECT_EQ(CountKey(keys, "ProbeModel1"), 0);

  auto model = std::make_unique<KUnifiedUserProbeModel>();
  model->SetTipRadius(0.75);
  selection.SetProbeModel(1, std::move(model));
  const std::string document = otest::Written(selection);
  EXPECT_EQ(otest::AttributeOf(document, "Obj/ProbeModel1", "classID"), "12505");
  KProbeSelection read;
  ASSERT_EQ(otest::ReadInto(read, document), 0);
  // The slot hands out the base type. The cast succeeds only if the read made a user model, from
  // class id 12505.
  auto* user = dynamic_cast<KUnifiedUserProbeModel*>(read.GetProbeModel(1));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetTipRadius(), 0.75);
  // Writing the read selection again must give the same text, which covers the keys that are not
  // checked one by one.
  EXPECT_EQ(otest::Written(read), document);
}

// One changed key per case: the key, the text put in its place, and what the read must return.
struct RangeCase {
  const char* key;
  const char* text;
  int expected;  // the read's result
};

TEST(ProbeSelection, OutOfRangeTypesAndLocations) {
  KProbeSelection selection;
  // Starts from a valid default document, so the one text replaced in each case is the only
  // possible cause of a failure.
  const std::string document = otest::Written(selection);
  const RangeCase cases[] = {
      {"SelectedProbeType", "2", 0},    // ignored
      {"SelectedProbeType", "-1", 0},   // ignored
      {"ProbeModelType", "4", 1100},    // 92600
      {"ProbeModelsLocation0", "3", 1100},
      {"ProbeModelsLocation2", "-1", 1100},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    // A fresh selection per case, whose members hold the defaults; the last check can therefore
    // compare against the default document.
    KProbeSelection read;
    otest::ClearChain();
    EXPECT_EQ(otest::ReadInto(read, otest::WithText(document, "Obj", c.key, c.text)), c.expected);
    // Only refused values leave a chain to look at. The selection's 92600 stands just before the
    // archive's closing 1100.
    if (c.expected) EXPECT_EQ(otest::Chain().at(otest::Chain().size() - 2), 92600);
    EXPECT_EQ(Text(otest::ChildrenOf(otest::Written(read), "Obj"), c.key),
              Text(otest::ChildrenOf(document, "Obj"), c.key));  // the member kept its value
  }
  // A location 0 whose model element is missing, or of a class that is no probe model.
  KProbeSelection read;
  // A default selection writes no ProbeModel0, so setting the location to 0 calls for an element
  // that is not there.
  const std::string located = otest::WithText(document, "Obj", "ProbeModelsLocation0", "0");
  EXPECT_EQ(otest::ReadInto(read, located), 1100);
  // A failed base: the chain holds 92400, then 92600.
  otest::ClearChain();
  // The removed access level belongs to the base part, so 92400 is reported before the selection's
  // own 92600.
  EXPECT_EQ(otest::ReadInto(read, otest::WithoutKey(document, "Obj", "SelectedProbeType_AL")),
            1100);
  const std::vector<int> chain = otest::Chain();
  // Compares the last three codes only, as deeper causes may come before them. The chain must hold
  // at least three for the iterators to be valid.
  EXPECT_EQ(std::vector<int>(chain.end() - 3, chain.end()), (std::vector<int>{92400, 92600, 1100}));
}

TEST(ProbeSelection, SettingTheActiveProbeKeepsItsLevelUnlessGiven) {
  KProbeSelection selection;
  // No level is passed, so the default 32 stays. The local level starts at 0, which makes the 32
  // below certain to come from the getter.
  selection.SetSelectedActiveProbe("V-7", 1);
  int level = 0;
  EXPECT_EQ(selection.GetSelectedActiveProbeSerialNumber(&level), "V-7");
  EXPECT_EQ(level, 32);
  EXPECT_EQ(selection.GetActiveProbeType(), 1);
  const int given = 192;
  selection.SetSelectedActiveProbe("H-2", 0, &given);
  selection.GetSelectedActiveProbeSerialNumber(&level);
  EXPECT_EQ(level, 192);
  // The slots are 0 to 2, so 3 is the first index past the end.
  EXPECT_THROW(selection.GetProbeModelsLocation(3), std::out_of_range);
}

TEST(ProbeSelection, AssignDeepCopiesTactileScannerAndUserModelsOnly) {
  KProbeSelection source;
  auto tactile = std::make_unique<KUnifiedHalcyModel>();
  tactile->SetTipNumber(5);
  source.SetProbeModel(0, std::move(tactile));
  source.SetProbeModel(1, std::make_unique<KUnifiedVexscanProbeModel>());
  // The third slot gets a walk-around model, a kind that Assign does not copy.
  source.SetProbeModel(2, std::make_unique<KUnifiedWalkAroundProbeModel>());
  source.SetSelectedHalcySerialNumber("H-3");
  KProbeSelection copy;
  // Fills the target slot first, so the null found after Assign shows that a kind that is not
  // copied clears the slot instead of leaving the old model.
  copy.SetProbeModel(2, std::make_unique<KUnifiedUserProbeModel>());
  copy.Assign(source);
  EXPECT_EQ(copy.GetSelectedHalcySerialNumber(), "H-3");
  auto* copied = dynamic_cast<KUnifiedHalcyModel*>(copy.GetProbeModel(0));
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, source.GetProbeModel(0));
  // Changing the copy to 9 must leave the source at 5; a shared model would show 9 in both.
  copied->SetTipNumber(9);
  EXPECT_EQ(dynamic_cast<KUnifiedHalcyModel*>(source.GetProbeModel(0))->GetTipNumber(), 5);
  ASSERT_NE(copy.GetProbeModel(1), nullptr);
  EXPECT_EQ(copy.GetProbeModel(1)->GetClassId(), 12503);
  EXPECT_EQ(copy.GetProbeModel(2), nullptr);
}

}  // namespace
