// memscape --pid PID --save-map FILE.png: the map of one window saved as a picture, without a
// window or a display.
#pragma once

#include <cstdio>

#include "app/command_line.h"

// Saves the map of the line's process through its window (the lowest that holds a mapping,
// as the window shows first, when none is given), in its colouring: 0 when it was written,
// 2 with a message on err when not.
int RunSaveMapCommand(const CommandLine& line, std::FILE* out, std::FILE* err);
