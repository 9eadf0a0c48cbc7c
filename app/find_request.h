// What a search or a narrowing of the command line asks for beyond its process, pattern and
// window.
#pragma once

#include <optional>
#include <string>

#include "inventory/narrowing.h"
#include "platform/win_types.h"

struct SearchOptions {
    std::optional<ULONGLONG> region; // --region ADDRESS: the one mapping that holds it
    bool writableOnly = false;       // --writable
    std::string narrowFile;          // --narrow FILE: the hits to narrow
    std::optional<NarrowTest> test;  // and the test they pass
    std::string value;               // its value, as typed (--within: the low one)
    std::string high;                // --within's high one
    std::optional<double> tolerance; // --tolerance
    bool hold = false;               // --hold
    std::string saveHits;            // --save-hits FILE
};

// A number of 0 or more as a search's and a narrowing's values are typed ("4096", "0x7f00"):
// an address, an id; false for anything else.
bool ParseUnsigned(const std::string& text, ULONGLONG* value);
// A float's tolerance as typed: a number of 0 or more.
bool ParseTolerance(const std::string& text, double* value);
