/*
 * Turns the VARIANTs of the arm server into the driver's own types and tells by its result when
 * they do not have the expected shape. Both readers test type and size before they touch an
 * element. They differ on failure: ReadSerialNumbers has already emptied the caller's list, while
 * ReadPositionEvent gathers everything in locals first and leaves the caller's position and status
 * word as they were.
 */
#include "localisers/QuorinFaroDriver/farodecode.h"

#include "platform/oleaut/safearray.h"

namespace {

// Argument k of the event's natural order.
const VARIANTARG& Argument(const DISPPARAMS& params, UINT k) {
  // DISPPARAMS holds the last argument first: of 35, argument 0 is rgvarg[34] and argument 3 is
  // rgvarg[31]. k must be below cArgs, or the unsigned index wraps.
  return params.rgvarg[params.cArgs - 1 - k];
}

bool ReadDouble(const DISPPARAMS& params, UINT k, double& value) {
  VARIANT converted;
  VariantInit(&converted);
  // The result is a plain number that owns nothing, so no VariantClear is needed.
  if (FAILED(VariantChangeType(&converted, &Argument(params, k), 0, VT_R8))) return false;
  value = converted.dblVal;
  return true;
}

bool ReadLong(const DISPPARAMS& params, UINT k, LONG& value) {
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, &Argument(params, k), 0, VT_I4))) return false;
  value = converted.lVal;
  return true;
}

// The first double and the first long of the event's natural order.
constexpr UINT kFirstDouble = 3;
// Three VARIANTs and 14 doubles come before it: 3 + 14 = 17.
constexpr UINT kFirstLong = 17;

}  // namespace

SerialNumbersRead ReadSerialNumbers(const VARIANT& value, std::vector<MString>& serialNumbers) {
  serialNumbers.clear();
  SAFEARRAY* array = value.parray;
  VARTYPE type = VT_EMPTY;
  // The tag in vt and the array's own element type are set separately, so both must say BSTR
  // before the data is read as BSTR pointers.
  if (value.vt != (VT_ARRAY | VT_BSTR) || !array || SafeArrayGetDim(array) != 1 ||
      FAILED(SafeArrayGetVartype(array, &type)) || type != VT_BSTR) {
    return SerialNumbersRead::kNotStrings;
  }
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return SerialNumbersRead::kNotStrings;
  }
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return SerialNumbersRead::kAccessFailed;
  // In 64 bits the widest LONG bounds cannot overflow. Bounds 1 to 3 give 3; an empty array, with
  // upper one below lower, gives 0 and still counts as read.
  const LONGLONG count = static_cast<LONGLONG>(upper) - lower + 1;
  const BSTR* strings = static_cast<const BSTR*>(data);
  for (LONGLONG i = 0; i < count; ++i) serialNumbers.push_back(MString::FromBSTR(strings[i]));
  SafeArrayUnaccessData(array);
  return SerialNumbersRead::kRead;
}

bool ReadPositionEvent(const DISPPARAMS& params, MFaroCP::stPosData& position, LONG& statusWord) {
  if (params.cArgs != kFaroPositionArguments || !params.rgvarg) return false;
  double pose[6];
  for (UINT i = 0; i < 6; ++i) {
    if (!ReadDouble(params, kFirstDouble + i, pose[i])) return false;
  }
  LONG words[4];
  for (UINT i = 0; i < 4; ++i) {
    if (!ReadLong(params, kFirstLong + i, words[i])) return false;
  }
  position = MFaroCP::stPosData{};
  position.x = pose[0];
  position.y = pose[1];
  position.z = pose[2];
  position.a = pose[3];
  position.b = pose[4];
  position.c = pose[5];
  position.timeStamp = words[0];
  statusWord = words[1];
  position.buttons = words[2];
  // The status type needs two words, status (17 + 1) and error (17 + 3); the raw status word also
  // goes to the caller on its own.
  position.status = MFaroCP::PositionStatus(words[1], words[3]);
  return true;
}
