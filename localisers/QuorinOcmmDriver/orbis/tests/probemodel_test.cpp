// Purpose: the probe models and their archive: the keys each model writes, the scanner model's
// algorithm-2 keys, the AKB model's count check, the lists and CopyFrom, the error chains of a
// failed read (innermost first), and the archive's container of models made by class id; the
// documents are written by hand from the models' key tables.
#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodel.h"

#include <gtest/gtest.h>

#include <sstream>

#include "localisers/QuorinOcmmDriver/k/karchivem.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodelarchive.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/settingsdoc.h"

namespace {

using otest::Key;

// Each document built by Model starts with this record. A model that carries neither a record nor
// Markers fails in the base read, before its own keys are looked at.
const std::string kRecord =
    otest::ObjectElement("CalibrationRecord", "KCalibrationRecord", 12500,
                         "<Agent>lab</Agent>\r\n<Date>2026-12-01</Date>\r\n<Time>09:30</Time>\r\n");

// A 4 x count matrix text of homogeneous points (i, 0, 0, 1).
std::string Points(int count) {
  // One stream per matrix row lets a single pass over the columns fill all four rows. Points(2)
  // gives the rows "0, 1", "0, 0", "0, 0" and "1, 1", so the column count of the parsed matrix
  // equals count and the first row tells the columns apart.
  std::ostringstream rows[4];
  for (int i = 0; i < count; ++i) {
    const char* sep = i ? ", " : "";
    rows[0] << sep << i;
    rows[1] << sep << 0;
    rows[2] << sep << 0;
    rows[3] << sep << 1;
  }
  // Commas part the columns and semicolons the rows, the same form as the matrices written out by
  // hand in the tests below.
  return "[" + rows[0].str() + ";\n" + rows[1].str() + ";\n" + rows[2].str() + ";\n" +
         rows[3].str() + "]";
}

// Puts the base keys (record, then markers) in front of a model's own keys. The default of 6
// markers matches the six normals and six exposure columns of the AKB test, which passes 5 to
// break that match.
std::string Model(const char* type, int classId, const std::string& own, int markers = 6) {
  return otest::Document(otest::ObjectElement(
      "Obj", type, classId, kRecord + "<Markers>" + Points(markers) + "</Markers>\r\n" + own));
}

TEST(ProbeModels, ADefaultTactileModelWritesItsTipAfterTheBaseKeys) {
  KUnifiedHalcyModel model;
  const std::string document = otest::Written(model);
  // The vectors compare in order, so this pins the sequence of the keys as well as their texts. An
  // object child is listed with empty text, which is why the record's own keys need the separate
  // check below.
  EXPECT_EQ(otest::ChildrenOf(document, "Obj"),
            (std::vector<Key>{{"CalibrationRecord", ""}, {"Markers", "[]"}, {"TipNumber", "12"},
                              {"TipRadius", "-1"}}));
  EXPECT_EQ(otest::ChildrenOf(document, "Obj/CalibrationRecord"),
            (std::vector<Key>{{"Agent", ""}, {"Date", ""}, {"Time", ""}}));
  EXPECT_EQ(otest::AttributeOf(document, "Obj/CalibrationRecord", "classID"), "12500");
}

TEST(ProbeModels, AScannerModelCarriesNormalsAndParametersOnlyForAlgorithm2) {
  KUnifiedVexscanProbeModel model;
  model.SetAlgorithm(1);
  // Both matrices are filled although the algorithm is 1, so their absence from the document comes
  // from the algorithm and not from their being empty.
  model.SetNormals(VectorArray(0.0, 2));
  model.SetParameters(FltMatrix(2, 2));
  const std::string one = otest::Written(model);
  EXPECT_EQ(otest::ChildrenOf(one, "Obj").size(), 3u);  // record, markers, algorithm
  KUnifiedVexscanProbeModel read;
  // Five columns serve as a mark: the document holds no normals, so finding 5 after the read
  // proves that the old ones were left alone.
  read.SetNormals(VectorArray(0.0, 5));
  ASSERT_EQ(otest::ReadInto(read, one), 0);
  EXPECT_EQ(read.GetAlgorithm(), 1);
  EXPECT_EQ(read.GetNormals().GetColumns(), 5);  // kept

  const std::string two =
      Model("KUnifiedVexscanProbeModel", 12503,
            "<Algorithm>2</Algorithm>\r\n<Normals>" + Points(3) +
                "</Normals>\r\n<Parameters>[1, 2;\n 3, 4]</Parameters>\r\n");
  // Reads into the same object, whose normals go from the 5 columns kept above to the 3 in this
  // document, so algorithm 2 replaces what was there.
  ASSERT_EQ(otest::ReadInto(read, two), 0);
  EXPECT_EQ(read.GetNormals().GetColumns(), 3);
  // Indices count from zero and semicolons end rows, so (1, 0) is the first value of the second
  // row of [1, 2; 3, 4].
  EXPECT_EQ(read.GetParameters()(1, 0), 3.0);
  // Without "Algorithm" the algorithm is 0, and the read fails.
  otest::ClearChain();
  // The object still holds algorithm 2 from the read before, so the 0 below shows that a missing
  // key overwrites the old value instead of keeping it. The chain then runs from the model's
  // 1250301 to the archive's 1100.
  EXPECT_EQ(otest::ReadInto(read, Model("KUnifiedVexscanProbeModel", 12503, "")), 1100);
  EXPECT_EQ(read.GetAlgorithm(), 0);
  EXPECT_EQ(otest::Chain(), (std::vector<int>{1250301, 1100}));
}

TEST(ProbeModels, AnAkbModelChecksItsCountsAfterReadingEverything) {
  // The counts agree with the default markers: 6 normals and 6 exposure columns, with 3 lengths.
  // The exposure values 2.9 and -2.9 are there to show how fractions become integers.
  const std::string own = "<Normals>" + Points(6) + "</Normals>\r\n<Lengths>" + Points(3) +
                          "</Lengths>\r\n<ExposureIndex>[2.9, -2.9, 0, 1, 2, 3;\n 0, 0, 0, 0, 0, "
                          "0;\n 0, 0, 0, 0, 0, 0;\n 1, 1, 1, 1, 1, 1]</ExposureIndex>\r\n";
  KUnifiedAKBModel model;
  ASSERT_EQ(otest::ReadInto(model, Model("KUnifiedAKBModel", 12507, own)), 0);
  // The list is the first row of the matrix: Points(3) has 0, 1, 2 there.
  EXPECT_EQ(model.GetLengthList(), (std::vector<double>{0, 1, 2}));
  // Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2, where rounding would give 3 and
  // -3, and rounding down would give -3 for the second.
  EXPECT_EQ(model.GetExposureIndexList(), (std::vector<int>{2, -2, 0, 1, 2, 3}));

  KUnifiedAKBModel five;
  otest::ClearChain();
  // Five markers against six normals fail the count check. The two checks after the chain show
  // that both matrices were stored by then, so a failed read can leave a model with counts that do
  // not agree.
  EXPECT_EQ(otest::ReadInto(five, Model("KUnifiedAKBModel", 12507, own, 5)), 1100);
  EXPECT_EQ(otest::Chain(), (std::vector<int>{1250704, 1100}));
  EXPECT_EQ(five.GetMarkers().GetColumns(), 5);
  EXPECT_EQ(five.GetNormals().GetColumns(), 6);
}

TEST(ProbeModels, AFailedBaseReadStopsTheModelAndTheChainStartsInnermost) {
  // The document has a tip number but none of the base keys, so the error arises in the base:
  // 1250100 comes first, the tactile model adds 1250200 and the archive ends with 1100.
  const std::string document = otest::Document(otest::ObjectElement(
      "Obj", "KUnifiedHalcyModel", 12502, "<TipNumber>3</TipNumber>\r\n"));
  KUnifiedHalcyModel model;
  otest::ClearChain();
  EXPECT_EQ(otest::ReadInto(model, document), 1100);
  EXPECT_EQ(otest::Chain(), (std::vector<int>{1250100, 1250200, 1100}));
  EXPECT_EQ(model.GetTipNumber(), 12);  // its own keys are not read
}

TEST(ProbeModels, CopyFromAnotherKindTakesTheBaseOnly) {
  KUnifiedHalcyModel tactile;
  tactile.SetTipRadius(2.0);
  tactile.SetMarkers(VectorArray(1.0, 4));
  tactile.GetCalibrationRecord().agent = "lab";
  KUnifiedUserProbeModel user;
  // Both kinds have a tip radius, but it is not part of the shared base: the user model keeps 0.5
  // although the source holds 2.0, while markers and record come across.
  user.SetTipRadius(0.5);
  user.CopyFrom(tactile);
  EXPECT_EQ(user.GetTipRadius(), 0.5);
  EXPECT_EQ(user.GetMarkers().GetColumns(), 4);
  EXPECT_EQ(user.GetCalibrationRecord().agent, "lab");
  KUnifiedHalcyModel copy;
  // With the same kind on both sides, the model's own values are copied too.
  copy.CopyFrom(tactile);
  EXPECT_EQ(copy.GetTipRadius(), 2.0);
}

TEST(ProbeModelArchive, TheContainerHoldsModelsOfEveryKindMadeByClassId) {
  KUnifiedProbeModelArchive archive;
  archive.version = "3";
  archive.probeName = "wand";
  archive.probeSerialNumber = "W-9";
  // Two different kinds in one container, so that the read must pick the class of each element
  // from its class id.
  auto tactile = std::make_unique<KUnifiedHalcyModel>();
  tactile->SetTipNumber(4);
  archive.models.push_back(std::move(tactile));
  archive.models.push_back(std::make_unique<KUnifiedWalkAroundProbeModel>());
  const std::string document = otest::Written(archive);
  EXPECT_EQ(otest::ChildrenOf(document, "Obj"),
            (std::vector<Key>{{"Version", "3"}, {"ProbeName", "wand"},
                              {"ProbeSerialNumber", "W-9"}, {"ProbeModels", ""}}));
  // The container names its elements by position, value0 and value1, and each carries the type and
  // class id of its own model.
  EXPECT_EQ(otest::AttributeOf(document, "Obj/ProbeModels/value0", "classID"), "12502");
  EXPECT_EQ(otest::AttributeOf(document, "Obj/ProbeModels/value1", "type"),
            "KUnifiedWalkAroundProbeModel");
  KUnifiedProbeModelArchive read;
  // A model already in the container before the read: a size of 2 afterwards, not 3, shows that
  // reading replaces the old contents.
  read.models.push_back(std::make_unique<KUnifiedAKBModel>());
  ASSERT_EQ(otest::ReadInto(read, document), 0);
  ASSERT_EQ(read.models.size(), 2u);
  auto* first = dynamic_cast<KUnifiedHalcyModel*>(read.models[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTipNumber(), 4);
  EXPECT_EQ(read.models[1]->GetClassId(), 12504);
}

TEST(ProbeModelArchive, RefusedContainersAndArchives) {
  // Wraps the given container markup in an archive whose three text keys are present but empty, so
  // that only the container decides the result.
  const auto archiveOf = [](const std::string& models) {
    return otest::Document(otest::ObjectElement(
        "Obj", "KUnifiedProbeModelArchive", 12506,
        "<Version/>\r\n<ProbeName/>\r\n<ProbeSerialNumber/>\r\n<ProbeModels>\r\n" + models +
            "</ProbeModels>\r\n"));
  };
  KUnifiedProbeModelArchive read;
  // The container starts at value1. With no value0 the read succeeds and takes no model, even
  // though 12502 is a valid model class.
  EXPECT_EQ(otest::ReadInto(read, archiveOf("<value1 type=\"x\" classID=\"12502\"/>\r\n")), 0);
  EXPECT_TRUE(read.models.empty());
  // A class that is no probe model, an unknown class, a model that fails.
  for (const char* child : {"<value0 type=\"ORBISSettings\" classID=\"900\"/>\r\n",
                            "<value0 type=\"x\" classID=\"14998\"/>\r\n",
                            "<value0 type=\"KUnifiedHalcyModel\" classID=\"12502\"/>\r\n"}) {
    SCOPED_TRACE(child);
    otest::ClearChain();
    EXPECT_EQ(otest::ReadInto(read, archiveOf(child)), 1100);
    // The causes differ in their inner codes, so just the end of the chain is compared: 1250600
    // from the archive model, followed by the 1100 of the XML archive.
    EXPECT_EQ(otest::Chain().at(otest::Chain().size() - 2), 1250600);
  }
  // The archive model refuses this text archive in both directions: a write returns 1250607 and
  // puts nothing in the stream, and a read returns 1250606.
  KArchiveM text;
  std::ostringstream out;
  text.SelectOutputStream(&out);
  EXPECT_EQ(read.WriteObject(text), 1250607);
  EXPECT_EQ(out.str(), "");
  std::istringstream in("Version = 'x';\n");
  text.SelectInputStream(&in);
  // The stream offers a different version, so finding "kept" afterwards shows that the refusal
  // comes before any assignment.
  read.version = "kept";
  EXPECT_EQ(read.ReadObject(text), 1250606);
  EXPECT_EQ(read.version, "kept");
}

}  // namespace
