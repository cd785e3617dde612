// MPositionServiceConfiguration: the position service's configuration (PositionService.cfg),
// the kind of its real-time position source.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"

class MPositionServiceConfiguration {
 public:
  bool operator==(const MPositionServiceConfiguration& other) const {
    return m_rtpType == other.m_rtpType;
  }

  const MString& GetRTPType() const { return m_rtpType; }
  void SetRTPType(const MString& type) { m_rtpType = type; }

  // "RTPType" inside the group; true when the group and the value were read.
  bool Read(MFilerTagged& filer, const MString& group);
  bool Write(MFilerTagged& filer, const MString& group) const;
  // Version byte 1, then RTPType as a string record.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  MString m_rtpType;
};
