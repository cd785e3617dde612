// The probe models.
#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodel.h"

#include <cmath>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchive.h"

// Reads, writes and copies the probe models as keyed elements of an archive. A derived model hands
// the archive to its base first, so the calibration record and the markers go before its own keys,
// and where it has a CopyFrom of its own, that too copies the base part first. Results are 0 for
// success. Within one group of keys a failure does not stop the others, so a failed read can leave
// some members new and others as they were.
K_REGISTER_CLASS(KCalibrationRecord, KAnyObject, kClassKCalibrationRecord);
K_REGISTER_CLASS(KUnifiedProbeModel, KAnyObject, kClassKUnifiedProbeModel);
K_REGISTER_CLASS(KUnifiedHalcyModel, KUnifiedProbeModel, kClassKUnifiedHalcyModel);
K_REGISTER_CLASS(KUnifiedVexscanProbeModel, KUnifiedProbeModel, kClassKUnifiedVexscanProbeModel);
K_REGISTER_CLASS(KUnifiedWalkAroundProbeModel, KUnifiedProbeModel,
                 kClassKUnifiedWalkAroundProbeModel);
K_REGISTER_CLASS(KUnifiedUserProbeModel, KUnifiedProbeModel, kClassKUnifiedUserProbeModel);
K_REGISTER_CLASS(KUnifiedAKBModel, KUnifiedProbeModel, kClassKUnifiedAKBModel);

namespace {

// Turns the collected result of a group of keys into the return value: 0 when all succeeded,
// otherwise a new error chain that starts at the code. A failed base goes through K_CASCADE_ERROR
// instead, which keeps the chain the base has built.
int ModelOutcome(bool ok, int code, const void* object) {
  return ok ? 0 : K_ROOT_ERROR(code, object);
}

}  // namespace

// ---- The calibration record ----

int KCalibrationRecord::ReadObject(KArchive& archive) {
  bool ok = archive.ReadObject("Agent", &agent) == 0;
  // The call stands to the left of && so that it runs even when ok is already false. With the
  // operands swapped, a failed Agent would skip Date and Time.
  ok = archive.ReadObject("Date", &date) == 0 && ok;
  ok = archive.ReadObject("Time", &time) == 0 && ok;
  return ModelOutcome(ok, 1250000, this);
}

int KCalibrationRecord::WriteObject(KArchive& archive) {
  bool ok = archive.WriteObject("Agent", agent) == 0;
  ok = archive.WriteObject("Date", date) == 0 && ok;
  ok = archive.WriteObject("Time", time) == 0 && ok;
  return ModelOutcome(ok, 1250001, this);
}

void KCalibrationRecord::CopyFrom(const KAnyObject& other) {
  // An object of another class fails the cast and leaves this record unchanged, without any error.
  if (const auto* record = dynamic_cast<const KCalibrationRecord*>(&other)) {
    agent = record->agent;
    date = record->date;
    time = record->time;
  }
}

// ---- The model base ----

int KUnifiedProbeModel::ReadObject(KArchive& archive) {
  bool ok = archive.ReadObject("CalibrationRecord", m_record) == 0;
  // The cast passes the markers as a plain FltMatrix, so they are archived in the matrix text
  // form.
  ok = archive.ReadObject("Markers", static_cast<FltMatrix*>(&m_markers)) == 0 && ok;
  return ModelOutcome(ok, 1250100, this);
}

int KUnifiedProbeModel::WriteObject(KArchive& archive) {
  bool ok = archive.WriteObject("CalibrationRecord", m_record) == 0;
  ok = archive.WriteObject("Markers", static_cast<const FltMatrix*>(&m_markers)) == 0 && ok;
  return ModelOutcome(ok, 1250101, this);
}

void KUnifiedProbeModel::CopyFrom(const KAnyObject& other) {
  // The test is for the model base, not for the exact kind, so models of different kinds can
  // exchange these two members.
  if (const auto* model = dynamic_cast<const KUnifiedProbeModel*>(&other)) {
    m_record.CopyFrom(model->m_record);
    m_markers = model->m_markers;
  }
}

// ---- The tactile probe model ----

int KUnifiedHalcyModel::ReadObject(KArchive& archive) {
  // When the base fails, no key of the tip is tried and both tip members keep their former values.
  if (KUnifiedProbeModel::ReadObject(archive) != 0) return K_CASCADE_ERROR(1250200, this);
  bool ok = archive.ReadObject("TipNumber", &m_tipNumber) == 0;
  ok = archive.ReadObject("TipRadius", &m_tipRadius) == 0 && ok;
  return ModelOutcome(ok, 1250201, this);
}

int KUnifiedHalcyModel::WriteObject(KArchive& archive) {
  if (KUnifiedProbeModel::WriteObject(archive) != 0) return K_CASCADE_ERROR(1250202, this);
  bool ok = archive.WriteObject("TipNumber", m_tipNumber) == 0;
  ok = archive.WriteObject("TipRadius", m_tipRadius) == 0 && ok;
  return ModelOutcome(ok, 1250203, this);
}

// A source of another kind still gives its base part: copying a user probe model into this one
// replaces the record and the markers but keeps the tip number and the tip radius.
void KUnifiedHalcyModel::CopyFrom(const KAnyObject& other) {
  KUnifiedProbeModel::CopyFrom(other);
  if (const auto* model = dynamic_cast<const KUnifiedHalcyModel*>(&other)) {
    m_tipNumber = model->m_tipNumber;
    m_tipRadius = model->m_tipRadius;
  }
}

// ---- The scanner probe model ----

int KUnifiedVexscanProbeModel::ReadObject(KArchive& archive) {
  if (KUnifiedProbeModel::ReadObject(archive) != 0) return K_CASCADE_ERROR(1250300, this);
  // The reset comes first because the test below looks at the value even when the read has failed.
  // Without it, a reused model that held 2 could go on to read normals and parameters for an
  // archive without an algorithm.
  m_algorithm = 0;
  bool ok = archive.ReadObject("Algorithm", &m_algorithm) == 0;
  // For any other algorithm the normals and parameters are not touched, so a reused model keeps
  // those it held before.
  if (m_algorithm == 2) {
    ok = archive.ReadObject("Normals", static_cast<FltMatrix*>(&m_normals)) == 0 && ok;
    ok = archive.ReadObject("Parameters", &m_parameters) == 0 && ok;
  }
  return ModelOutcome(ok, 1250301, this);
}

int KUnifiedVexscanProbeModel::WriteObject(KArchive& archive) {
  if (KUnifiedProbeModel::WriteObject(archive) != 0) return K_CASCADE_ERROR(1250302, this);
  bool ok = archive.WriteObject("Algorithm", m_algorithm) == 0;
  // Normals and parameters set under another algorithm are not archived, so they are lost when the
  // model is written and read into a new one.
  if (m_algorithm == 2) {
    ok = archive.WriteObject("Normals", static_cast<const FltMatrix*>(&m_normals)) == 0 && ok;
    ok = archive.WriteObject("Parameters", static_cast<const FltMatrix*>(&m_parameters)) == 0 &&
         ok;
  }
  return ModelOutcome(ok, 1250303, this);
}

void KUnifiedVexscanProbeModel::CopyFrom(const KAnyObject& other) {
  KUnifiedProbeModel::CopyFrom(other);
  // Unlike the archive functions, copying takes the normals and parameters whatever the algorithm
  // is.
  if (const auto* model = dynamic_cast<const KUnifiedVexscanProbeModel*>(&other)) {
    m_algorithm = model->m_algorithm;
    m_normals = model->m_normals;
    m_parameters = model->m_parameters;
  }
}

// ---- The walk-around probe model ----

int KUnifiedWalkAroundProbeModel::ReadObject(KArchive& archive) {
  // This kind has no keys of its own; the override serves to append its own code to a failure of
  // the base.
  if (KUnifiedProbeModel::ReadObject(archive) != 0) return K_CASCADE_ERROR(1250400, this);
  return 0;
}

int KUnifiedWalkAroundProbeModel::WriteObject(KArchive& archive) {
  if (KUnifiedProbeModel::WriteObject(archive) != 0) return K_CASCADE_ERROR(1250401, this);
  return 0;
}

// ---- The user probe model ----

int KUnifiedUserProbeModel::ReadObject(KArchive& archive) {
  if (KUnifiedProbeModel::ReadObject(archive) != 0) return K_CASCADE_ERROR(1250500, this);
  // When only the tip radius fails, the record and the markers just read stay in place although
  // the call returns an error.
  return ModelOutcome(archive.ReadObject("TipRadius", &m_tipRadius) == 0, 1250501, this);
}

int KUnifiedUserProbeModel::WriteObject(KArchive& archive) {
  if (KUnifiedProbeModel::WriteObject(archive) != 0) return K_CASCADE_ERROR(1250502, this);
  return ModelOutcome(archive.WriteObject("TipRadius", m_tipRadius) == 0, 1250503, this);
}

void KUnifiedUserProbeModel::CopyFrom(const KAnyObject& other) {
  KUnifiedProbeModel::CopyFrom(other);
  if (const auto* model = dynamic_cast<const KUnifiedUserProbeModel*>(&other)) {
    m_tipRadius = model->m_tipRadius;
  }
}

// ---- The AKB probe model ----

int KUnifiedAKBModel::ReadObject(KArchive& archive) {
  if (KUnifiedProbeModel::ReadObject(archive) != 0) return K_CASCADE_ERROR(1250700, this);
  bool ok = archive.ReadObject("Normals", static_cast<FltMatrix*>(&m_normals)) == 0;
  ok = archive.ReadObject("Lengths", static_cast<FltMatrix*>(&m_lengths)) == 0 && ok;
  ok = archive.ReadObject("ExposureIndex", static_cast<FltMatrix*>(&m_exposureIndices)) == 0 &&
       ok;
  // A failed key returns before the counts are looked at, so 1250704 means that every key was read
  // but the counts do not fit.
  if (!ok) return K_ROOT_ERROR(1250701, this);
  // Each entry is one column, so the column counts are the numbers of entries. With 6 normals, 3
  // lengths, 6 exposure indices and 5 markers, complete is false and the read fails.
  const bool complete = m_normals.GetColumns() == 6 && m_lengths.GetColumns() == 3 &&
                        m_exposureIndices.GetColumns() == 6 && GetMarkers().GetColumns() == 6;
  return ModelOutcome(complete, 1250704, this);
}

int KUnifiedAKBModel::WriteObject(KArchive& archive) {
  // The counts are checked on reading only; here an incomplete model is written as it stands.
  if (KUnifiedProbeModel::WriteObject(archive) != 0) return K_CASCADE_ERROR(1250702, this);
  bool ok = archive.WriteObject("Normals", static_cast<const FltMatrix*>(&m_normals)) == 0;
  ok = archive.WriteObject("Lengths", static_cast<const FltMatrix*>(&m_lengths)) == 0 && ok;
  ok = archive.WriteObject("ExposureIndex", static_cast<const FltMatrix*>(&m_exposureIndices)) ==
           0 &&
       ok;
  return ModelOutcome(ok, 1250703, this);
}

void KUnifiedAKBModel::CopyFrom(const KAnyObject& other) {
  KUnifiedProbeModel::CopyFrom(other);
  if (const auto* model = dynamic_cast<const KUnifiedAKBModel*>(&other)) {
    m_normals = model->m_normals;
    m_lengths = model->m_lengths;
    m_exposureIndices = model->m_exposureIndices;
  }
}

std::vector<double> KUnifiedAKBModel::GetLengthList() const {
  std::vector<double> lengths;
  // Row 0 of each column gives one length, in column order; without columns the list is empty.
  for (int c = 0; c < m_lengths.GetColumns(); ++c) lengths.push_back(m_lengths(0, c));
  return lengths;
}

std::vector<int> KUnifiedAKBModel::GetExposureIndexList() const {
  std::vector<int> indices;
  for (int c = 0; c < m_exposureIndices.GetColumns(); ++c) {
    // Truncation comes before the range test, so 2147483647.5 becomes 2147483647 and still passes,
    // while 2147483648.0 does not. The test has to guard the cast, because converting a double
    // outside the range of int is undefined.
    const double index = std::trunc(m_exposureIndices(0, c));
    // A value no int holds (NaN among them) has no index: 0.
    indices.push_back(std::fabs(index) < 2147483648.0 ? static_cast<int>(index) : 0);
  }
  return indices;
}
