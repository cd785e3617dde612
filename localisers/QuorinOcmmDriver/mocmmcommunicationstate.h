// The communication's states and what each makes of the server's settings document: Inactive
// (connected, not measuring), ActiveTactile and ActiveScanning (measuring with the tactile or
// the scanner probe) impose their toolbar and probe settings; Disconnected and Error have
// none ("NotSupported").
#pragma once

#include "localisers/OcmmSettings/ocmmsettings.h"
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"

enum OcmmCommunicationStateIndex {
  kOcmmDisconnected = 0,
  kOcmmInactive = 1,
  kOcmmActiveTactile = 2,
  kOcmmActiveScanning = 3,
  kOcmmError = 4,
};

// "Disconnected", "Inactive", "ActiveTactile", "ActiveScanning", "Error".
const TCHAR* OcmmCommunicationStateName(int index);

class IOrbisSettingsConfigurator {
 public:
  // Adjusts the document for the state (measurement settings may be null where the state needs
  // none); true when it changed.
  virtual bool ConfigureOrbisSettings(const MOcmmMeasurementSettings* measurement,
                                      ORBISSettings& document) = 0;

 protected:
  ~IOrbisSettingsConfigurator() = default;
};

class MOcmmCommunicationState : public IOrbisSettingsConfigurator {
 public:
  virtual ~MOcmmCommunicationState() = default;
  // Raises (MOcmmCommunicationState, ConfigureOrbisSettings, "NotSupported").
  bool ConfigureOrbisSettings(const MOcmmMeasurementSettings* measurement,
                              ORBISSettings& document) override;
};

class MOcmmCommunicationStateInactive : public MOcmmCommunicationState {
 public:
  MOcmmCommunicationStateInactive();
  // Always a change: the toolbar, the tactile probe's switching and the active probe cleared.
  bool ConfigureOrbisSettings(const MOcmmMeasurementSettings* measurement,
                              ORBISSettings& document) override;

 private:
  CToolbarConfig m_toolbar;
};

class MOcmmCommunicationStateActiveTactile : public MOcmmCommunicationState {
 public:
  MOcmmCommunicationStateActiveTactile();
  // Only what differs; "NoHalcy" without a selected tactile probe.
  bool ConfigureOrbisSettings(const MOcmmMeasurementSettings* measurement,
                              ORBISSettings& document) override;

 private:
  CToolbarConfig m_untriggered;
  CToolbarConfig m_triggered;
  bool m_firstCall = true;
};

class MOcmmCommunicationStateActiveScanning : public MOcmmCommunicationState {
 public:
  MOcmmCommunicationStateActiveScanning();
  // Everything, always a change; "NoVexscanProbe" without a selected scanner probe; the
  // trigger periods from the frequencies (a triggered one corrected for the grey zone).
  bool ConfigureOrbisSettings(const MOcmmMeasurementSettings* measurement,
                              ORBISSettings& document) override;

 private:
  CToolbarConfig m_untriggered;
  CToolbarConfig m_triggered;
};
