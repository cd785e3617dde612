// Checks run against any driver object: the text arguments of ILocaliserDriverControl given as
// null (each call returns 0x80040303, fires no event and leaves the state as it was), and the
// names the errors of its OnError events carry.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/exceptionchain.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/tests/support/eventsink.h"

namespace drivertest {

inline size_t EventCount(EventSink& sink) {
  size_t count = 0;
  for (DISPID dispid : {DISPID_OnButtonEvent, DISPID_OnError, DISPID_OnStatusMessage,
                        DISPID_OnStateChange}) {
    count += sink.Events(dispid).size();
  }
  return count;
}

// properties and parameters are valid objects, so that only the text is missing.
inline void ExpectNullTextsRefused(ILocaliserDriverControl* driver, EventSink& sink,
                                   ILocaliserTriggerProperties* properties,
                                   ILocaliserTriggerParameters* parameters) {
  const struct {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"SetLocale", [&] { return driver->SetLocale(nullptr); }},
      {"Connect", [&] { return driver->Connect(nullptr); }},
      {"Initialise", [&] { return driver->Initialise(nullptr, properties, parameters); }},
  };
  for (const auto& entry : cases) {
    LocaliserState before = LocaliserState_Busy;
    ASSERT_EQ(driver->GetState(&before), S_OK);
    const size_t events = EventCount(sink);
    EXPECT_EQ(entry.call(), LOCALISER_E_INVALIDARG) << entry.name;
    LocaliserState after = LocaliserState_Busy;
    ASSERT_EQ(driver->GetState(&after), S_OK);
    EXPECT_EQ(after, before) << entry.name;
    EXPECT_EQ(EventCount(sink), events) << entry.name << ": no event";
  }
}

// Whether the chain of the last OnError holds an error named name ("Class.Method:Error").
inline bool LastErrorHolds(EventSink& sink, const std::string& name) {
  auto errors = sink.Events(DISPID_OnError);
  MException chain;
  if (errors.empty() ||
      !ReadExceptionChain(MString::FromBSTR(errors.back().texts[1].c_str()), chain)) {
    return false;
  }
  for (int i = 0; i < chain.GetCount(); ++i) {
    if (testtext::Utf8(chain.GetError(i)->GetName()) == name) return true;
  }
  return false;
}

}  // namespace drivertest
