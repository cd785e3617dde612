// The Arvo diagnostics page: the driver's description and version, the connected arm and the
// active probe with its calibration, read from the driver's property document through the
// API's localiser calibration facet. While the information is unavailable only the static
// "Diagnostic information currently unavailable." shows.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "api/interfaces/quorinctrls.h"
#include "framework/controls/commonquorinapieventssink.h"
#include "framework/controls/mdriverdiagnosticspage.h"
#include "framework/core/mstring.h"

class MArvoDriverProperties;
class MArvoDeviceProperties;

struct ArvoDiagnosticsDlgTraits {
  static constexpr UINT IDD = 1014;
};

// The probe's calibration date: the 32-bit count of seconds since 1970 taken as unsigned, in
// local time with the run-time library's "%x"; empty when the conversion fails.
MString ArvoCalibrationDateText(LONG date);

class cArvoDiagnostics : public CommonQuorinApiEventsSink<ArvoDiagnosticsDlgTraits> {
 public:
  static constexpr int kUnavailableId = 235;
  // The edits in the order of the texts.
  static constexpr std::array<int, 13> kTextIds = {203,  204,  1025, 1015, 1016, 1017, 1018,
                                                   1020, 1019, 1023, 1024, 1021, 1022};

  cArvoDiagnostics();

  HRESULT SetSettingsObjectMap(IProfileSettingsObjectMap* map);
  HRESULT OnSelected();
  HRESULT OnDeselected();
  // Shows what the driver of api (the API) tells; the first failure's HRESULT, E_INVALIDARG
  // for an object that is not the API, E_FAIL for an unreadable property document.
  HRESULT UpdateDiagnostics(IUnknown* api);

  bool IsInformationAvailable() const { return m_available; }
  const MString& Text(std::size_t index) const { return m_texts[index]; }

 protected:
  void OnConnectionStateChangeImpl(ConnectionState state) override;

 private:
  HRESULT ReadDiagnostics(IUnknown* api);
  void FillTexts(const MArvoDriverProperties& driver, const MArvoDeviceProperties& device);
  // Shows a child exactly when its id's membership of ids differs from invert.
  void ShowChildren(const std::vector<int>& ids, bool invert);
  static std::optional<MTriggerLimits> ReadTriggerLimits();

  std::array<MString, 13> m_texts;
  bool m_available = false;
};
