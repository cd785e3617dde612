// The link uses the K framework's ksockettcp.
#pragma once

#include "framework/k/ksockettcp.h"
