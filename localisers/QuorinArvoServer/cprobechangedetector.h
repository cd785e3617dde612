// The probe-change detector of the Arvo driver: the arm reports the mounted probe's kind and
// serial number with every position; an identity is accepted after 8 equal positions in a
// row. Until then each position gets a flag (0x40 while a run is under way, 0x20 while the arm
// reports no probe) that makes its tool pose no-data. Not locked: one thread looks.
#pragma once

#include "localisers/QuorinArvoServer/arvopos.h"

class cProbeChangeDetector {
 public:
  static constexpr DWORD kRunLength = 8;
  static constexpr BYTE kRunFlag = 0x40;
  static constexpr BYTE kNoProbeFlag = 0x20;

  void Reset() { *this = cProbeChangeDetector(); }
  // detection: the arm reports its probe and autodetection is on; reports: a newly accepted
  // identity counts as a change.
  void Configure(bool detection, bool reports) {
    m_detection = detection;
    m_reports = reports;
  }
  void SetReports(bool reports) { m_reports = reports; }
  bool IsDetectionOn() const { return m_detection; }

  // The flag for this position in flag; whether the probe changed.
  bool Look(const stArvoPos& position, BYTE& flag);
  // The accepted identity; false while none is.
  bool Identity(USHORT& type, USHORT& serial) const;

 private:
  DWORD m_run = 0;
  USHORT m_candidateType = 0xFFFF;
  USHORT m_candidateSerial = 0xFFFF;
  SHORT m_detectedType = -1;
  SHORT m_detectedSerial = -1;
  bool m_detection = false;
  bool m_reports = false;
};
