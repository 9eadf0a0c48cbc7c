// Asking the kernel about the one mapping at an address, through an open maps entry
// (PROCMAP_QUERY, Linux 6.11 on), instead of listing every mapping of the process.
#pragma once

#include "platform/process/maps_parser.h"

#include <cstdint>
#include <optional>

// The mapping that holds address, or with orNext the lowest one above it when none does, as
// the maps entry (opened for the process) would list it. Nothing, with errno set, when there
// is none (ENOENT), the process has no memory any more (ESRCH), or the kernel has no such
// request (ENOTTY; and after UseMappingQuery(false)).
std::optional<MapsRegion> QueryMapping(int mapsFd, std::uint64_t address, bool orNext);

// Whether QueryMapping asks the kernel (the default) or answers ENOTTY, as a kernel without the
// request would. For tests of the way taken without it.
void UseMappingQuery(bool use);
