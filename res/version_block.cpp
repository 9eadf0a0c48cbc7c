// The version block: numbers, flags and the descriptive strings of the program.
#include <iterator>

#include "res/maker.h"
#include "res/resource_parts.h"

namespace {

// Describes the program's version as fixed numbers and as named texts; FileVersion and
// ProductVersion spell out the numbers of the block below, so a new version has to change both.
constexpr VersionString kStrings[] = {
    {"Comments", "Work in progress"},
    {"CompanyName", MEMSCAPE_MAKER_NAME},
    {"FileDescription", "Memscape MFC Application"},
    {"FileVersion", "0, 1, 0, 0"},
    {"InternalName", "Memscape"},
    {"LegalCopyright", "Copyright (C) 2026 " MEMSCAPE_MAKER_NAME},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Memscape.exe"},
    {"PrivateBuild", ""},
    {"ProductName", "Memscape Application"},
    {"ProductVersion", "0, 1, 0, 0"},
    {"SpecialBuild", "Extra special... just for you."},
};

} // namespace

// VS_FF_SPECIALBUILD goes with a SpecialBuild string in the table, so the flag and that entry come
// and go together.
const VersionResource kVersionBlock = {
    {0, 1, 0, 0}, {0, 1, 0, 0}, VS_FF_SPECIALBUILD, "040904b0", kStrings, std::size(kStrings),
};
