// What a comparison must say of the helper's snapshot fixture (helper_layout.h) between a
// snapshot taken before the command "change" and one taken after it.
#pragma once

#include "inventory/snapshot_compare.h"
#include "tests/helpers/helper_layout.h"

#include <string>
#include <utility>
#include <vector>

// One character a change: '.' unmapped at both times, 'N' newly mapped, 'X' unmapped, 'A'
// access changed, 'C' contents changed, '=' unchanged, '?' unknown (unread at one time), 'R'
// replaced.
inline char ChangeLetter(PageChange change) {
    return ".NXAC=?R"[static_cast<int>(change)];
}
inline PageChange ChangeOfLetter(char letter) {
    return static_cast<PageChange>(std::string(".NXAC=?R").find(letter));
}

// The pages of the fixture from HELPER_CHANGE_BASE on, one character a page (ChangeLetter).
inline std::string FixturePageChanges() {
    std::string pages(128, '.');
    const auto put = [&pages](unsigned long address, const char* changes) {
        pages.replace((address - HELPER_CHANGE_BASE) / HELPER_PAGE_SIZE,
                      std::string(changes).size(), changes);
    };
    put(HELPER_CHANGE_WRITTEN, "==C==C==");
    put(HELPER_CHANGE_GONE, "XXXX");
    put(HELPER_CHANGE_PROTECTED, "=AA=");
    put(HELPER_CHANGE_NEW, "NNN");
    put(HELPER_CHANGE_GROWN, "==NN");
    put(HELPER_CHANGE_SHRUNK, "==XX");
    put(HELPER_CHANGE_RESERVED, "??");
    put(HELPER_CHANGE_PAST_FILE, "=?");
    put(HELPER_CHANGE_REPLACED, "RR");
    return pages;
}

// The regions of the fixture that changed, by start, with the words of their change.
inline std::vector<std::pair<unsigned long, std::string>> FixtureRegionChanges() {
    return {{HELPER_CHANGE_WRITTEN, "written 2 pages"},
            {HELPER_CHANGE_GONE, "gone"},
            {HELPER_CHANGE_PROTECTED + HELPER_PAGE_SIZE, "access rw-p->r--p"},
            {HELPER_CHANGE_NEW, "new"},
            {HELPER_CHANGE_GROWN, "grown 2 pages"},
            {HELPER_CHANGE_SHRUNK, "shrunk"},
            {HELPER_CHANGE_REPLACED, "replaced"}};
}
