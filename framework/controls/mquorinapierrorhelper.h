// What the configuration controls need of the API again and again: a failed API call turned
// into an exception chain of their own (the API's chain when it gave one), and the client's
// locale read from the API.
#pragma once

#include "api/interfaces/quorinapi.h"
#include "framework/core/mexception.h"

class MQuorinApiErrorHelper {
 public:
  // The chain for hr and the error object the call returned (may be null): the API's own
  // chain for E_FAIL with an error object, else one error saying what went wrong. Neither logs
  // nor raises.
  static MException ToException(HRESULT hr, IQuorinApiError* apiError);
};

class MLocalisationHelperApi {
 public:
  // The locale of the API's settings (empty when it has none); raises NoApiPointer,
  // QueryInterface, CreateApiSettings or get_Locale.
  static MString GetLocaleFromAPI(IUnknown* api);
};
