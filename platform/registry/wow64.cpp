/*
 * Rewrites a key path, already split into components, so that it passes through Wow6432Node where
 * the 32-bit view has keys of its own. Below Software\Classes this depends on the class key alone,
 * under either kind of root; elsewhere below Software it applies to the local machine when no
 * shared prefix matches. Both cases end in the same insertion step.
 */
#include "platform/registry/wow64.h"

#include <initializer_list>
#include <string_view>

#include "platform/registry/names.h"

namespace platform::registry {
namespace {

constexpr std::u16string_view kWow = u"Wow6432Node";

// Keys below HKLM\Software that both views share.
constexpr std::initializer_list<std::initializer_list<std::u16string_view>> kSharedKeys = {
    {u"Classes"},
    {u"Clients"},
    {u"Policies"},
    {u"RegisteredApplications"},
    {u"Microsoft", u"COM3"},
    {u"Microsoft", u"EventSystem"},
    {u"Microsoft", u"OLE"},
    {u"Microsoft", u"RPC"},
    {u"Microsoft", u"Transaction Server"},
    {u"Microsoft", u"Cryptography", u"Services"},
    {u"Microsoft", u"SystemCertificates"},
    {u"Microsoft", u"Windows", u"CurrentVersion", u"App Paths"},
    {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Perflib"},
    {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Time Zones"},
};

// Class keys redirected below Software\Classes.
constexpr std::initializer_list<std::u16string_view> kRedirectedClassKeys = {
    u"CLSID", u"Interface", u"DirectShow", u"Media Type", u"MediaFoundation"};

// Compares from path[1], since path[0] is Software. Software\Microsoft\OLE\X matches the OLE
// entry, while Software\Microsoft alone is too short for it.
bool Shared(const std::vector<std::u16string>& path) {
  for (const auto& shared : kSharedKeys) {
    if (path.size() < 1 + shared.size()) continue;
    size_t i = 1;
    bool match = true;
    for (std::u16string_view name : shared) match = match && NamesEqual(path[i++], name);
    if (match) return true;
  }
  return false;
}

// With at 1, Software\Foo becomes Software\Wow6432Node\Foo if fixed is 0 or 1, and stays as it is
// if fixed is 2. A path that already has the component there is not given a second one.
void Insert(size_t at, size_t fixed, std::vector<std::u16string>* path) {
  if (at >= fixed && at < path->size() && !NamesEqual((*path)[at], kWow)) {
    path->insert(path->begin() + static_cast<std::ptrdiff_t>(at), std::u16string(kWow));
  }
}

}  // namespace

void RedirectTo32BitView(bool local_machine, size_t fixed, std::vector<std::u16string>* path) {
  if (path->size() < 2 || !NamesEqual((*path)[0], u"Software")) return;
  if (NamesEqual((*path)[1], u"Classes")) {
    if (path->size() < 3) return;
    for (std::u16string_view name : kRedirectedClassKeys) {
      if (NamesEqual((*path)[2], name)) return Insert(2, fixed, path);
    }
    return;
  }
  if (local_machine && !Shared(*path)) Insert(1, fixed, path);
}

}  // namespace platform::registry
