// The link uses the K framework's ksocketlocaldgram.
#pragma once

#include "framework/k/ksocketlocaldgram.h"
