// The link uses the K framework's ksocketudp.
#pragma once

#include "framework/k/ksocketudp.h"
