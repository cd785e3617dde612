// The probe database: its document form and versions, the older Plinth files, the file names,
// and the rule that a failed load keeps the content.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinArvoServer/arvoprobeconverter.h"
#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"

namespace {

using testtext::T;
using testtext::Utf8;

// Each calibration differs from the one before in OffsetX, CalDate and CalMethod, so records that
// change places are noticed. With two calibrations, OffsetX is 1.5 and 2.5 and the methods are 0
// and 1.
MArvoProbe Probe(const char* name, LONG type, DWORD serial, int calibrations) {
  MArvoProbe probe;
  probe.Name = T(name);
  probe.Diameter = 6.0;
  probe.TypeInfo = type;
  probe.Debounce = 0.25;
  probe.SerialNo = serial;
  for (int i = 0; i < calibrations; ++i) {
    MArvoProbeCalibrationInfo info;
    info.OffsetX = 1.5 + i;
    info.OffsetY = -2.25;
    info.OffsetZ = 100.125;
    info.CalDate = 1700000000u + i;
    info.CalStdDev = 0.004;
    info.CalCondNum = 12.5;
    info.CalMethod = i % 5;
    // With false as the last argument the record is appended. With true it would replace the
    // active one, and the probe would not end up with the requested number of calibrations.
    probe.Calibrations.AddCalibration(info, true, false);
  }
  return probe;
}

// The three probes hold 2, 1 and 0 calibrations, so an empty list is covered too. The active probe
// is index 1, the one with serial 4242. Tests that add a probe to this database get index 3 for
// it.
cXMLStorage<MArvoProbeSettings> Database() {
  cXMLStorage<MArvoProbeSettings> db;
  db.AddProbe(Probe("Ball 6 mm", kProbeHard, 17, 2));
  db.AddProbe(Probe("Renishaw TP20", kProbeRenishaw, 4242, 1));
  db.AddProbe(Probe("Spare", kProbeFloating, 0, 0));
  db.SetActiveProbe(1);
  db.SetAutodetect(false);
  return db;
}

// The doubles are compared exactly, so the values must come through the document without any
// rounding. Serial numbers and the autodetection switch are not compared here; the round-trip test
// checks them itself.
void ExpectSame(const MArvoProbeSettings& a, const MArvoProbeSettings& b) {
  // The size checks are ASSERTs because the loops index both lists by the length of the first. A
  // failing ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(a.ProbeInfo.size(), b.ProbeInfo.size());
  EXPECT_EQ(a.ActiveProbe, b.ActiveProbe);
  for (size_t i = 0; i < a.ProbeInfo.size(); ++i) {
    const MArvoProbe& p = a.ProbeInfo[i];
    const MArvoProbe& q = b.ProbeInfo[i];
    EXPECT_TRUE(p.Name == q.Name) << i;
    EXPECT_EQ(p.Diameter, q.Diameter);
    EXPECT_EQ(p.TypeInfo, q.TypeInfo);
    EXPECT_EQ(p.Debounce, q.Debounce);
    EXPECT_EQ(p.Calibrations.ActiveCalibration, q.Calibrations.ActiveCalibration);
    ASSERT_EQ(p.Calibrations.CalibrationInfo.size(), q.Calibrations.CalibrationInfo.size());
    for (size_t k = 0; k < p.Calibrations.CalibrationInfo.size(); ++k) {
      const auto& c = p.Calibrations.CalibrationInfo[k];
      const auto& d = q.Calibrations.CalibrationInfo[k];
      EXPECT_EQ(c.OffsetX, d.OffsetX);
      EXPECT_EQ(c.OffsetZ, d.OffsetZ);
      EXPECT_EQ(c.CalDate, d.CalDate);
      EXPECT_EQ(c.CalStdDev, d.CalStdDev);
      EXPECT_EQ(c.CalMethod, d.CalMethod);
    }
  }
}

TEST(ProbeDatabase, RoundTripsThroughItsDocument) {
  const cXMLStorage<MArvoProbeSettings> db = Database();
  MString text;
  ASSERT_TRUE(db.SaveToXml(text));
  const std::string xml = Utf8(text);
  EXPECT_NE(xml.find("<MFilerTaggedXml>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Probes>"), std::string::npos);
  // A list is stored as its length plus elements numbered from 0, so CalibrationInfo1 below is the
  // second calibration of a probe.
  EXPECT_NE(xml.find("<ProbeInfoSize type=\"int\">3</ProbeInfoSize>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<CalibrationInfo1>"), std::string::npos);
  cXMLStorage<MArvoProbeSettings> read;
  ASSERT_TRUE(read.LoadFromXml(text));
  ExpectSame(read, db);
  EXPECT_FALSE(read.Atodetect);
  EXPECT_EQ(read.ProbeInfo[1].SerialNo, 4242u);
}

// A version-0 document: no "Version" anywhere, the values directly in the groups.
const char kVersion0[] = R"(<MFilerTaggedXml><Probes>
<ActiveProbe type="int">0</ActiveProbe>
<ProbeInfoSize type="int">1</ProbeInfoSize>
<ProbeInfo0>
  <Name type="string">Old</Name><Diameter type="float">3</Diameter>
  <Debounce type="float">0.5</Debounce><TypeInfo type="int">64</TypeInfo>
  <Calibrations><ActiveCalibration type="int">0</ActiveCalibration>
    <CalibrationInfoSize type="int">1</CalibrationInfoSize>
    <CalibrationInfo0><OffsetX type="float">1</OffsetX><OffsetY type="float">2</OffsetY>
      <OffsetZ type="float">3</OffsetZ><CalDate type="uint">99</CalDate>
      <CalStdDev type="float">0.1</CalStdDev><CalCondNum type="float">4</CalCondNum>
      <CalMethod type="int">5</CalMethod></CalibrationInfo0>
  </Calibrations>
</ProbeInfo0></Probes></MFilerTaggedXml>)";

TEST(ProbeDatabase, ReadsVersionZeroDocuments) {
  cXMLStorage<MArvoProbeSettings> db;
  // The document has no autodetection value. The switch is set to off beforehand so that the check
  // below can tell a kept value from one that was reset to on.
  db.SetAutodetect(false);
  ASSERT_TRUE(db.LoadFromXml(T(kVersion0)));
  ASSERT_EQ(db.ProbeInfo.size(), 1u);
  const MArvoProbe& p = db.ProbeInfo[0];
  EXPECT_TRUE(p.Name == T("Old"));
  // The 64 in the document is the hard probe type. The serial number, which the document does not
  // have, reads as 0.
  EXPECT_EQ(p.TypeInfo, kProbeHard);
  EXPECT_EQ(p.SerialNo, 0u);
  EXPECT_EQ(db.ActiveProbe, 0);
  EXPECT_FALSE(db.Atodetect) << "a version-0 root keeps the switch as it was";
  ASSERT_EQ(p.Calibrations.CalibrationInfo.size(), 1u);
  EXPECT_EQ(p.Calibrations.CalibrationInfo[0].CalDate, 99u);
  // A calibration method out of range does not fail the load: the record is kept with its other
  // values and only the method becomes -1.
  EXPECT_EQ(p.Calibrations.CalibrationInfo[0].CalMethod, -1) << "5 is no method";
}

TEST(ProbeDatabase, ListsEndAtTheFirstElementThatDoesNotRead) {
  // The second probe has an unexpected element before Diameter: it and what follows stop.
  std::string doc = kVersion0;
  const std::string second = R"(<ProbeInfo1><Name type="string">Bad</Name><Junk type="int">1</Junk>
  <Diameter type="float">9</Diameter></ProbeInfo1>)";
  // A replacement of length 0 is an insertion, so the second probe lands just before the closing
  // tag, after ProbeInfo0.
  doc.replace(doc.find("</Probes>"), 0, second);
  // With the length element removed, the reader has no count to go by and can find the end of the
  // list only by trying ProbeInfo0, ProbeInfo1 and so on. ProbeInfo1 fails at Junk, so one probe
  // is left and the load still succeeds.
  doc.replace(doc.find("<ProbeInfoSize type=\"int\">1</ProbeInfoSize>"),
              std::string("<ProbeInfoSize type=\"int\">1</ProbeInfoSize>").size(), "");
  cXMLStorage<MArvoProbeSettings> db;
  ASSERT_TRUE(db.LoadFromXml(T(doc.c_str())));
  EXPECT_EQ(db.ProbeInfo.size(), 1u) << "without a size, up to the first element that fails";
}

TEST(ProbeDatabase, IndexesBeyondTheListsAreNone) {
  cXMLStorage<MArvoProbeSettings> db = Database();
  // Both indexes are exactly one past the end: the database has probes 0 to 2, and its first probe
  // has calibrations 0 and 1. Writing the members directly puts in values that do not fit the
  // lists. After saving and loading, each comes back as -1, and the load itself does not fail.
  db.ActiveProbe = 3;
  db.ProbeInfo[0].Calibrations.ActiveCalibration = 2;
  MString text;
  ASSERT_TRUE(db.SaveToXml(text));
  cXMLStorage<MArvoProbeSettings> read;
  ASSERT_TRUE(read.LoadFromXml(text));
  EXPECT_EQ(read.ActiveProbe, -1);
  EXPECT_EQ(read.ProbeInfo[0].Calibrations.ActiveCalibration, -1);
}

TEST(ProbeDatabase, AFailedLoadKeepsTheContent) {
  cXMLStorage<MArvoProbeSettings> db = Database();
  const cXMLStorage<MArvoProbeSettings> before = db;
  // The texts are refused at different depths: one is no XML, one has the wrong root element, and
  // two have the right elements but hold nothing except a version number.
  const char* refused[] = {
      "not xml at all",
      "<MFilerTaggedXml><Probes><Version type=\"uint\">3</Version></Probes></MFilerTaggedXml>",
      "<Other><Probes/></Other>",
      "<MFilerTaggedXml><Probes><Version type=\"uint\">2</Version></Probes></MFilerTaggedXml>",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(db.LoadFromXml(T(text))) << text;
    // The same database goes through all the refused texts and is compared after each one, so a
    // partial change is pinned to the text that caused it.
    ExpectSame(db, before);
  }
}

TEST(ProbeDatabase, FindProbeTakesTheLastMatch) {
  cXMLStorage<MArvoProbeSettings> db = Database();
  db.AddProbe(Probe("Twin", kProbeRenishaw, 4242, 0));
  // The twin has the type and serial number of the probe at index 1, and the later index, 3, is
  // returned.
  EXPECT_EQ(db.FindProbe(kProbeRenishaw, 4242), 3);
  // 0x10000 + 4242 is 69778, whose low 16 bits are 4242 again, so it finds the same probe.
  EXPECT_EQ(db.FindProbe(kProbeRenishaw, 0x10000 + 4242), 3) << "16 bits of the serial";
  EXPECT_EQ(db.FindProbe(kProbeHard, 4242), -1);
  // Type 0 does not stand for any type: a probe with serial 17 exists, but it is a hard one.
  EXPECT_EQ(db.FindProbe(0, 17), -1);
  db.AddProbe(Probe("NoSerial", kProbeHard, 0, 0));
  // Serial 0 means that there is no number to search by. It finds nothing even though a hard probe
  // with serial 0 was added just before.
  EXPECT_EQ(db.FindProbe(kProbeHard, 0), -1);
}

TEST(ProbeDatabase, AddCalibrationReplacesOrAppends) {
  MArvoProbe probe = Probe("p", kProbeHard, 1, 1);
  MArvoProbeCalibrationInfo record;
  record.OffsetX = 42;
  // The probe has one active calibration, so this call overwrites it in place: the count stays 1
  // and the active record now has OffsetX 42.
  probe.Calibrations.AddCalibration(record, true, true);
  EXPECT_EQ(probe.Calibrations.CalibrationInfo.size(), 1u);
  EXPECT_EQ(probe.Calibrations.GetActiveCalibration()->OffsetX, 42);
  // With no active calibration there is nothing to replace, so the same call appends. The count
  // becomes 2 and the new record, index 1, becomes the active one.
  probe.Calibrations.ActiveCalibration = -1;
  probe.Calibrations.AddCalibration(record, true, true);
  EXPECT_EQ(probe.Calibrations.CalibrationInfo.size(), 2u);
  EXPECT_EQ(probe.Calibrations.ActiveCalibration, 1);
}

TEST(ProbeDatabase, FileNamesAreTheSerialNumber) {
  const MString folder(_T("C:\\ProgramData\\Quorin\\Arvo\\"));
  // The serial number is padded with zeros to six digits. Six is a minimum width, so 12345678
  // keeps all its digits, while a negative number is written as 0.
  EXPECT_TRUE(ProbeDatabaseFileName(folder, 1234, _T("mpdb")) ==
              MString(_T("C:\\ProgramData\\Quorin\\Arvo\\001234.mpdb")));
  EXPECT_TRUE(ProbeDatabaseFileName(folder, 0, _T("prb")) ==
              MString(_T("C:\\ProgramData\\Quorin\\Arvo\\000000.prb")));
  EXPECT_TRUE(ProbeDatabaseFileName(folder, -5, _T("mpdb")) ==
              MString(_T("C:\\ProgramData\\Quorin\\Arvo\\000000.mpdb")));
  EXPECT_TRUE(ProbeDatabaseFileName(folder, 12345678, _T("mpdb")) ==
              MString(_T("C:\\ProgramData\\Quorin\\Arvo\\12345678.mpdb")));
}

class PlinthFile : public testing::Test {
 protected:
  MString Write(const std::string& text) {
    const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/plinth.prb";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the path is handed on for reading. Each call overwrites the same file. Binary
    // mode writes the text byte for byte.
    std::ofstream(path, std::ios::binary) << text;
    return T(path.c_str());
  }
};

// Unlike the database's own document, this form has no type attributes, no list lengths and no
// numbered elements: lists are repeated elements of one name. The two probes give their values in
// different orders, and so do the two calibrations.
const char kPlinth[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Probes><ActiveProbe>1</ActiveProbe>
<ProbeInfo><SerialNo>12</SerialNo><Type>64</Type><Debounce>0.2</Debounce><Diameter>4</Diameter>
  <Calibrations>
    <CalibrationInfo><CalMethod>Cone (S)</CalMethod><OffsetX>1</OffsetX><OffsetY>2</OffsetY>
      <OffsetZ>3</OffsetZ><CalDate>1600000000</CalDate><CalStdDev>0.01</CalStdDev>
      <CalCondNum>7</CalCondNum></CalibrationInfo>
    <CalibrationInfo><OffsetX>4</OffsetX><OffsetY>5</OffsetY><OffsetZ>6</OffsetZ>
      <CalDate>1</CalDate><CalStdDev>0</CalStdDev><CalCondNum>0</CalCondNum>
      <CalMethod>cone (s)</CalMethod></CalibrationInfo>
  </Calibrations><Name>Stylus ä</Name></ProbeInfo>
<ProbeInfo><Name>Second</Name><Diameter>2</Diameter><Debounce>0</Debounce><Type>128</Type>
  <SerialNo>0</SerialNo><Calibrations/></ProbeInfo>
</Probes>)";

TEST_F(PlinthFile, ReadsValuesInAnyOrder) {
  MArvoProbeSettings db;
  ReadPlinthFormat(Write(kPlinth), db);
  ASSERT_EQ(db.ProbeInfo.size(), 2u);
  EXPECT_EQ(db.ActiveProbe, 1);
  const MArvoProbe& p = db.ProbeInfo[0];
  EXPECT_TRUE(p.Name == MString(u"Stylus ä"));
  // Type 64 is a hard probe here too, and the 128 of the second probe is an electronic one. The
  // second probe's serial number 0 is accepted; only a missing one is a fault.
  EXPECT_EQ(p.TypeInfo, kProbeHard);
  EXPECT_EQ(p.SerialNo, 12u);
  ASSERT_EQ(p.Calibrations.CalibrationInfo.size(), 2u);
  // The file does not say which calibration is active. The first becomes active if there is one;
  // the empty list of the second probe gives -1 below.
  EXPECT_EQ(p.Calibrations.ActiveCalibration, 0);
  // The method is stored as a name and looked up exactly. A name that is not found, as in the
  // second calibration, gives -1 and does not fail the file.
  EXPECT_EQ(p.Calibrations.CalibrationInfo[0].CalMethod, 1);
  EXPECT_EQ(p.Calibrations.CalibrationInfo[1].CalMethod, -1) << "letter case counts";
  EXPECT_EQ(p.Calibrations.CalibrationInfo[0].CalDate, 1600000000u);
  EXPECT_EQ(db.ProbeInfo[1].Calibrations.ActiveCalibration, -1);
  EXPECT_TRUE(db.ProbeInfo[1].IsElectronic());
}

TEST_F(PlinthFile, AnyFaultFailsTheWholeFile) {
  struct Row {
    const char* name;
    std::string from, to;
  } rows[] = {
      {"no serial number", "<SerialNo>12</SerialNo>", ""},
      {"type 65", "<Type>64</Type>", "<Type>65</Type>"},
      {"no calibrations", "<Calibrations/>", ""},
      {"a number that is none", "<Diameter>4</Diameter>", "<Diameter>four</Diameter>"},
      {"no probes element", "<Probes>", "<Probe>"},
  };
  for (const Row& row : rows) {
    std::string text = kPlinth;
    text.replace(text.find(row.from), row.from.size(), row.to);
    // The closing tag, 9 characters long, has to change with the opening one. Otherwise the text
    // would not be well-formed XML, and the row would no longer test a missing Probes element.
    if (row.from == "<Probes>") text.replace(text.find("</Probes>"), 9, "</Probe>");
    MArvoProbeSettings db;
    // The settings start with a probe and with autodetection off, so the checks after the failure
    // show a real reset. This differs from LoadFromXml, which keeps the old content when it fails.
    db.AddProbe(MArvoProbe());
    db.Atodetect = false;
    try {
      ReadPlinthFormat(Write(text), db);
      ADD_FAILURE() << row.name << ": read";
    } catch (const MException& error) {
      // The error that names the failed operation is the last of the chain.
      const MError* top = error.GetError(error.GetCount() - 1);
      ASSERT_NE(top, nullptr);
      EXPECT_TRUE(top->GetName() ==
                  MString(_T("MArvoProbeSettingsConverter.ReadPlinthFormat:IncorrectFileFormat")))
          << row.name;
    }
    EXPECT_TRUE(db.ProbeInfo.empty()) << row.name;
    EXPECT_EQ(db.ActiveProbe, -1);
    EXPECT_TRUE(db.Atodetect);
  }
}

TEST_F(PlinthFile, AMissingFileFailsToLoad) {
  MArvoProbeSettings db;
  try {
    ReadPlinthFormat(T((std::string(std::getenv("QUORIN_ROOT")) + "/none.prb").c_str()), db);
    ADD_FAILURE();
  } catch (const MException& error) {
    // For a file that cannot be loaded, the converter's own error is at index 0 and at least one
    // more error follows it.
    ASSERT_GE(error.GetCount(), 2);
    EXPECT_TRUE(error.GetError(0)->GetName() ==
                MString(_T("MArvoProbeSettingsConverter.ReadPlinthFormat:Load")));
  }
}

}  // namespace
