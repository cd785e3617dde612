// Everything of the user-interface platform that window code includes.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/generic_names.h"
#include "platform/ui/messages.h"
#include "platform/ui/text_messages.h"
#include "platform/ui/window.h"
