// MMeasurementFacetSettingsHandheldScanning: the hand-held scanning facet's settings, whether it
// may measure without a qualification and which localiser button events start and stop a
// patch, and their reader of the facet's settings document:
//   <Settings><HandheldScanning>
//     <AllowUnqualifiedMeasurement type="bool">0</AllowUnqualifiedMeasurement>
//     <PatchStartTrigger><Button type="uint">1</Button><Event type="string">ShortUp</Event>
//     </PatchStartTrigger>
//     <PatchStopTrigger>...</PatchStopTrigger>
//   </HandheldScanning></Settings>
// Both trigger groups may be left out (the trigger keeps its default); the rest is required.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

class MMeasurementFacetSettingsHandheldScanning {
 public:
  struct Trigger {
    BYTE button = 0;
    ButtonEvent event = ButtonEvent_ShortUp;
    bool operator==(const Trigger&) const = default;
  };

  // Reads the document into settings; false (settings unchanged) when it is invalid. An unknown
  // event name raises UnknownButtonEventName.
  static bool FromXml(const MString& text, MMeasurementFacetSettingsHandheldScanning* settings);
  // The contents of the HandheldScanning group; false when they are invalid, and then a trigger
  // that was not read completely is back at its default.
  bool ReadTagged(IInFilerTagged& filer);
  // "Down", "ShortUp", "LongDown", "LongUp", "DoubleDown", "DoubleUp" (exact); otherwise
  // UnknownButtonEventName.
  static ButtonEvent GetButtonEventFromString(const MString& name);

  bool allowUnqualifiedMeasurement = false;
  Trigger patchStart;
  Trigger patchStop;

 private:
  // The trigger group when there is one; ok is the running result.
  static void ReadTrigger(IInFilerTagged& filer, const TCHAR* group, Trigger* trigger, bool* ok);
};
