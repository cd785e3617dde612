// COM plumbing of the device tests: the test thread's apartment, the classes they serve
// (framework/core/tests/support/comclass.h), the two trigger objects of the API served to the
// localiser connection, the message a chain shows.
#pragma once

#include <functional>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/core/tests/support/comclass.h"
#include "platform/com/classfactory.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"

namespace devicetest {

// CoInitializeEx (multithreaded) for the test's lifetime.
class Apartment {
 public:
  Apartment();
  ~Apartment();
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

using Maker = comtestsupport::Maker;
using ClassRegistration = comtestsupport::ClassRegistration;

// CCoMLocaliserTriggerParameters and CCoMLocaliserTriggerProperties by their CLSIDs.
class TriggerObjectClasses {
 public:
  TriggerObjectClasses();

 private:
  ClassRegistration m_parameters;
  ClassRegistration m_properties;
};

// Registers the test localiser driver (its library's DllRegisterServer); S_OK once done.
HRESULT RegisterTestLocaliser();

// The error formatter with the module's messages (default 1000), as the API's root sets it up.
void InstallErrorMessages();
// The message the error formatter gives for chain.
MString MessageOf(const MException& chain);
// The name of error position of chain (position -1: the outermost), empty outside.
MString ErrorName(const MException& chain, int position = -1);
// The parameter name of the outermost error that has it, empty when none has.
MString Parameter(const MException& chain, const TCHAR* name);
// True when chain holds an error named name.
bool Holds(const MException& chain, const TCHAR* name);

// Runs call, which must throw an MException, and returns it (empty, with a test failure,
// when it does not throw).
MException Caught(const std::function<void()>& call);

}  // namespace devicetest
