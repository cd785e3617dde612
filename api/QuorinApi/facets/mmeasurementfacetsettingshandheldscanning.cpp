/*
 * Reads the facet's settings from its XML document: FromXml opens the group and ReadTagged reads
 * the flag and then both triggers. One running result passes through all the reads, so an early
 * failure also decides what happens to the triggers read later.
 */
#include "api/QuorinApi/facets/mmeasurementfacetsettingshandheldscanning.h"

#include "api/QuorinApi/facets/mfacetsettingsdocument.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MMeasurementFacetSettingsHandheldScanning);

namespace {

// The position of a name is its ButtonEvent value, so the order must match the enumeration.
// "LongUp" is at index 3 and becomes ButtonEvent 3.
const TCHAR* const kEventNames[] = {_T("Down"),   _T("ShortUp"),    _T("LongDown"),
                                    _T("LongUp"), _T("DoubleDown"), _T("DoubleUp")};

}  // namespace

bool MMeasurementFacetSettingsHandheldScanning::FromXml(
    const MString& text, MMeasurementFacetSettingsHandheldScanning* settings) {
  return ReadFacetSettingsDocument(
      text, _T("HandheldScanning"), settings,
      [](IInFilerTagged& filer, MMeasurementFacetSettingsHandheldScanning& read) {
        return read.ReadTagged(filer);
      });
}

bool MMeasurementFacetSettingsHandheldScanning::ReadTagged(IInFilerTagged& filer) {
  bool ok = filer.ReadBool(_T("AllowUnqualifiedMeasurement"), &allowUnqualifiedMeasurement, false);
  ReadTrigger(filer, _T("PatchStartTrigger"), &patchStart, &ok);
  ReadTrigger(filer, _T("PatchStopTrigger"), &patchStop, &ok);
  return ok;
}

// A missing group leaves the running result and, if that is still true, the trigger untouched.
// After any earlier failure the trigger is reset even when its own group is valid: an unreadable
// flag puts both triggers back to button 0 with ShortUp.
void MMeasurementFacetSettingsHandheldScanning::ReadTrigger(IInFilerTagged& filer,
                                                            const TCHAR* group, Trigger* trigger,
                                                            bool* ok) {
  if (filer.BeginGroup(group)) {
    ULONG button = 0;
    MString event;
    bool read = filer.ReadULong(_T("Button"), &button, 0);
    read &= filer.ReadString(_T("Event"), &event, _T("ShortUp"));
    read &= filer.EndGroup();
    *ok &= read;
    // The event name is converted only while everything read so far is valid, so an unknown name
    // after a failure gives false and not an exception.
    if (*ok) *trigger = Trigger{static_cast<BYTE>(button), GetButtonEventFromString(event)};
  }
  if (!*ok) *trigger = Trigger();
}

ButtonEvent MMeasurementFacetSettingsHandheldScanning::GetButtonEventFromString(
    const MString& name) {
  FLOW_STATIC_METHOD(MMeasurementFacetSettingsHandheldScanning, "GetButtonEventFromString");
  for (int i = 0; i < 6; ++i) {
    if (name == kEventNames[i]) return static_cast<ButtonEvent>(i);
  }
  FLOW_THROW_ERROR("UnknownButtonEventName");
}
