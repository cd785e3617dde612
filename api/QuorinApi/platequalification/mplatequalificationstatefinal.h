// MPlateQualificationStateFinal: the plate qualification's last state. Its entry computes the
// qualification at once: the plate fitter over the steps' lines, the scanner's calibration from
// the scan runtime, a qualification info and a velocity info; it shows the result with its
// condition number and deviation, or why none could be computed. Accept writes the result as
// a qualification file (".qlf") and a velocity file (".svc") into the persistence folder, where
// the scanning facets find the newest pair; Retry starts the procedure again.
#pragma once

#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/platequalification/mplatequalificationstate.h"
#include "framework/qualification/mqualificationinfo.h"
#include "framework/qualification/mtooloffsetconfig.h"
#include "framework/scandata/mquorinscanner.h"

class MPlateQualificationStateFinal : public MPlateQualificationState {
 public:
  MPlateQualificationStateFinal(IPlateQualificationFacetEventHandler& events,
                                IPlateQualificationFacet& facet,
                                MPlateQualificationControlState& controls,
                                MPlateQualificationData& data)
      : MPlateQualificationState(events, facet, controls, data, 0, 126, 126) {}

  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_Final();
  }
  void TransitionTo_Initial() override {}
  void TransitionTo_Inactive() override {}
  // Saves the result of the calculation made on this entry; on success the client is told the
  // qualification is finished. Without such a result, or when saving fails, the reason is shown
  // as an error and the state stays.
  void OnAccept() override;
  // Back to the Initial state.
  void OnRetry() override;
  // Computes and shows the result.
  void OnStateEntry() override;
  void OnStateExit() override {}

  // The result of the last successful calculation.
  const MQualificationInfo& GetQualification() const { return m_info; }
  const MVelocityInfoVinta& GetVelocity() const { return m_velocity; }

  // The error of CalculateQualification for the fitter's status and, after a successful fit,
  // its result: null for a usable result, "NoSolutionFound" for one whose condition number or
  // deviation is not finite, "UnexpectedErrorCode" for a status the fitter does not give.
  static const TCHAR* CalculationError(int status, double conditionNumber, double deviation);
  // The message of text 155 (the deviation in mm, three decimals) in the locale's numbers.
  static MString FormatDeviation(double deviation, const MString& localeName);
  // The message of a result: completed, the condition number, the deviation, and a warning of
  // a high deviation (above 0.5 mm) or else of a high condition number (above 50), or else the
  // choice to accept.
  static MString ResultMessage(double conditionNumber, double deviation,
                               const MString& localeName);

 private:
  // The fit, the calibration and the info; errors of (this class, "CalculateQualification")
  // named by CalculationError.
  void CalculateQualification(MQualificationInfo& info);
  void InitialiseQualification(MQualificationInfo& info, const MToolOffsetConfig& configuration,
                               const MQuorinScanner& calibration);
  // Type 3 of the scan runtime's file transfer: "CreateFileTransfer", "GetConfigurationFile"
  // (over the COM error), "Read".
  void GetScannerCalibration(MQuorinScanner& calibration);
  void HandleCalculationSuccess();
  void HandleCalculationError(const MException& exception);
  // Both files under one stamp, written under temporary names and then renamed, so that no
  // half pair is left: "GenerateQualificationFileName" (an identity that names no file),
  // "WriteQualification", "WriteVelocity"; "ResultsExist" when a result file of the same names
  // (the same minute) is there already.
  void SaveQualificationResults(const MQualificationInfo& info,
                                const MVelocityInfoVinta& velocity);
  // The error formatter's message for the chain.
  static MString ErrorMessage(const MException& exception);

  MQualificationInfo m_info;
  MVelocityInfoVinta m_velocity;
  double m_conditionNumber = 0.0;
  // Set by a successful calculation, cleared on entry.
  bool m_calculated = false;
  // The text shown for the last failed calculation.
  MString m_calculationError;
};
