#include "app/map_file.h"

#include <utility>
#include <vector>

#include "app/refusal_text.h"
#include "inventory/layout_residency.h"
#include "map/map_picture.h"
#include "map/residency_colouring.h"
#include "platform/files/atomic_file.h"
#include "platform/gdi/png_file.h"

namespace {

bool WritePicture(const std::string& path, const MapPicture& picture, std::string* error) {
    std::string png;
    std::string why;
    if (EncodePng(picture.pixels.data(), picture.width, picture.height, &png, &why) &&
        WriteFileAtomically(path, png, &why))
        return true;
    *error = path + " cannot be written: " + why;
    return false;
}

} // namespace

bool SaveMapPicture(const std::string& path, const PageFlags* flags, DWORD pageCount,
                    const CCellColouring* colouring, std::string* error) {
    return WritePicture(path, DrawMapPicture(flags, pageCount, colouring), error);
}

bool SaveLayoutPicture(const std::string& path, const WholeLayout& layout, const PageFlags* words,
                       const CCellColouring* colouring, std::string* error) {
    return WritePicture(path, DrawLayoutPicture(layout, words, colouring), error);
}

bool SaveProcessMap(const CProcessTable& table, LONG row, bool byResidency, const std::string& path,
                    std::string* error) {
    const DWORD pages = table.GetPageCount();
    const std::string refused = "the address space of the process cannot be read by this user";
    if (!byResidency) {
        std::vector<PageFlags> flags(pages, 0);
        if (const LONG code = table.ScanAddressSpace(row, flags.data()); code != 0) {
            *error = RefusedRowText(table, row, code, refused);
            return false;
        }
        return SaveMapPicture(path, flags.data(), pages, nullptr, error);
    }
    // The words and the residency from one reading of the process, as a watch takes them.
    const ProcessEntry* entry = table.GetProcessEntry(row);
    WindowReading reading;
    if (entry != nullptr)
        CProcessTable::ReadWindow(entry->m_processId, table.GetAddressWindow(), pages, &reading);
    if (entry == nullptr || reading.scanCode != 0 || reading.scan.words.size() != pages) {
        *error = RefusedRowText(table, row, entry == nullptr ? -2 : -3, refused);
        return false;
    }
    if (reading.residencyCode != 0) {
        *error = "the residency of the process's pages cannot be read: " + reading.residencyWhy;
        return false;
    }
    CResidencyColouring residency;
    residency.Values() = std::move(reading.residency);
    residency.SetKnown(true);
    return SaveMapPicture(path, reading.scan.words.data(), pages, &residency, error);
}

bool SaveWholeProcessMap(const CProcessTable& table, LONG row, bool byResidency,
                         const std::string& path, std::string* error) {
    RegionList regions;
    if (const LONG code = table.ListRegions(row, &regions); code != 0) {
        *error = RefusedRowText(table, row, code,
                                "the address space of the process cannot be read by this user");
        return false;
    }
    const WholeLayout layout(regions, table.GetPageSize(), CellOrder::Rows);
    std::vector<PageFlags> words(std::size_t{layout.Side()} * layout.Side());
    layout.CellWords(0, static_cast<std::uint32_t>(words.size()), words.data());
    if (!byResidency)
        return SaveLayoutPicture(path, layout, words.data(), nullptr, error);
    CResidencyColouring residency;
    std::string why;
    if (ReadLayoutResidency(table.GetProcessEntry(row)->m_processId, layout, &residency.Values(),
                            &why) != 0) {
        *error = "the residency of the process's pages cannot be read: " + why;
        return false;
    }
    residency.SetKnown(true);
    return SaveLayoutPicture(path, layout, words.data(), &residency, error);
}
