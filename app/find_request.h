// What a search or a narrowing of the command line asks for.
#pragma once

#include <optional>
#include <string>

#include "inventory/memory_search.h"
#include "inventory/narrowing.h"
#include "inventory/search_pattern.h"

struct FindRequest {
    DWORD processId = 0;
    std::optional<PatternRequest> pattern; // a search; none for a narrowing
    ScopeRequest scope;
    bool wholeWindow = false; // --window whole
    std::string narrowFile;   // a narrowing of the hits in this file
    std::optional<NarrowTest> test;
    std::string value;
    std::string high;
    std::optional<double> tolerance;
    bool hold = false;
    bool where = false; // each hit's section and symbol too
    std::string saveHits;
};
