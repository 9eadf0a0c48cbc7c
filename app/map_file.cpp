/*
 * Turns a process's pages into a PNG picture, either one window of the address space or the whole
 * process laid out as a square of cells. The savers that start from a table row read the page
 * words first, then residency or frames where the colouring needs them, and hand both to the
 * drawing step. A step that fails fills error and returns false before the next one runs, so no
 * file is begun until the readings have succeeded. Words and colouring stay in the saver's locals
 * and are lent to the drawing by pointer.
 */
#include "app/map_file.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/refusal_text.h"
#include "inventory/layout_residency.h"
#include "map/map_picture.h"
#include "map/residency_colouring.h"
#include "platform/files/atomic_file.h"
#include "platform/gdi/png_file.h"

namespace {

// The PNG is built whole in memory before the file is touched, so a picture that cannot be encoded
// never reaches path. Both steps report into why, and the && stops at the first failure, so the
// message carries the reason of the step that failed.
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

namespace {

// One reading of the row's process through the table's window: its words and, as asked, its
// frames; false with error saying why.
bool ReadForPicture(const CProcessTable& table, LONG row, DWORD framesWhat, WindowReading* reading,
                    std::string* error) {
    const DWORD pages = table.GetPageCount();
    const std::string refused = "the address space of the process cannot be read by this user";
    const ProcessEntry* entry = table.GetProcessEntry(row);
    // ReadWindow gets its request in the same struct it fills, so framesWhat has to be set before
    // the call.
    reading->framesWhat = framesWhat;
    if (entry != nullptr)
        CProcessTable::ReadWindow(entry->m_processId, table.GetAddressWindow(), pages, reading);
    // The drawing later reads one word for each of the table's pages through a bare pointer, so a
    // scan with any other number of words is refused here. A row with no entry is reported as -2,
    // and each other failure as -3, whatever scanCode was.
    if (entry == nullptr || reading->scanCode != 0 || reading->scan.words.size() != pages) {
        *error = RefusedRowText(table, row, entry == nullptr ? -2 : -3, refused);
        return false;
    }
    // This also fails a picture in frame colours, though that one draws from the frames and not
    // from the residency.
    if (reading->residencyCode != 0) {
        *error = "the residency of the process's pages cannot be read: " + reading->residencyWhy;
        return false;
    }
    return true;
}

// The whole process of the row laid out in rows, with its cells' words; nothing, with error
// saying why, when its mappings cannot be listed.
std::optional<WholeLayout> LayOutWhole(const CProcessTable& table, LONG row,
                                       std::vector<PageFlags>* words, std::string* error) {
    RegionList regions;
    if (const LONG code = table.ListRegions(row, &regions); code != 0) {
        *error = RefusedRowText(table, row, code,
                                "the address space of the process cannot be read by this user");
        return std::nullopt;
    }
    std::optional<WholeLayout> layout(std::in_place, regions, table.GetPageSize(), CellOrder::Rows);
    // One word a cell of the square: a side of 512 gives 262144 words. The vector must have its
    // full size before CellWords writes through its pointer, and callers may then draw from it
    // without a check of their own.
    words->resize(std::size_t{layout->Side()} * layout->Side());
    layout->CellWords(0, static_cast<std::uint32_t>(words->size()), words->data());
    return layout;
}

// The colouring of the frames read, or false with error saying why they cannot colour a map.
bool FrameColouringOf(FrameColours colours, std::vector<PAGE_FRAME> values,
                      const PageFramesFound& found, CFrameColouring* colouring,
                      std::string* error) {
    // A reading can return normally and still carry a problem with the frames, so this is tested
    // apart from the reading's own code. It comes before the colouring is touched, which leaves
    // colouring as it was on failure.
    if (found.problem.Cause != ACCESS_PROBLEM_NONE) {
        *error = std::string("the page frames cannot be read, so no map in ") +
                 FrameColoursName(colours) + " colours: " + RefusalExplanation(found.problem);
        return false;
    }
    colouring->Values() = std::move(values);
    colouring->SetColours(colours);
    colouring->SetKnown(true, "", found);
    return true;
}

} // namespace

bool SaveProcessFrameMap(const CProcessTable& table, LONG row, FrameColours colours,
                         const std::string& path, std::string* error) {
    WindowReading reading;
    CFrameColouring frames;
    // The operands run left to right, and each needs what the one before it left. Moving the
    // frames out of reading leaves its scan words in place for the drawing, and ReadForPicture has
    // already checked that there are GetPageCount() of them.
    return ReadForPicture(table, row, FrameColoursNeed(colours), &reading, error) &&
           FrameColouringOf(colours, std::move(reading.frames), reading.framesFound, &frames,
                            error) &&
           SaveMapPicture(path, reading.scan.words.data(), table.GetPageCount(), &frames, error);
}

bool SaveWholeProcessFrameMap(const CProcessTable& table, LONG row, FrameColours colours,
                              const std::string& path, std::string* error) {
    std::vector<PageFlags> words;
    const std::optional<WholeLayout> laid = LayOutWhole(table, row, &words, error);
    if (!laid)
        return false;
    const WholeLayout& layout = *laid;
    std::vector<PAGE_FRAME> values;
    PageFramesFound found;
    std::string why;
    // A nonzero code here means the reading itself failed. Frames that were refused are reported
    // through found instead, and FrameColouringOf turns those into the message.
    if (ReadLayoutFrames(table.GetProcessEntry(row)->m_processId, layout, FrameColoursNeed(colours),
                         &values, &found, &why) != 0) {
        *error = "the frames of the process's pages cannot be read: " + why;
        return false;
    }
    CFrameColouring frames;
    return FrameColouringOf(colours, std::move(values), found, &frames, error) &&
           SaveLayoutPicture(path, layout, words.data(), &frames, error);
}

bool SaveProcessMap(const CProcessTable& table, LONG row, bool byResidency, const std::string& path,
                    std::string* error) {
    const DWORD pages = table.GetPageCount();
    const std::string refused = "the address space of the process cannot be read by this user";
    // Colours by state need the scan alone, so a process whose residency cannot be read can still
    // be saved this way. The null colouring passed below is what selects them.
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
    // Zero asks for no frames; the residency comes with the reading all the same.
    if (!ReadForPicture(table, row, 0, &reading, error))
        return false;
    CResidencyColouring residency;
    residency.Values() = std::move(reading.residency);
    residency.SetKnown(true);
    return SaveMapPicture(path, reading.scan.words.data(), pages, &residency, error);
}

bool SaveWholeProcessMap(const CProcessTable& table, LONG row, bool byResidency,
                         const std::string& path, std::string* error) {
    std::vector<PageFlags> words;
    const std::optional<WholeLayout> laid = LayOutWhole(table, row, &words, error);
    if (!laid)
        return false;
    const WholeLayout& layout = *laid;
    // Returning before the residency is read keeps a failure there from spoiling a picture that
    // does not use it.
    if (!byResidency)
        return SaveLayoutPicture(path, layout, words.data(), nullptr, error);
    CResidencyColouring residency;
    std::string why;
    // The values are read straight into the colouring, which is marked as known only after the
    // reading has succeeded.
    if (ReadLayoutResidency(table.GetProcessEntry(row)->m_processId, layout, &residency.Values(),
                            &why) != 0) {
        *error = "the residency of the process's pages cannot be read: " + why;
        return false;
    }
    residency.SetKnown(true);
    return SaveLayoutPicture(path, layout, words.data(), &residency, error);
}
