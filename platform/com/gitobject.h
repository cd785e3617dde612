// The process's Global Interface Table object (internal to the COM run time).
#pragma once

#include "platform/com/unknown.h"

namespace platform::com_detail {

IUnknown* ProcessGlobalInterfaceTable();

}  // namespace platform::com_detail
