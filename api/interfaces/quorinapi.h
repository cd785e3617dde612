// The QuorinApi type library as clients see it: enumerations, interfaces and class identifiers
// of the API root object, its settings, errors, diagnostics, profiles and profile store.
#pragma once

#include "platform/com/typelib.h"

// The objects a profile names.
enum ProfileObject : LONG {
  ScannerClass = 256,
  LocaliserClass = 512,
};

// A profile's settings documents: the owning object's value plus one bit.
enum ProfileSettingsType : LONG {
  ScannerConnectionSettings = 257,
  ScannerMeasurementSettings = 258,
  LocaliserConnectionSettings = 513,
  LocaliserMeasurementSettingsForScanning = 514,
  LocaliserMeasurementSettingsForTactile = 516,
  LocaliserReadySettingsForScanning = 520,
  LocaliserReadySettingsForTactile = 528,
};

enum ConnectionState : LONG {
  ConnectionStateDisconnected = 0,
  ConnectionStateConnected = 1,
  ConnectionStateError = 2,
};
