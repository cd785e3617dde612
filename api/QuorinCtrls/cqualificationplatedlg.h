// CQualificationPlateDlg: the plate qualification wizard. It creates the API's plate
// qualification facet, configures it with the plate width, initialises it on the scanning
// tracking channel and then shows what the facet reports and forwards the user's buttons to
// it, until the facet reports the end of the procedure. It always ends with the cancel result.
//
// The facet's and the API's events arrive on their threads: each entry point copies what it
// carries and posts a message; every facet call and window operation runs on the dialog's
// thread, so no event thread ever waits for the dialog.
#pragma once

#include <vector>

#include "api/QuorinCtrls/cimagectrl.h"
#include "api/QuorinCtrls/clinearcoverageindicatorctrl.h"
#include "api/QuorinCtrls/ceventsrelay.h"
#include "api/QuorinCtrls/cstaticfontscaler.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/c2dscanpreviewctrl.h"
#include "framework/core/mstring.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/recordinfo.h"
#include "platform/ui/mfc/xtpresize.h"
#include "platform/ui/olectl/controlsite.h"

class CQualificationPlateDlg : public CXTPResizeDialog {
 public:
  static constexpr UINT IDD = 233;
  static constexpr UINT kOverallProgress = 226, kPicture = 227, kStepProgress = 228, kBack = 229,
                        kAccept = 230, kLinearCoverage = 231, kPreview = 234, kUserMessage = 235,
                        kRetry = 245, kStart = 3, kIcon = 223;
  static constexpr UINT UM_USER_MESSAGE = WM_USER + 222, UM_CONTROL_UPDATE = WM_USER + 223,
                        UM_USER_HINT = WM_USER + 224, UM_GLOBAL_PROGRESS = WM_USER + 225,
                        UM_FOV_COVERAGE_UPDATE = WM_USER + 226, UM_LINEAR_COVERAGE_UPDATE = WM_USER + 227,
                        UM_STEP_PROGRESS = WM_USER + 228, UM_TRACKING_CYCLE_AVAILABLE = WM_USER + 229,
                        UM_QUALIFICATION_FINISHED = WM_USER + 230, UM_SPONTANEOUS_ERROR = WM_USER + 231,
                        UM_VIRTUAL_CONTINUE = WM_USER + 233;
  static constexpr int kCoverageCells = 10;

  CQualificationPlateDlg(IQuorinApi* api, double plateWidth, CWnd* parent);
  ~CQualificationPlateDlg() override;

  // The coverage polygons on the preview replaced by one per cell.
  void DrawFovCoverage(int count, const QualificationFovCoverageCell* cells);
  void DrawLinearCoverage(int count, const QualificationLinearCoverageCell* cells);

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnBnClickedStart();
  void OnBnClickedBack();
  void OnBnClickedAccept();
  void OnBnClickedRetry();
  LRESULT OnUserMessageMsg(WPARAM, LPARAM);
  LRESULT OnControlUpdateMsg(WPARAM control, LPARAM state);
  LRESULT OnUserHintMsg(WPARAM hint, LPARAM);
  LRESULT OnGlobalProgressMsg(WPARAM step, LPARAM total);
  LRESULT OnFovCoverageUpdateMsg(WPARAM, LPARAM);
  LRESULT OnLinearCoverageUpdateMsg(WPARAM, LPARAM);
  LRESULT OnStepProgressMsg(WPARAM percentage, LPARAM);
  LRESULT OnTrackingCycleAvailableMsg(WPARAM, LPARAM);
  LRESULT OnQualificationFinishedMsg(WPARAM, LPARAM);
  LRESULT OnVirtualContinue(WPARAM, LPARAM);
  LRESULT HandleSpontaneousError(WPARAM, LPARAM);
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  bool Initialise();
  bool Configure();
  void OnFacetEvent(DISPID dispid, DISPPARAMS* params);
  void Activate(QualificationControl control);
  void ApplyFillRules();
  void ReadSoundSettings();
  void Play(const MString& sound) const;
  int DisplayError(HRESULT hr, IQuorinApiError* error, UINT extraFlags);
  void DisplayResourceError(UINT id, HRESULT hr);
  void HandleFacetError(HRESULT hr, IQuorinApiError* error);
  void Unsubscribe();

  CComPtr<IQuorinApi> m_api;
  CComPtr<IMeasurementFacetHandheldPlateQualification> m_facet;
  // Position2D's record description, for the preview's arrays of corners.
  CComPtr<IRecordInfo> m_position2D;
  HICON m_icon = nullptr;
  CStaticFontScaler m_userMessage;
  CLinearCoverageIndicatorCtrl m_linearCoverage;
  CImageCtrl m_picture;
  C2DScanPreviewCtrl m_preview;
  double m_plateWidth;
  bool m_soundsEnabled = true;
  MString m_soundBlip;
  MString m_soundSuccess;
  CComPtr<CEventsRelay> m_facetEvents;
  CComPtr<CEventsRelay> m_apiEvents;
  DWORD m_facetCookie = 0;
  DWORD m_apiCookie = 0;
  bool m_facetSubscribed = false;
  bool m_apiSubscribed = false;
  std::vector<LONG> m_polygonIds;
};
