/*
 * Calculates the plate qualification from the measured lines on entry and writes it as a pair of
 * files when the user accepts. Entry runs the fit, reads the scanner's calibration and assembles
 * the result in one call. Success leaves m_info, m_velocity and m_conditionNumber filled and
 * m_calculated set; failure leaves the message in m_calculationError. OnAccept goes by that flag,
 * either saving or repeating the message, while OnRetry returns to the Initial state. Errors
 * travel as MException up to the entry or accept handler, which logs them and tells the user.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstatefinal.h"

#include <cmath>
#include <stdexcept>

#include "api/QuorinApi/facets/mhandheldscanningfacetbase.h"
#include "api/QuorinApi/pipeline/comerror.h"
#include "api/QuorinApi/platequalification/mfitterqualificationplate.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mlocale.h"
#include "framework/core/tracing.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/qualification/mqualificationfilestore.h"
#include "platform/com/objbase.h"
#include "platform/files/fileapi.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/oleaut/safearray.h"
#include "scanserver/interfaces/ostra.h"

FLOW_CLASS(MPlateQualificationStateFinal);

namespace {

const TCHAR kFinalClass[] = _T("MPlateQualificationStateFinal");
const TCHAR kCalculate[] = _T("CalculateQualification");

// The constant exists for its initialiser, which registers the rows when the module's statics are
// set up. Each row ties a class, method and error name to a text id, so the names must match those
// thrown below to the letter; renaming a method or error means changing its row too.
const bool g_finalStateMessagesRegistered =
    MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
        {kFinalClass, kCalculate, _T("BadData"), 133},
        {kFinalClass, kCalculate, _T("OutOfMemory"), 134},
        {kFinalClass, kCalculate, _T("InternalError"), 135},
        {kFinalClass, kCalculate, _T("UnknownError"), 136},
        {kFinalClass, kCalculate, _T("Cancel"), 137},
        {kFinalClass, kCalculate, _T("Singular"), 138},
        {kFinalClass, kCalculate, _T("InitialSolution"), 140},
        {kFinalClass, kCalculate, _T("NoSolutionFound"), 146},
        {kFinalClass, kCalculate, _T("MissingSetup"), 147},
        {kFinalClass, kCalculate, _T("UnexpectedErrorCode"), 151},
        // Over the scan runtime's COM error, which is the chain's root.
        {kFinalClass, _T("GetScannerCalibration"), _T("CreateFileTransfer"), 1112,
         MErrorMessageRow::kFilter},
        {kFinalClass, _T("GetScannerCalibration"), _T("GetConfigurationFile"), 1113,
         MErrorMessageRow::kFilter},
        {kFinalClass, _T("GetScannerCalibration"), _T("Read"), 1114},
        {kFinalClass, _T("SaveQualificationResults"), _T("WriteQualification"), 1115},
        {kFinalClass, _T("SaveQualificationResults"), _T("WriteVelocity"), 1116},
        {kFinalClass, _T("SaveQualificationResults"), _T("ResultsExist"), 1160},
    });

// True when path names a file (a folder in the way is a write failure, not a result).
bool IsFile(const MString& path) {
  const DWORD attributes = GetFileAttributes(static_cast<const TCHAR*>(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The bytes of a one-dimensional byte array; none for any other content.
void VariantBytes(const VARIANT& stream, const BYTE*& bytes, ULONG& count, SAFEARRAY*& accessed) {
  // Cleared first, so every early return below hands back an empty result with nothing to unlock.
  bytes = nullptr;
  count = 0;
  accessed = nullptr;
  if (stream.vt != (VT_ARRAY | VT_UI1) || stream.parray == nullptr) return;
  SAFEARRAY* array = stream.parray;
  LONG lower = 0, upper = -1;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper < lower) {
    return;
  }
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return;
  // A non-null accessed tells the caller that the array is locked and that it owes a
  // SafeArrayUnaccessData once it has finished with bytes.
  accessed = array;
  bytes = static_cast<const BYTE*>(data);
  // Both bounds are inclusive and the lower one need not be 0: bounds 0 and 9 give 10 bytes, as do
  // 1 and 10.
  count = static_cast<ULONG>(upper - lower) + 1;
}

}  // namespace

const TCHAR* MPlateQualificationStateFinal::CalculationError(int status, double conditionNumber,
                                                            double deviation) {
  // Indexed by the fitter's status; the null at 0 means success. Status 6 gives "Singular", while
  // -1 or 11 lies outside the table and gives "UnexpectedErrorCode".
  static const TCHAR* const kNames[] = {
      nullptr,          _T("BadData"),         _T("OutOfMemory"),  _T("InternalError"),
      _T("UnknownError"), _T("Cancel"),         _T("Singular"),     _T("InitialSolution"),
      _T("NoSolutionFound"), _T("MissingSetup"), _T("Decompose")};
  if (status < 0 || status >= static_cast<int>(std::size(kNames))) return _T("UnexpectedErrorCode");
  // A fit that reports success with a value that is not finite counts as no solution. Otherwise a
  // NaN would fail both comparisons in ResultMessage and select the text meant for values within
  // the limits.
  if (status == 0 && !(std::isfinite(conditionNumber) && std::isfinite(deviation))) {
    return _T("NoSolutionFound");
  }
  return kNames[status];
}

MString MPlateQualificationStateFinal::ErrorMessage(const MException& exception) {
  MErrorFormatter* formatter = GetErrorFormatter();
  // Without a formatter the message is empty; the callers still raise it, and the exception itself
  // goes to the event log.
  return formatter ? formatter->Format(exception, nullptr) : MString();
}

MString MPlateQualificationStateFinal::FormatDeviation(double deviation,
                                                       const MString& localeName) {
  const MString format = LoadText(155);
  // A locale name that ends in a runtime_error falls back to the default locale, so the user still
  // gets the result message, at worst with other number formatting.
  try {
    return MLocale(static_cast<const TCHAR*>(localeName)).Format(format, deviation);
  } catch (const std::runtime_error&) {
    return MLocale().Format(format, deviation);
  }
}

void MPlateQualificationStateFinal::OnStateEntry() {
  SetControlStates({kHidden, kHidden, kDisabled, kHidden, kEnabled, kDisabled, kHidden, kHidden,
                    kHidden, kHidden});
  GetFacetEventHandler().RaiseEventGlobalProgress(kTotalSteps, kTotalSteps);
  GetFacetEventHandler().RaiseEventUserMessage(PromptText(false),
                                               QualificationUserMessageTypeInstruction);
  // Cleared before each calculation and set only after it returns, so a failed attempt cannot
  // leave an earlier success open to OnAccept.
  m_calculated = false;
  try {
    CalculateQualification(m_info);
  } catch (const MException& exception) {
    HandleCalculationError(exception);
    return;
  }
  m_calculated = true;
  HandleCalculationSuccess();
}

void MPlateQualificationStateFinal::CalculateQualification(MQualificationInfo& info) {
  FLOW_METHOD(MPlateQualificationStateFinal, "CalculateQualification");
  // Takes the line from the caller, since __LINE__ inside the lambda would be the same for every
  // error. The error is thrown under the class and method names that the message rows use.
  auto raise = [&](const TCHAR* error, int line) {
    FlowLogError(RootError, error, line, flowScope_);
    ThrowError(kFinalClass, kCalculate, error);
  };
  MFitterQualificationPlate fitter;
  MPlateQualificationData& data = GetData();
  if (!fitter.LoadMeasurements(data, data.GetPlateWidth())) raise(_T("BadData"), __LINE__);
  const int status = fitter.Fit();
  MPlateFitResult result;
  // The result is read only after a successful fit. For any other status CalculationError ignores
  // the two numbers, so the untouched result passed to it does no harm.
  if (status == 0) fitter.GetResult(result);
  if (const TCHAR* error =
          CalculationError(status, result.ConditionNumber, result.Statistics.GetSigma())) {
    raise(error, __LINE__);
  }
  // The calibration is fetched after the fit has passed, so a failed fit costs no transfer from
  // the scanner.
  MQuorinScanner calibration(1);
  GetScannerCalibration(calibration);
  const MToolOffsetConfig configuration(calibration.GetProperties(),
                                        MToolOffsetConfig::kNoDegreesOfFreedom);
  // Must precede QualifyChannel: it writes every channel from the calibration, and channel 0 then
  // receives the fitted transform. In the opposite order the calibration's transform would be
  // written over the fitted one.
  InitialiseQualification(info, configuration, calibration);
  MScanReferenceSystem reference;
  reference.SetNew(true);
  info.QualifyChannel(0, true, reference, calibration.GetGuid(), result.ScannerTransform);
  info.SetStatistics(result.Statistics);
  m_velocity = MVelocityInfoVinta(result.Velocity);
  m_conditionNumber = result.ConditionNumber;
}

void MPlateQualificationStateFinal::InitialiseQualification(
    MQualificationInfo& info, const MToolOffsetConfig& configuration,
    const MQuorinScanner& calibration) {
  FLOW_METHOD(MPlateQualificationStateFinal, "InitialiseQualification");
  const int channels = calibration.GetNumberOfChannels();
  // Sets the number of channels before the loop addresses them by index.
  info.SetChannelCount(channels);
  for (int channel = 0; channel < channels; ++channel) {
    info.SetChannelQualification(channel, calibration.GetLaser2Scanner(channel),
                                 calibration.GetGuid());
    info.SetChannelFieldOfView(channel, calibration.GetFieldOfView(channel));
  }
  info.SetScannerProperties(calibration.GetProperties());
  const MPositioningElement* element = configuration.GetPositioningElement();
  if (element == nullptr) FLOW_THROW_ERROR("Clone");
  if (!info.SetPositioningElement(element)) FLOW_THROW_ERROR("InitializePositioningElement");
}

void MPlateQualificationStateFinal::GetScannerCalibration(MQuorinScanner& calibration) {
  FLOW_METHOD(MPlateQualificationStateFinal, "GetScannerCalibration");
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(kFileTransferProgId, &clsid);
  // The method is called by its dispatch id through Invoke, so a plain IDispatch pointer is enough
  // to hold the interface.
  CComPtr<IDispatch> transfer;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DIFileTransfer,
                          reinterpret_cast<void**>(&transfer));
  }
  if (FAILED(hr)) {
    static const TCHAR kCreate[] = _T("CreateFileTransfer");
    ThrowComError(flowScope_, __LINE__, kCreate, hr, nullptr);
  }
  // Owns the returned content and frees it on every way out. The argument array only borrows its
  // address, so the arguments need no clearing of their own.
  CComVariant stream;
  VARIANT arguments[2];  // in reverse order: the out stream, then the type
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_BYREF | VT_VARIANT;
  arguments[0].pvarVal = &stream;
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_I4;
  arguments[1].lVal = kConfigurationScannerCalibration;
  DISPPARAMS parameters{arguments, nullptr, 2, 0};
  EXCEPINFO exception{};
  hr = transfer->Invoke(DISPID_FileTransfer_GetConfigurationFile, IID_NULL, LOCALE_USER_DEFAULT,
                        DISPATCH_METHOD, &parameters, nullptr, &exception, nullptr);
  // The caller owns the strings of an EXCEPINFO. They are freed before the result is checked so
  // that the throw cannot leak them; SysFreeString accepts the null pointers left by a call that
  // set none.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  if (FAILED(hr)) {
    static const TCHAR kGet[] = _T("GetConfigurationFile");
    ThrowComError(flowScope_, __LINE__, kGet, hr, transfer);
  }
  const BYTE* bytes = nullptr;
  ULONG count = 0;
  SAFEARRAY* accessed = nullptr;
  VariantBytes(stream, bytes, count, accessed);
  // Content other than a filled byte array arrives here as a null pointer with count 0; the result
  // of ReadBinary is the one check on what was received.
  IInFilerStreamBinary reader(bytes, count);
  MFiler filer(&reader, nullptr);
  const bool read = calibration.ReadBinary(filer);
  // Unlocked before the throw: a safe array that is still locked cannot be destroyed, so the
  // variant could not free it.
  if (accessed) SafeArrayUnaccessData(accessed);
  if (!read) FLOW_THROW_ERROR("Read");
}

MString MPlateQualificationStateFinal::ResultMessage(double conditionNumber, double deviation,
                                                     const MString& localeName) {
  MString text = LoadText(150) + MLocale::GetClassic().Format(LoadText(148), conditionNumber) +
                 FormatDeviation(deviation, localeName);
  // The deviation takes precedence and both limits are exclusive. A deviation of 0.6 with a
  // condition number of 80 adds text 158, 0.3 with 80 adds 159, and 0.3 with exactly 50 adds 160.
  if (deviation > 0.5) {
    text += LoadText(158);
  } else if (conditionNumber > 50) {
    text += LoadText(159);
  } else {
    text += LoadText(160);
  }
  return text;
}

void MPlateQualificationStateFinal::HandleCalculationSuccess() {
  GetFacetEventHandler().RaiseEventUserMessage(
      ResultMessage(m_conditionNumber, m_info.GetStatistics().GetSigma(),
                    GetFacet().GetLocaleName()),
      QualificationUserMessageTypeInstruction);
  SetControlState(QualificationControlAcceptButton, kEnabled);
  SetControlState(QualificationControlRetryButton, kEnabled);
}

void MPlateQualificationStateFinal::HandleCalculationError(const MException& exception) {
  GetFacet().LogErrorEvent(exception);
  // Kept in a member because OnAccept shows the same text again when there is no result to save.
  m_calculationError =
      MLocale::GetClassic().Format(LoadText(149), static_cast<const TCHAR*>(ErrorMessage(exception)));
  GetFacetEventHandler().RaiseEventUserMessage(m_calculationError,
                                               QualificationUserMessageTypeError);
  SetControlState(QualificationControlRetryButton, kEnabled);
}

void MPlateQualificationStateFinal::OnAccept() {
  FLOW_METHOD(MPlateQualificationStateFinal, "OnAccept");
  // Decides by the flag and not by the button's state, so a call without a result repeats the
  // error and writes nothing.
  if (!m_calculated) {
    GetFacetEventHandler().RaiseEventUserMessage(m_calculationError,
                                                 QualificationUserMessageTypeError);
    return;
  }
  try {
    // A failed save leaves m_calculated and the results untouched, so the user can accept again,
    // for instance once the minute behind "ResultsExist" has passed.
    SaveQualificationResults(m_info, m_velocity);
  } catch (const MException& exception) {
    GetFacet().LogErrorEvent(exception);
    GetFacetEventHandler().RaiseEventUserMessage(ErrorMessage(exception),
                                                 QualificationUserMessageTypeError);
    return;
  }
  GetFacetEventHandler().RaiseEventQualificationFinished();
}

void MPlateQualificationStateFinal::OnRetry() {
  FLOW_METHOD(MPlateQualificationStateFinal, "OnRetry");
  ChangeState(kStateInitial);
}

void MPlateQualificationStateFinal::SaveQualificationResults(const MQualificationInfo& info,
                                                             const MVelocityInfoVinta& velocity) {
  FLOW_METHOD(MPlateQualificationStateFinal, "SaveQualificationResults");
  MString localiserProperties, scannerProperties;
  GetFacet().GetDeviceProperties(localiserProperties, scannerProperties);
  const MString localiser = ConfigurationIdentity(localiserProperties);
  const MString scanner = ConfigurationIdentity(scannerProperties);
  // Both identities go into the store that makes the file names, so an empty one is refused before
  // any name is formed.
  if (localiser.IsEmpty() || scanner.IsEmpty()) FLOW_THROW_ERROR("GenerateQualificationFileName");
  MQualificationFileStore store;
  store.SetFolder(GetFacet().GetPersistencePath());
  store.SetLocaliserName(localiser);
  store.SetScannerName(scanner);
  MString qualificationFile, velocityFile;
  store.NewQualificationFileName(qualificationFile);
  store.NewVelocityFileName(velocityFile);
  // The names are stamped to the minute: a second result of the same minute would replace the
  // first pair, so it is refused until the minute has passed.
  if (IsFile(qualificationFile) || IsFile(velocityFile)) FLOW_THROW_ERROR("ResultsExist");
  // Both files are first written under a .part name and renamed once complete, so an interrupted
  // write never shows under a final name.
  const MString qualificationPart = qualificationFile + _T(".part");
  const MString velocityPart = velocityFile + _T(".part");
  bool written = false;
  {
    // The block ends the filer's life before the file is deleted or renamed below, as an open file
    // could block either.
    IOutFilerBinary out(qualificationPart, false);
    MFiler filer(nullptr, &out);
    written = info.WriteImp(filer);
  }
  if (!written) {
    DeleteFile(static_cast<const TCHAR*>(qualificationPart));
    FLOW_THROW_ERROR("WriteQualification");
  }
  {
    IOutFilerTaggedAscii out(velocityPart);
    MFilerTagged filer(nullptr, &out);
    written = WriteVelocityInfo(filer, &velocity);
  }
  // The rename is tried only after a successful write. If either fails, both parts go, because the
  // qualification part is already complete on disk by now.
  if (!written ||
      !MoveFileEx(static_cast<const TCHAR*>(velocityPart), static_cast<const TCHAR*>(velocityFile),
                  MOVEFILE_REPLACE_EXISTING)) {
    DeleteFile(static_cast<const TCHAR*>(velocityPart));
    DeleteFile(static_cast<const TCHAR*>(qualificationPart));
    FLOW_THROW_ERROR("WriteVelocity");
  }
  // Renamed last, so a new qualification file appears only once its velocity file is in place. If
  // this step fails, the velocity file already renamed is deleted too, so that no half of a pair
  // is left.
  if (!MoveFileEx(static_cast<const TCHAR*>(qualificationPart),
                  static_cast<const TCHAR*>(qualificationFile), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFile(static_cast<const TCHAR*>(velocityFile));
    DeleteFile(static_cast<const TCHAR*>(qualificationPart));
    FLOW_THROW_ERROR("WriteQualification");
  }
}
