// KTemperatureSettings (class 906): the server's workpiece temperature compensation settings,
// carried unchanged. The centre point is a homogeneous point archived as its matrix text; a
// text that does not parse leaves it without values. Codes: 90600 read, 90601 write.
#pragma once

#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"
#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class KTemperatureSettings : public KMemberSettings {
  K_DECLARE_CLASS(KTemperatureSettings)

 public:
  enum Row {
    kWorkpieceCompensation, kWorkpieceExpansionCoeff, kWorkpieceExpansionSelection,
    kWorkpieceTemperature, kWorkpieceReferenceTemperature, kWorkpieceEstimateFromDynRef,
    kWorkpieceEstimateFromDynRefdT, kMaxDeltaEstimateFromDynRef, kMaxProbeTemperature,
    kMinProbeTemperature, kWorkpieceCenterPoint,
  };

  KTemperatureSettings();

  bool operator==(const KTemperatureSettings& other) const;
  // Every value and access level, and the centre point.
  void Assign(const KTemperatureSettings& other) { *this = other; }
  const VectorArray& GetWorkpieceCenterPoint() const { return m_centerPoint; }
  void SetWorkpieceCenterPoint(const Vector& point) { m_centerPoint = point; }

 protected:
  int WriteCustom(int row, KArchive& archive, const std::string& key) override;
  int ReadCustom(int row, KArchive& archive, const std::string& key) override;

 private:
  VectorArray m_centerPoint;
};
