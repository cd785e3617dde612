/*
 * Decides whether the current caller may make a change and records the decision. Admit looks up
 * the group name, has the caller identified against it, logs one line and returns the
 * administrator flag.
 */
#include "scanserver/Ostra/mcalleraccess.h"

#include "framework/filers/mregistryfiler.h"
#include "platform/chars/utf.h"
#include "platform/process/caller.h"
#include "platform/service/eventlog.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

std::string AdministratorGroup() {
  // The key is read again for each request, so a changed group name counts from the next one.
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  MString group;
  registry.ReadString(kAdministratorGroupValue, &group, MString(kDefaultAdministratorGroup));
  return static_cast<const TCHAR*>(group);
}

}  // namespace

bool MCallerAccess::Admit(const std::string& action) {
  const platform::CallerIdentity caller = platform::CurrentCaller(AdministratorGroup());
  const std::u16string text = platform::Utf8ToUtf16(
      action + (caller.administrator ? " by " : " refused for ") + caller.Describe());
  // Logging does not affect the answer: without an event source the entry is skipped and the
  // decision stands.
  if (HEVENTSOURCE source = RegisterEventSourceW(nullptr, kOstraEventSource)) {
    LPCWSTR strings[] = {text.c_str()};
    ReportEventW(source, caller.administrator ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_WARNING_TYPE,
                 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
  }
  return caller.administrator;
}
