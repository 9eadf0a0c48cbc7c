#include "app/map_file.h"

#include <vector>

#include "map/map_picture.h"
#include "map/residency_colouring.h"
#include "platform/gdi/png_file.h"

bool SaveMapPicture(const std::string& path, const PageFlags* flags, DWORD pageCount,
                    const CCellColouring* colouring, std::string* error) {
    const MapPicture picture = DrawMapPicture(flags, pageCount, colouring);
    return SavePngFile(path, picture.pixels.data(), picture.width, picture.height, error);
}

bool SaveProcessMap(const CProcessTable& table, LONG row, bool byResidency, const std::string& path,
                    std::string* error) {
    const DWORD pages = table.GetPageCount();
    std::vector<PageFlags> flags(pages, 0);
    if (table.ScanAddressSpace(row, flags.data()) != 0) {
        *error = "the address space of the process cannot be read by this user";
        return false;
    }
    CResidencyColouring residency;
    if (byResidency) {
        residency.Values().resize(pages);
        std::string why;
        if (table.ReadResidency(row, residency.Values().data(), &why) != 0) {
            *error = "the residency of the process's pages cannot be read: " + why;
            return false;
        }
        residency.SetKnown(true);
    }
    return SaveMapPicture(path, flags.data(), pages, byResidency ? &residency : nullptr, error);
}
