// The link uses the K framework's kstopwatch.
#pragma once

#include "framework/k/kstopwatch.h"
