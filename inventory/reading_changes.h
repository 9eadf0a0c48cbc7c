// What a later reading of the window on show changed: the pages whose word changed, and,
// while residency colours the map, the committed pages whose residency changed. A watch
// paints only these again.
#pragma once

#include <vector>

#include "inventory/address_scan.h"
#include "inventory/process_table.h"

// A stretch of pages: [first, first + count).
struct PageRun {
    DWORD first;
    DWORD count;
};

// The pages of the window (shown.words.size() of them) that later changed, as runs in address
// order, runs that overlap or touch made one. shownResidency, when given, holds the residency
// on show, one value a page: the committed stretches of later's walk are compared with it
// too. later's words (and residency, when compared) are as many as shown's.
// laterValues, when given, stands for later's residency: the values of another colouring of
// the committed pages, one a page, compared with shownResidency in its place.
std::vector<PageRun> ChangedPages(const AddressScan& shown, const std::vector<BYTE>* shownResidency,
                                  const WindowReading& later, DWORD pageSize,
                                  const std::vector<BYTE>* laterValues = nullptr);
