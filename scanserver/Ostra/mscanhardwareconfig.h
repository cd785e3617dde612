// MScanHardwareConfig: the scan hardware configuration (ScanHardware.cfg), the kind of frame
// counter the scanner service uses.
#pragma once

#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MScanHardwareConfig {
 public:
  bool operator==(const MScanHardwareConfig& other) const {
    return m_frameCounterType == other.m_frameCounterType;
  }

  LONG GetFrameCounterType() const { return m_frameCounterType; }
  void SetFrameCounterType(LONG type) { m_frameCounterType = type; }

  // "Version" (read and dropped; written as 1) and "FrameCounterType" inside the group.
  bool Read(MFilerTagged& filer, const MString& group);
  bool Write(MFilerTagged& filer, const MString& group) const;
  // Version byte 1, then the frame counter type; a stream that ends early fails.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  LONG m_frameCounterType = 0;
};
