// The link uses the K framework's ksocket.
#pragma once

#include "framework/k/ksocket.h"
