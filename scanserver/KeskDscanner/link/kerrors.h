// The link's error reporting: the K framework's error trees and map (framework/k/kerrors.h),
// holding the link's definitions (kerrordefinitions.cpp).
#pragma once

#include "framework/k/kerrors.h"

// Registers the link's definitions (its one table of codes and texts); the result is true.
bool KRegisterLinkErrors();

// Every file that includes this header has the link's definitions linked in and entered into the
// map while the program starts, before any of its code looks one up.
inline const bool kLinkErrorsRegistered = KRegisterLinkErrors();
