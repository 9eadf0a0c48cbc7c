/*
 * Formats one page of memory as text, a cell at a time, from bytes held in the object. The caller
 * fills Bytes(), calls Show, and may then call SetNote; CellText works out each text from the row
 * number when asked.
 */
#include "app/page_dump.h"

#include <cstdio>

namespace {

constexpr int kGroupsPerRow = 4;

// A zero byte would end the text, so it shows as a blank.
BYTE DumpChar(BYTE byte) {
    return byte == 0 ? ' ' : byte;
}

} // namespace

// Bytes from 0x80 up take two bytes of UTF-8: 0xE9 becomes 0xC3 0xA9.
void AppendByteChar(std::string& text, BYTE byte) {
    if (byte < 0x80) {
        text += static_cast<char>(byte);
    } else {
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

void FormatWindowAddress(char* text, std::size_t size, ULONGLONG base, DWORD offset) {
    if (base == 0)
        std::snprintf(text, size, "0x%08x", offset);
    else
        std::snprintf(text, size, "0x%016llx", static_cast<unsigned long long>(base + offset));
}

// Clears the note, so a note for this page must be set after this call.
void CPageDump::Show(ULONGLONG base, DWORD offset, DWORD readable) {
    m_base = base;
    m_offset = offset;
    m_readable = readable;
    m_shown = true;
    m_note.clear();
}

std::string CPageDump::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount())
        return std::string();
    if (row < static_cast<int>(m_note.size()))
        return column == kHex ? m_note[static_cast<std::size_t>(row)] : std::string();
    // From here row counts from the page's first bytes: under a note of two lines, list row 5
    // becomes 3 and starts at byte 48.
    row -= static_cast<int>(m_note.size());
    const DWORD first = static_cast<DWORD>(kBytesPerRow * row);
    std::string text;
    if (column == kAddress) {
        char label[32];
        FormatWindowAddress(label, sizeof label, m_base, m_offset + first);
        text = label;
    }
    for (int group = 0; column != kAddress && group < kGroupsPerRow; ++group) {
        const DWORD offset = first + static_cast<DWORD>(4 * group);
        const BYTE* value = m_bytes + offset;
        const bool readable = offset + 4 <= m_readable;
        if (column == kHex && readable) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%02x %02x %02x %02x ", value[0], value[1], value[2],
                          value[3]);
            text += hex;
        } else if (column == kHex) {
            text += "?? ?? ?? ?? ";
        } else if (readable) {
            for (int k = 0; k < 4; ++k)
                AppendByteChar(text, DumpChar(value[k]));
        } else {
            text += " ?  ?  ?  ? ";
        }
    }
    return text;
}
