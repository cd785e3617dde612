// KScriptSettings (class 918): the server's script connection, carried unchanged. While
// "CmmIsServer" is true "GeolocCmdPort" is -1: reading and writing both restore that.
// "CmmIsServer" and "GeolocCmdPort" (with their access levels) are optional on reading. Codes
// 91800 read and 91801 write, without texts of their own.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class KScriptSettings : public KMemberSettings {
  K_DECLARE_CLASS(KScriptSettings)

 public:
  enum Row { kConnectionType, kCmmIsServer, kConnectionPort, kGeolocCmdPort, kIPAddress };

  KScriptSettings();

  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;

  bool GetCmmIsServer() const { return Get<bool>(kCmmIsServer); }
  int GetGeolocCmdPort() const { return Get<int>(kGeolocCmdPort); }
  void SetCmmIsServer(bool value) { Set(kCmmIsServer, value); }
  void SetGeolocCmdPort(int value) { Set(kGeolocCmdPort, value); }

 private:
  void KeepInvariant();
};
