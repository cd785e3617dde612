// The calling thread's K error tree as the tests read it: the codes of its entries, root first.
#pragma once

#include <vector>

#include "framework/k/kerrors.h"

namespace ktest {

inline std::vector<int> ErrorCodes() {
  const KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
  std::vector<int> codes;
  for (int i = 0; i <= tree->GetLastIndex(); ++i) codes.push_back(tree->GetCode(i));
  return codes;
}

}  // namespace ktest
