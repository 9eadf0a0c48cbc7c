// Whether input waits to be handled.
#pragma once

#include "platform/win_types.h"

// Nonzero while keyboard or mouse input is queued that no window has been given yet: a
// handler can leave work that the next input would make stale until that input is handled.
BOOL GetInputState();
