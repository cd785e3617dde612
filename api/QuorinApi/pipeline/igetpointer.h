#pragma once

#include "api/interfaces/igetpointer.h"
