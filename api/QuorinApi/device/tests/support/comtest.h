// COM plumbing of the device tests: the test thread's apartment, the classes they serve
// (framework/core/tests/support/comclass.h), the two trigger objects of the API served to the
// localiser connection, the message a chain shows.
#pragma once

#include <functional>

#include "framework/core/tests/support/chaintest.h"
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

// The chain checks, shared with the other tests.
using chaintest::Caught;
using chaintest::ErrorName;
using chaintest::Holds;
using chaintest::InstallErrorMessages;
using chaintest::MessageOf;
using chaintest::Parameter;

}  // namespace devicetest
