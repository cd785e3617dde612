// MConfigurationRTPApci1710: the APCI-1710 counter board of a frame-grabber set-up
// (RTPApci1710.cfg): the board and module that count each axis (0 X, 1 Y, 2 Z) and the frames,
// the axes' resolutions and the frame rate.
#pragma once

#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mpoint.h"
#include "platform/types/wintypes.h"

class MConfigurationRTPApci1710 {
 public:
  bool operator==(const MConfigurationRTPApci1710& other) const;

  BYTE GetAxisBoardIndex(int axis) const { return m_boardIndex[axis]; }
  void SetAxisBoardIndex(int axis, BYTE index) { m_boardIndex[axis] = index; }
  void SetAxesBoardIndices(const BYTE indices[3]);
  BYTE GetAxisModuleIndex(int axis) const { return m_moduleIndex[axis]; }
  void SetAxisModuleIndex(int axis, BYTE index) { m_moduleIndex[axis] = index; }
  void SetAxesModuleIndices(const BYTE indices[3]);
  BYTE GetFrameCounterBoardIndex() const { return m_frameCounterBoard; }
  void SetFrameCounterBoardIndex(BYTE index) { m_frameCounterBoard = index; }
  BYTE GetFrameCounterModuleIndex() const { return m_frameCounterModule; }
  void SetFrameCounterModuleIndex(BYTE index) { m_frameCounterModule = index; }
  double GetAxisResolution(int axis) const { return m_resolution[axis]; }
  void SetAxisResolution(int axis, double resolution) { m_resolution[axis] = resolution; }
  void SetAxesResolutions(const MPoint3D& resolutions);
  LONG GetFrameRate() const { return m_frameRate; }
  void SetFrameRate(LONG rate) { m_frameRate = rate; }

  // The twelve values inside the group, in their order; true when all were read.
  bool Read(MFilerTagged& filer, const MString& group);
  bool Write(MFilerTagged& filer, const MString& group) const;
  // Version byte 1, the eight indices, the three resolutions, the frame rate.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  BYTE m_boardIndex[3] = {0, 0, 0};
  BYTE m_moduleIndex[3] = {0, 1, 2};
  BYTE m_frameCounterBoard = 0;
  BYTE m_frameCounterModule = 3;
  double m_resolution[3] = {-0.001, -0.001, 0.001};
  LONG m_frameRate = 25;
};
