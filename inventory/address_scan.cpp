/*
 * Adds the offset to the window base before the lookup: window 0x100000000 and offset 0x1000 give
 * 0x100001000.
 */
#include "inventory/address_scan.h"

const Region* AddressScan::RegionAt(DWORD offset) const {
    const ULONGLONG address = window + offset;
    return address < regions.userTop ? regions.At(address) : nullptr;
}

std::string AddressScan::MappingName(DWORD offset) const {
    const Region* region = RegionAt(offset);
    return region != nullptr ? region->name : std::string();
}
