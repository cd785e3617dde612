// CToolbarConfig (class 914): which buttons of the Orbis server's toolbar are enabled (1) or
// disabled (0), and whether the toolbar is shown at all ("EnableToolbar", without an access
// level; a missing one reads as true). Codes: 91400 read, 91401 write.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class CToolbarConfig : public KMemberSettings {
  K_DECLARE_CLASS(CToolbarConfig)

 public:
  enum Row {
    kEnableStart, kEnableProbeCal, kEnableKReference, kEnableInitMarkers, kEnableJump,
    kEnablePreTouch, kEnableDynRef, kEnableWorkPiece, kEnableImageMode, kEnableAssistant,
    kEnableSettings, kEnableExit, kEnableToolbar,
  };

  CToolbarConfig();

  bool operator!=(const CToolbarConfig& other) const { return !(*this == other); }

  // Each sets the value, and the access level when level is not null.
  void SetEnableStart(int value, const int* level = nullptr) { Set(kEnableStart, value, level); }
  void SetEnableProbeCal(int value, const int* level = nullptr) {
    Set(kEnableProbeCal, value, level);
  }
  void SetEnableKReference(int value, const int* level = nullptr) {
    Set(kEnableKReference, value, level);
  }
  void SetEnableInitMarkers(int value, const int* level = nullptr) {
    Set(kEnableInitMarkers, value, level);
  }
  void SetEnableJump(int value, const int* level = nullptr) { Set(kEnableJump, value, level); }
  void SetEnablePreTouch(int value, const int* level = nullptr) {
    Set(kEnablePreTouch, value, level);
  }
  void SetEnableDynRef(int value, const int* level = nullptr) { Set(kEnableDynRef, value, level); }
  void SetEnableWorkPiece(int value, const int* level = nullptr) {
    Set(kEnableWorkPiece, value, level);
  }
  void SetEnableImageMode(int value, const int* level = nullptr) {
    Set(kEnableImageMode, value, level);
  }
  void SetEnableAssistant(int value, const int* level = nullptr) {
    Set(kEnableAssistant, value, level);
  }
  void SetEnableSettings(int value, const int* level = nullptr) {
    Set(kEnableSettings, value, level);
  }
  void SetEnableExit(int value, const int* level = nullptr) { Set(kEnableExit, value, level); }
  void SetEnableToolbar(bool value) { Set(kEnableToolbar, value); }
  // The value of an enable row, with its access level when level is not null.
  int GetEnable(Row row, int* level = nullptr) const { return Get<int>(row, level); }
  bool GetEnableToolbar() const { return Get<bool>(kEnableToolbar); }
};
