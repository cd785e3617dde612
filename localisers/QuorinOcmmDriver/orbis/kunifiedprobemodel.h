// The probe models that travel inside the probe selection: the positions of a probe's markers
// (LEDs) and the record of who calibrated it and when (KCalibrationRecord, class 12500; the
// model base KUnifiedProbeModel, 12501), and per kind of probe what it needs beyond that: the
// tactile probe's tip (KUnifiedHalcyModel, 12502), the scanner probe's algorithm with, for
// algorithm 2, its normals and parameters (KUnifiedVexscanProbeModel, 12503), nothing for the
// walk-around probe (KUnifiedWalkAroundProbeModel, 12504), a user probe's tip radius
// (KUnifiedUserProbeModel, 12505), and an AKB probe's normals, lengths and exposure indices
// (KUnifiedAKBModel, 12507). A matrix key is a TEXT element holding the matrix text form.
//
// A derived model reads (writes) its base first: a failed base appends the class's base code
// and stops; then it tries all its own keys and restarts the error chain with its own code when
// any failed. The record and the base restart the chain with theirs.
#pragma once

#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"
#include "localisers/QuorinOcmmDriver/k/kanyobject.h"

class KCalibrationRecord : public KAnyObject {
  K_DECLARE_CLASS(KCalibrationRecord)

 public:
  // Codes: 1250000 read, 1250001 write.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
  void CopyFrom(const KAnyObject& other) override;
  bool operator==(const KCalibrationRecord& other) const {
    return agent == other.agent && date == other.date && time == other.time;
  }

  std::string agent;
  std::string date;
  std::string time;
};

class KUnifiedProbeModel : public KAnyObject {
  K_DECLARE_CLASS(KUnifiedProbeModel)

 public:
  // Codes: 1250100 read, 1250101 write.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
  // The record and the markers of any model.
  void CopyFrom(const KAnyObject& other) override;

  KCalibrationRecord& GetCalibrationRecord() { return m_record; }
  const KCalibrationRecord& GetCalibrationRecord() const { return m_record; }
  VectorArray& GetMarkers() { return m_markers; }
  const VectorArray& GetMarkers() const { return m_markers; }
  void SetCalibrationRecord(const KCalibrationRecord& record) { m_record.CopyFrom(record); }
  void SetMarkers(const FltMatrix& markers) { m_markers = markers; }

 private:
  VectorArray m_markers;
  KCalibrationRecord m_record;
};

class KUnifiedHalcyModel : public KUnifiedProbeModel {
  K_DECLARE_CLASS(KUnifiedHalcyModel)

 public:
  // Codes: 1250200 base read, 1250201 read, 1250202 base write, 1250203 write.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
  void CopyFrom(const KAnyObject& other) override;

  int GetTipNumber() const { return m_tipNumber; }
  double GetTipRadius() const { return m_tipRadius; }
  void SetTipNumber(int number) { m_tipNumber = number; }
  void SetTipRadius(double radius) { m_tipRadius = radius; }

 private:
  int m_tipNumber = 12;
  double m_tipRadius = -1.0;
};

class KUnifiedVexscanProbeModel : public KUnifiedProbeModel {
  K_DECLARE_CLASS(KUnifiedVexscanProbeModel)

 public:
  // Codes: 1250300 base read, 1250301 read, 1250302 base write, 1250303 write. A missing
  // "Algorithm" reads as 0.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
  void CopyFrom(const KAnyObject& other) override;

  int GetAlgorithm() const { return m_algorithm; }
  VectorArray& GetNormals() { return m_normals; }
  FltMatrix& GetParameters() { return m_parameters; }
  void SetAlgorithm(int algorithm) { m_algorithm = algorithm; }
  void SetNormals(const FltMatrix& normals) { m_normals = normals; }
  void SetParameters(const FltMatrix& parameters) { m_parameters = parameters; }

 private:
  int m_algorithm = 0;
  VectorArray m_normals;
  FltMatrix m_parameters;
};

class KUnifiedWalkAroundProbeModel : public KUnifiedProbeModel {
  K_DECLARE_CLASS(KUnifiedWalkAroundProbeModel)

 public:
  // Codes: 1250400 base read, 1250401 base write.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
};

class KUnifiedUserProbeModel : public KUnifiedProbeModel {
  K_DECLARE_CLASS(KUnifiedUserProbeModel)

 public:
  // Codes: 1250500 base read, 1250501 read, 1250502 base write, 1250503 write.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
  void CopyFrom(const KAnyObject& other) override;

  double GetTipRadius() const { return m_tipRadius; }
  void SetTipRadius(double radius) { m_tipRadius = radius; }

 private:
  double m_tipRadius = 0.0;
};

class KUnifiedAKBModel : public KUnifiedProbeModel {
  K_DECLARE_CLASS(KUnifiedAKBModel)

 public:
  // Codes: 1250700 base read, 1250701 read, 1250702 base write, 1250703 write; 1250704 when,
  // after a read, the model does not have 6 normals, 3 lengths, 6 exposure indices and 6
  // markers (the values read stay).
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
  void CopyFrom(const KAnyObject& other) override;

  VectorArray& GetNormals() { return m_normals; }
  VectorArray& GetLengths() { return m_lengths; }
  VectorArray& GetExposureIndices() { return m_exposureIndices; }
  void SetNormals(const FltMatrix& normals) { m_normals = normals; }
  void SetLengths(const FltMatrix& lengths) { m_lengths = lengths; }
  void SetExposureIndices(const FltMatrix& indices) { m_exposureIndices = indices; }
  // The first component of each lengths entry.
  std::vector<double> GetLengthList() const;
  // The first component of each exposure-index entry, truncated toward zero.
  std::vector<int> GetExposureIndexList() const;

 private:
  VectorArray m_normals;
  VectorArray m_lengths;
  VectorArray m_exposureIndices;
};
