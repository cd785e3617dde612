// A test as a client of the API with a localiser's deliverable: the deliverables registered,
// the API started, a client's stored profile written, the hand-held tactile facet started, the
// API's errors shown.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mstring.h"
#include "platform/chars/utf.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"

namespace apiclient {

// The null scanner's class: a profile without a scanner.
constexpr char kNoScanner[] = "{FEC5FDB7-D365-4BA6-949D-16973044B11F}";

// Registers a deliverable (its DllRegisterServer).
inline HRESULT Register(const char* library) {
  HMODULE module = LoadLibraryA(library);
  if (!module) return E_FAIL;
  auto reg = reinterpret_cast<HRESULT (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  return reg ? reg() : E_FAIL;
}

// A settings list as its document.
template <class T>
CComBSTR Document(const T& settings) {
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, T::kGroup));
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

// The error's message and details, for the test's output.
inline std::string Message(IQuorinApiError* error) {
  if (!error) return "no error object";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  return platform::Utf16ToUtf8(
      std::u16string(message ? static_cast<const char16_t*>(message) : u""));
}

// The API made through its ProgID and initialised in en-US with the persistence folder.
inline void StartApi(const std::string& persistence, CComPtr<IQuorinApi>& api) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                             reinterpret_cast<void**>(&api.p)),
            S_OK);
  CComPtr<IQuorinApiSettings> settings;
  ASSERT_EQ(api->CreateApiSettings(&settings), S_OK);
  settings->put_Locale(CComBSTR(u"en-US"));
  settings->put_PersistencePath(CComBSTR(platform::Utf8ToUtf16(persistence).c_str()));
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->InitialiseApi(settings, &error), S_OK) << Message(error);
}

// A stored profile of the localiser's and the scanner's classes (their GUIDs in braces), its
// documents empty, as the profile store keeps it.
inline void WriteProfile(const std::string& path, const std::string& localiser,
                         const std::string& scanner) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
      "<Version type=\"int\">1</Version><Localiser type=\"string\">" +
      localiser + "</Localiser><Scanner type=\"string\">" + scanner + "</Scanner>";
  for (const char* tag : {"LocaliserConnectionSettings", "ScannerConnectionSettings",
                          "LocaliserReadySettingsForScanning", "LocaliserReadySettingsForTactile",
                          "LocaliserMeasurementSettingsForScanning",
                          "LocaliserMeasurementSettingsForTactile", "ScannerMeasurementSettings"}) {
    text += std::string("<") + tag + "/>";
  }
  text += "</Quorin_API_Profile></MFilerTaggedXml>";
  std::ofstream(path) << text;
}

// The connected API's hand-held tactile facet, initialised on the tactile trigger and started.
inline void StartTactileFacet(IQuorinApi* api,
                              CComQIPtr<IMeasurementFacetHandheldTactile>& facet) {
  CComPtr<IUnknown> made;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldTactile, &made, &error),
            S_OK)
      << Message(error);
  facet = made.p;
  ASSERT_TRUE(facet);
  Channel channels[] = {TactileTrigger};
  error.Release();
  ASSERT_EQ(facet->Initialise(1, channels, &error), S_OK) << Message(error);
  error.Release();
  ASSERT_EQ(facet->Start(&error), S_OK) << Message(error);
}

}  // namespace apiclient
