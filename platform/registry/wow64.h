// The 32-bit registry view.
#pragma once

#include <string>
#include <vector>

namespace platform::registry {

// Rewrites `path` (below a hive root) as the 32-bit view sees it. The first `fixed` components
// name the key the call starts from and are never redirected again.
void RedirectTo32BitView(bool local_machine, size_t fixed, std::vector<std::u16string>* path);

}  // namespace platform::registry
