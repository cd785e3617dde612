/*
 * Filters the probe identity that comes with each arm position. Look counts equal reports in a row
 * and moves the candidate into the detected pair on the 8th; Identity returns that pair until
 * another one is accepted.
 */
#include "localisers/QuorinArvoServer/cprobechangedetector.h"

bool cProbeChangeDetector::Look(const stArvoPos& position, BYTE& flag) {
  flag = 0;
  if (!m_detection) return false;
  const USHORT type = position.reportedProbeType;
  const USHORT serial = static_cast<USHORT>(position.reportedProbeSerial);
  if (type == 0) {
    // Such a report neither extends nor restarts the run.
    if (serial != 0) {
      flag = kRunFlag;
      return false;
    }
    flag = kNoProbeFlag;
  }
  if (type != m_candidateType || serial != m_candidateSerial) {
    flag = kRunFlag;
    m_run = 1;
    m_candidateType = type;
    m_candidateSerial = serial;
    return false;
  }
  ++m_run;
  if (m_run < kRunLength) {
    flag = kRunFlag;
    return false;
  }
  // The 8th equal position was the one that accepted the identity, so from the 9th on no change is
  // reported.
  if (m_run > kRunLength) return false;
  // The first identity ever accepted is not a change, as there was none before it.
  const bool hadIdentity = m_detectedType != -1 && m_detectedSerial != -1;
  m_detectedType = static_cast<SHORT>(type);
  m_detectedSerial = static_cast<SHORT>(serial);
  return hadIdentity && m_reports;
}

bool cProbeChangeDetector::Identity(USHORT& type, USHORT& serial) const {
  if (m_detectedType == -1 || m_detectedSerial == -1) return false;
  type = static_cast<USHORT>(m_detectedType);
  serial = static_cast<USHORT>(m_detectedSerial);
  return true;
}
