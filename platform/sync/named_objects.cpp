#include "platform/sync/named_objects.h"

#include <map>
#include <mutex>

#include "platform/chars/utf.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace platform {
namespace {

// An object keeps its name while anyone holds it; a name whose object has gone is free again.
class NameTable {
 public:
  // The object called `name`, and whether it existed already.
  std::pair<std::shared_ptr<Waitable>, bool> FindOrAdd(
      const std::string& name, const std::function<std::shared_ptr<Waitable>()>& make) {
    std::lock_guard lock(mutex_);
    if (auto it = names_.find(name); it != names_.end()) {
      if (std::shared_ptr<Waitable> object = it->second.lock()) return {object, true};
    }
    std::erase_if(names_, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<Waitable> object = make();
    names_[name] = object;
    return {object, false};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<Waitable>> names_;
};

NameTable& Names() {
  static auto* names = new NameTable;  // never destroyed: threads may outlive main
  return *names;
}

}  // namespace

std::string ObjectName(const char* name) { return name ? name : ""; }

std::string ObjectName(const char16_t* name) { return name ? Utf16ToUtf8(name) : std::string(); }

HANDLE CreateNamedObject(const std::string& name,
                         const std::function<std::shared_ptr<Waitable>()>& make,
                         const std::function<bool(const Waitable&)>& is_kind) {
  if (name.empty()) {
    HANDLE handle = RegisterHandle(make());
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  auto [object, existed] = Names().FindOrAdd(name, make);
  if (existed && !is_kind(*object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE handle = RegisterHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace platform
