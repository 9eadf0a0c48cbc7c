// The pieces that res/memscape_resources.cpp puts together into one table,
// each defined in a file of its own.
#pragma once

#include "platform/ui/resource_types.h"

extern const DialogTemplate kAboutBoxTemplate;
extern const DialogTemplate kMainDialogTemplate;
extern const DialogTemplate kUsageBoxTemplate;
extern const VersionResource kVersionBlock;
