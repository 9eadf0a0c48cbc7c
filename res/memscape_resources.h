// The program's resources as one table for the window layer
// (AfxSetResourceTable): dialog templates, menu, string table, bitmaps, icon
// and version block. The numbers are those of res/resource_ids.h.
#pragma once

#include "platform/ui/resource_types.h"

// The same table on every call; safe to call from any thread, at any time.
const ResourceTable& MemscapeResources();
