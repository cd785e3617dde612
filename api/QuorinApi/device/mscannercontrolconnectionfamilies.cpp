/*
 * Defines the scanner connection classes whose differences are plain data: driver name, models,
 * accepted sensor type prefix and generation flag. One macro writes each class from a
 * ScannerFamily constant, passing the handler to the shared base and the constant to the helpers
 * here. A change for all families therefore belongs in the macro or a helper, a change for one
 * family in its constant. Static initialisation also registers the error messages and the models'
 * display names.
 */
#include "api/QuorinApi/device/mscannercontrolconnectionfamilies.h"

#include <initializer_list>

#include "api/QuorinApi/device/deviceflow.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/merrorformattermodels.h"
#include "framework/core/mresourcelocale.h"

namespace {

// Being an aggregate initialised with braces at namespace scope, each constant keeps the array
// behind models alive as long as itself. A constructor that took the list and copied it into
// models would leave it pointing at a dead array.
struct ScannerFamily {
  int descriptionId;  // string-table entry of the driver name
  // Feeds the supported devices of the driver properties. CheckSensorType does not consult it, so
  // a type missing here still passes if its prefix fits.
  std::initializer_list<const TCHAR*> models;
  const TCHAR* sensorTypePrefix;
  bool secondGeneration;  // reflection filter after connecting, skip-pulse count
};

const ScannerFamily kKeskD{183, {_T("Kesk D50"), _T("Kesk D100"), _T("Kesk D200")}, _T("Kesk D"),
                           false};
const ScannerFamily kKeskC{182, {_T("Kesk C40"), _T("Kesk C80"), _T("Kesk C160")}, _T("Kesk C"),
                           false};
const ScannerFamily kKeskDG2{
    184, {_T("KeskG2 D50"), _T("KeskG2 D100"), _T("KeskG2 D200")}, _T("KeskG2 D"), true};
const ScannerFamily kKeskCG2{
    186, {_T("KeskG2 C40"), _T("KeskG2 C80"), _T("KeskG2 C160")}, _T("KeskG2 C"), true};
// Has the generation flag set although its names carry no G2, so it gets both second-generation
// behaviours. The seven characters of "Vinta D" also cover "Vinta DX60".
const ScannerFamily kVintaD{181, {_T("Vinta D60"), _T("Vinta DX60")}, _T("Vinta D"), true};

// The driver name is loaded from the string table on each call, not during static initialisation;
// the version is reported as a question mark for every family.
std::unique_ptr<MCommonDriverProperties> DriverProperties(const ScannerFamily& family) {
  auto properties = std::make_unique<MCommonDriverProperties>();
  properties->description = MResourceLocale::LoadStringResource(family.descriptionId);
  properties->driverVersion = _T("?");
  for (const TCHAR* model : family.models) properties->supportedDevices.Add(MString(model));
  return properties;
}

// Takes the caller's scope so that the error is raised as that class's CheckScannerSupported; the
// message rows below are keyed by those names.
void CheckSensorType(const MFlowTraceScope& scope, const ScannerFamily& family,
                     const CComVariant& sensorType) {
  // bstrVal shares a union with the variant's other values, so the type tag must be checked before
  // it is read.
  if (sensorType.vt != VT_BSTR) RaiseError(scope, __LINE__, _T("UnexpectedResultType"));
  const MString type = MString::FromBSTR(sensorType.bstrVal);
  const MString prefix = family.sensorTypePrefix;
  // For the prefix "Kesk D" (6 characters), "Kesk D100" and "kesk d50" pass, while "KeskG2 D50"
  // fails because its first six are "KeskG2". A type shorter than the prefix, an empty one
  // included, is refused by the length test.
  if (type.GetLength() >= prefix.GetLength() &&
      type.Left(prefix.GetLength()).CompareNoCase(prefix) == 0) {
    return;
  }
  // Carries both the raw type the scanner reported and its display name, with no inner exception.
  RaiseError(scope, __LINE__, _T("UnknownScannerType"), MException(),
             {{_T("type"), type}, {_T("userType"), GetScannerModelDisplayName(type)}});
}

// The messages of the scanner connections' errors and of the scanner driver's errors that
// reach the API through them, and the display names of the scanner models.
const bool g_scannerFamilyMessagesRegistered = [] {
  // Rows are found by class, method and error name, so renaming a class, a FLOW_METHOD string or
  // an error name means changing its row too. Each of the five classes has its own
  // UnknownScannerType row.
  MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
      {_T("MScannerControlConnectionVintaD"), _T("CheckScannerSupported"),
       _T("UnknownScannerType"), 1111},
      {_T("MScannerControlConnectionKeskC"), _T("CheckScannerSupported"), _T("UnknownScannerType"),
       1151},
      {_T("MScannerControlConnectionKeskCG2"), _T("CheckScannerSupported"),
       _T("UnknownScannerType"), 1156},
      {_T("MScannerControlConnectionKeskD"), _T("CheckScannerSupported"), _T("UnknownScannerType"),
       1109},
      {_T("MScannerControlConnectionKeskDFamily"), _T("StartAcquisition"),
       _T("AcquisitionAlreadyInProgress"), 1005},
      {_T("MScannerControlConnectionKeskDFamily"), _T("MScannerControlConnectionKeskDFamily"),
       _T("NoScannerModule"), 1117},
      {_T("CCoKeskD"), _T("Connect"), _T("FirmwareVersionError"), 1138},
      {_T("CCoMFOVCalibrationKeskD"), _T("LoadConfiguration"), _T("OpenCalibrationMap"), 1107},
      {_T("Z540ErrorCode"), _T("300002"), nullptr, 1138},
      {_T("MScannerControlConnectionKeskDFamily"), _T("Connect"), _T("Connect"), 1095,
       MErrorMessageRow::kFilter},
      {_T("MScannerControlConnectionKeskDFamily"), _T("MScannerControlConnectionKeskDFamily"),
       _T("CreateScannerControl"), 1001, MErrorMessageRow::kFilter},
      {_T("MScannerControlConnectionKeskDFamily"), _T("MScannerControlConnectionKeskDFamily"),
       _T("GetScannerModule"), 1118, MErrorMessageRow::kFilter},
      {_T("MScannerControlConnectionKeskDG2"), _T("CheckScannerSupported"),
       _T("UnknownScannerType"), 1137},
  });
  // Holds the same fourteen names as the five models lists above. A new model has to be entered in
  // both places, spelled alike.
  const struct {
    const TCHAR* model;
    int id;
  } models[] = {{_T("Kesk D50"), 167},    {_T("Kesk D100"), 168},   {_T("Kesk D200"), 169},
                {_T("Kesk C40"), 170},    {_T("Kesk C80"), 171},    {_T("Kesk C160"), 172},
                {_T("Vinta D60"), 173},   {_T("KeskG2 D50"), 174},  {_T("KeskG2 D100"), 175},
                {_T("KeskG2 D200"), 176}, {_T("KeskG2 C40"), 177},  {_T("KeskG2 C80"), 178},
                {_T("KeskG2 C160"), 179}, {_T("Vinta DX60"), 185}};
  for (const auto& model : models) RegisterScannerModelName(model.model, model.id);
  return true;
}();

}  // namespace

// Expands to all the members a family class defines here. #Class turns the class name into the
// scope text of the constructor and destructor. The one secondGeneration flag answers
// IsSkipPulseTriggeringSupported and is passed to PostConnectImpl, so the two cannot differ within
// a family.
#define QUORIN_SCANNER_FAMILY_DEFINITION(Class, family)                                 \
  FLOW_CLASS(Class);                                                                    \
  Class::Class(IScannerEventHandler* handler) : MScannerControlConnectionKeskDFamily(handler) { \
    FLOW_METHOD(Class, #Class);                                                         \
    FLOW_CONSTRUCTED();                                                                 \
  }                                                                                     \
  Class::~Class() {                                                                     \
    FLOW_METHOD(Class, "~" #Class);                                                     \
    FLOW_DESTROYING();                                                                  \
  }                                                                                     \
  std::unique_ptr<MCommonDriverProperties> Class::GetDriverProperties() {               \
    FLOW_METHOD(Class, "GetDriverProperties");                                          \
    return DriverProperties(family);                                                    \
  }                                                                                     \
  void Class::CheckScannerSupported(CComVariant sensorType) {                           \
    FLOW_METHOD(Class, "CheckScannerSupported");                                        \
    CheckSensorType(flowScope_, family, sensorType);                                    \
  }                                                                                     \
  bool Class::IsSkipPulseTriggeringSupported() { return family.secondGeneration; }      \
  void Class::PostConnect() {                                                           \
    FLOW_METHOD(Class, "PostConnect");                                                  \
    PostConnectImpl(family.secondGeneration);                                           \
  }

// Pairs each class with its constant. A wrong pairing still compiles, but the class would then
// report another family's name and models and refuse its own scanners.
QUORIN_SCANNER_FAMILY_DEFINITION(MScannerControlConnectionKeskD, kKeskD)
QUORIN_SCANNER_FAMILY_DEFINITION(MScannerControlConnectionKeskC, kKeskC)
QUORIN_SCANNER_FAMILY_DEFINITION(MScannerControlConnectionKeskDG2, kKeskDG2)
QUORIN_SCANNER_FAMILY_DEFINITION(MScannerControlConnectionKeskCG2, kKeskCG2)
QUORIN_SCANNER_FAMILY_DEFINITION(MScannerControlConnectionVintaD, kVintaD)
