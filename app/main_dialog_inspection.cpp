// Looking at one page: the dump with its indicators, and the information box.
#include "app/main_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/refusal_text.h"
#include "platform/ui/button.h"
#include "res/resource_ids.h"

namespace {

// The Address column's width in the lowest window.
constexpr int kAddressColumnWidth = 100;

// The indicators in control order, each with the bit it shows.
struct Indicator {
    int control;
    PageFlags bit;
};
constexpr Indicator kIndicators[] = {
    {IDC_CAN_READ, PF_CAN_READ},       {IDC_CAN_WRITE, PF_CAN_WRITE},
    {IDC_CAN_EXECUTE, PF_CAN_EXECUTE}, {IDC_COPY_ON_WRITE, PF_COPY_ON_WRITE},
    {IDC_GUARDED, PF_GUARDED},         {IDC_NO_CACHE, PF_NO_CACHE},
    {IDC_COMMITTED, PF_COMMITTED},     {IDC_FREE, PF_FREE},
    {IDC_RESERVED, PF_RESERVED},       {IDC_IMAGE, PF_IMAGE},
    {IDC_MAPPED, PF_MAPPED},           {IDC_PRIVATE, PF_PRIVATE},
};

// Appends to a NUL-terminated text in a fixed buffer; what does not fit is cut.
template <std::size_t N> void Append(char (&text)[N], const char* format, auto... values) {
    const std::size_t used = std::strlen(text);
    std::snprintf(text + used, N - used, format, values...);
}

} // namespace

LONG CMainDialog::ReadShownDword(DWORD address, BYTE out[4]) const {
    // The scan has found nothing to read there: no page of a gap or of a reserved mapping
    // can be read, and asking the process would only cost time.
    if ((m_document.PageWord(address) & (PF_FREE | PF_RESERVED)) != 0) {
        return -4;
    }
    return m_processTable.ReadDword(Shown().process, address, out);
}

void CMainDialog::ShowPageContents(DWORD address) {
    // The page on show is the document's: every view shows it, the dump among them.
    m_document.ShowPage(address);
}

void CMainDialog::DumpPage(DWORD address) {
    m_contentsList.SendMessage(LVM_DELETEALLITEMS);
    // A full 64-bit row address has 18 characters against the lowest window's 10,
    // and its column widens to match while such addresses show.
    const bool wide = Shown().window != 0;
    if (wide != m_wideAddresses) {
        m_contentsList.SetColumnWidth(0,
                                      wide ? kAddressColumnWidth * 18 / 10 : kAddressColumnWidth);
        m_wideAddresses = wide;
    }
    const LONG process = Shown().process;
    // The page is read once, as far as it can be; the words past that show as unreadable.
    DWORD readable = 0;
    if ((m_document.PageWord(address) & (PF_FREE | PF_RESERVED)) == 0)
        m_processTable.ReadBytes(process, address, m_dump.Bytes(), CPageDump::kBytes, &readable);
    m_dump.Show(Shown().window, address, readable);
    // Above the rows: why they could not be read, and what would help.
    PROCESS_ACCESS_PROBLEM problem;
    if (m_dump.Refused() && process >= 0 &&
        m_processTable.ExplainRead(process, address, &problem) == 0 &&
        problem.Cause != ACCESS_PROBLEM_NONE) {
        ShowAboveDump("Reading refused: " + RefusalExplanation(problem) + ".");
    }
    // The list asks for the texts of the rows it shows as it shows them.
    m_contentsList.SetItemCountEx(m_dump.RowCount(), 0);

    // Only this sets the indicators (a click does not), so those whose bit is as it was
    // are left as they are.
    const PageFlags flags = m_document.PageWord(address);
    static_assert(std::size(kIndicators) == std::tuple_size_v<decltype(m_indicatorButtons)>);
    for (std::size_t i = 0; i < std::size(kIndicators); ++i) {
        if (((flags ^ m_indicatorFlags) & kIndicators[i].bit) == 0)
            continue;
        HWND& known = m_indicatorButtons[i];
        CWnd* button = known != nullptr ? CWnd::FromHandle(known) : nullptr;
        if (button == nullptr) {
            button = GetDlgItem(kIndicators[i].control);
            known = button != nullptr ? button->GetSafeHwnd() : nullptr;
        }
        if (button != nullptr)
            button->SendMessage(BM_SETCHECK, flags & kIndicators[i].bit);
    }
    m_indicatorFlags = flags;
    m_addressMap.SelectAddress(address);
}

void CMainDialog::OnGetContentsText(NMHDR* header, LRESULT* result) {
    *result = 0;
    LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
    if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0)
        return;
    const std::string text = m_dump.CellText(item.iItem, item.iSubItem);
    const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
    std::memcpy(item.pszText, text.data(), copied);
    item.pszText[copied] = '\0';
}

void CMainDialog::ShowAboveDump(const std::string& text) {
    // Measuring words is slow; the same text in a column of the same width and font breaks
    // the same way. A few notes are kept, as clicks go back and forth between pages refused
    // for different reasons.
    const int width = m_contentsList.GetColumnWidth(1);
    const auto font = m_contentsList.SendMessage(WM_GETFONT);
    const auto known =
        std::find_if(m_brokenNotes.begin(), m_brokenNotes.end(), [&](const BrokenNote& note) {
            return note.text == text && note.width == width && note.font == font;
        });
    if (known != m_brokenNotes.end()) {
        m_dump.SetNote(known->lines);
        return;
    }
    // The words run down the Hex column, which shows whole however the list is scrolled, in
    // as many rows as they need, each row holding what it shows whole.
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const int room = width - m_contentsList.GetStringWidth("  ");
    std::vector<std::string> lines;
    for (std::size_t next = 0; next < words.size();) {
        std::string line = words[next++];
        while (next < words.size() &&
               m_contentsList.GetStringWidth((line + " " + words[next]).c_str()) <= room)
            line += " " + words[next++];
        lines.push_back(std::move(line));
    }
    constexpr std::size_t kKeptNotes = 8;
    if (m_brokenNotes.size() == kKeptNotes)
        m_brokenNotes.erase(m_brokenNotes.begin());
    m_brokenNotes.push_back({text, width, font, lines});
    m_dump.SetNote(std::move(lines));
}

void CMainDialog::OnRButtonDown(UINT /*nFlags*/, CPoint point) {
    CPoint screen = point;
    ClientToScreen(&screen);
    DWORD address = 0;
    std::uint32_t cell = 0;
    if (m_addressMap.GetLayout() != nullptr) {
        // Whole Process: what the cell holds, as the hover says it.
        if (!m_addressMap.HitTestCell(screen.x, screen.y, &cell))
            return;
        MessageBox(DescribeCell(cell).c_str(), nullptr, MB_OK);
        Default();
        return;
    }
    if (!m_addressMap.HitTest(screen.x, screen.y, &address))
        return;

    const PageFlags flags = m_document.PageWord(address);
    BYTE value[4] = {0, 0, 0, 0};
    const bool read = ReadShownDword(address, value) == 0;

    char access[1024] = "\n Access: ";
    Append(access, "%s", (flags & PF_CAN_READ) ? "Can Read; " : "Cannot Read; ");
    Append(access, "%s", (flags & PF_CAN_WRITE) ? "Can Write; " : "Cannot Write; ");
    Append(access, "%s", (flags & PF_CAN_EXECUTE) ? "Can Execute; " : "Cannot Execute; ");
    Append(access, "%s", (flags & PF_COPY_ON_WRITE) ? "Copy on Write; " : "No Copy On Write; ");

    char modifiers[256] = "\n Flags : ";
    if (flags & PF_GUARDED)
        Append(modifiers, "%s", "Page Guarded; ");
    if (flags & PF_NO_CACHE)
        Append(modifiers, "%s", "No Cache; ");

    char status[256] = "\n Status : ";
    if (flags & PF_COMMITTED)
        Append(status, "%s", "Committed");
    if (flags & PF_FREE)
        Append(status, "%s", "Free");
    if (flags & PF_RESERVED)
        Append(status, "%s", "Reserved");

    char type[256] = "\n Type : ";
    if (flags & PF_IMAGE)
        Append(type, "%s", "Image");
    if (flags & PF_MAPPED)
        Append(type, "%s", "Mapped");
    if (flags & PF_PRIVATE)
        Append(type, "%s", "Private");

    // The bytes go into the character fields as they are: a zero byte ends the text there.
    char valueText[256] = "\n Value : ";
    if (read) {
        Append(valueText, "0x%02x 0x%02x 0x%02x 0x%02x \t:\t", value[0], value[1], value[2],
               value[3]);
        for (BYTE byte : value) {
            Append(valueText, "%s", " ");
            if (byte == 0)
                break;
            std::string character;
            AppendByteChar(character, byte);
            Append(valueText, "%s", character.c_str());
        }
    } else {
        Append(valueText, "%s", "?? ?? ?? ??");
    }

    char residency[512] = "";
    if (m_document.ColoursByResidency() && (flags & PF_COMMITTED))
        Append(residency, "\n %s", ResidencyText(address).c_str());
    const DWORD pageSize = m_processTable.GetPageSize();
    if (m_document.FrameColouring() && (flags & PF_COMMITTED) && pageSize != 0) {
        std::string frame = FrameText(address / pageSize);
        std::replace(frame.begin(), frame.end(), '\n', ' ');
        Append(residency, "\n %s", frame.c_str());
    }
    // What the page is in its file, when it is a file's: names may be long, cut to fit.
    char where[512] = "";
    if (const std::string line = WhereText(address); !line.empty())
        Append(where, "\n %s", line.c_str());

    // The decimal is the offset's, as a signed 32-bit number, in every window.
    char at[32];
    FormatAddress(at, sizeof at, address);
    // Room for every part at its longest, so that no line of the box is ever cut.
    char text[sizeof at + 16 + sizeof access + sizeof modifiers + sizeof status + sizeof type +
              sizeof valueText + sizeof residency + sizeof where];
    std::snprintf(text, sizeof text, "%s (%d) %s %s %s %s %s%s%s", at, static_cast<int>(address),
                  access, modifiers, status, type, valueText, residency, where);
    MessageBox(text, nullptr, MB_OK);
    Default();
}
