#include "app/map_file.h"

#include <utility>
#include <vector>

#include "app/refusal_text.h"
#include "map/map_picture.h"
#include "map/residency_colouring.h"
#include "platform/files/atomic_file.h"
#include "platform/gdi/png_file.h"

bool SaveMapPicture(const std::string& path, const PageFlags* flags, DWORD pageCount,
                    const CCellColouring* colouring, std::string* error) {
    const MapPicture picture = DrawMapPicture(flags, pageCount, colouring);
    std::string png;
    std::string why;
    if (EncodePng(picture.pixels.data(), picture.width, picture.height, &png, &why) &&
        WriteFileAtomically(path, png, &why))
        return true;
    *error = path + " cannot be written: " + why;
    return false;
}

namespace {

// One reading of the row's process through the table's window: its words and, as asked, its
// frames; false with error saying why.
bool ReadForPicture(const CProcessTable& table, LONG row, DWORD framesWhat, WindowReading* reading,
                    std::string* error) {
    const DWORD pages = table.GetPageCount();
    const std::string refused = "the address space of the process cannot be read by this user";
    const ProcessEntry* entry = table.GetProcessEntry(row);
    reading->framesWhat = framesWhat;
    if (entry != nullptr)
        CProcessTable::ReadWindow(entry->m_processId, table.GetAddressWindow(), pages, reading);
    if (entry == nullptr || reading->scanCode != 0 || reading->scan.words.size() != pages) {
        *error = RefusedRowText(table, row, entry == nullptr ? -2 : -3, refused);
        return false;
    }
    if (reading->residencyCode != 0) {
        *error = "the residency of the process's pages cannot be read: " + reading->residencyWhy;
        return false;
    }
    return true;
}

} // namespace

bool SaveProcessFrameMap(const CProcessTable& table, LONG row, FrameColours colours,
                         const std::string& path, std::string* error) {
    WindowReading reading;
    if (!ReadForPicture(table, row, FrameColoursNeed(colours), &reading, error))
        return false;
    if (reading.framesFound.problem.Cause != ACCESS_PROBLEM_NONE) {
        *error = std::string("the page frames cannot be read, so no map in ") +
                 FrameColoursName(colours) +
                 " colours: " + RefusalExplanation(reading.framesFound.problem);
        return false;
    }
    CFrameColouring frames;
    frames.Values() = std::move(reading.frames);
    frames.SetColours(colours);
    frames.SetKnown(true, "", reading.framesFound);
    return SaveMapPicture(path, reading.scan.words.data(), table.GetPageCount(), &frames, error);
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
    WindowReading reading;
    if (!ReadForPicture(table, row, 0, &reading, error))
        return false;
    CResidencyColouring residency;
    residency.Values() = std::move(reading.residency);
    residency.SetKnown(true);
    return SaveMapPicture(path, reading.scan.words.data(), pages, &residency, error);
}
