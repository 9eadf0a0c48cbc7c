// Names from the system as one line of text: the rule lives with the other name encodings.
#pragma once

#include "inventory/name_text.h"
