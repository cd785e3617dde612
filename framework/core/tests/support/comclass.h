// Classes served to the COM layer by the tests: a class object that makes objects with a
// function, registered for CoCreateInstance while it lives, and with a ProgID that names the
// class in the registry, so that code which creates its objects by ProgID gets the test's.
#pragma once

#include <functional>

#include "platform/com/objbase.h"

namespace comtestsupport {

using Maker = std::function<HRESULT(REFIID riid, void** object)>;

// Serves clsid with make (in contexts) while it lives; with a ProgID, the ProgID names clsid in
// the registry from then on (one clsid per ProgID in a test program). Aggregation is refused.
class ClassRegistration {
 public:
  ClassRegistration(const CLSID& clsid, Maker make, const char16_t* progId = nullptr,
                    DWORD contexts = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

 private:
  CLSID m_clsid;
  DWORD m_cookie = 0;
};

}  // namespace comtestsupport
