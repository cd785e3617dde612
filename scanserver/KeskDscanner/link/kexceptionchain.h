// The link's error trees as framework exception chains (framework/k/kexceptionchain.h).
#pragma once

#include "framework/k/kexceptionchain.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
