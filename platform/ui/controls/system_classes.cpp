#include "platform/ui/core/system_classes.h"

namespace platform::ui {

const std::vector<SystemClass>& SystemClasses() {
  static const std::vector<SystemClass> classes = {};
  return classes;
}

}  // namespace platform::ui
