// The rows of the contents list for one page: a note above them (why the page could not be
// read), then 256 rows of 16 bytes each, its address, the bytes in hexadecimal and as
// characters, "??" where they could not be read. Only the page's bytes are kept; a row's
// texts are made when the list asks for them, for the rows it shows.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <string>
#include <vector>

class CPageDump {
public:
    static constexpr int kRows = 256;
    static constexpr int kBytesPerRow = 16;
    static constexpr DWORD kBytes = kRows * kBytesPerRow;
    enum Column { kAddress, kHex, kChars };

    // A page of the window at base, at offset in it: where the bytes go, then Show once
    // readable of them are there (the words past that could not be read).
    BYTE* Bytes() { return m_bytes; }
    void Show(ULONGLONG base, DWORD offset, DWORD readable);
    // Whether a word of the page could not be read.
    bool Refused() const { return m_readable < kBytes; }
    // Lines above the rows, in the Hex column.
    void SetNote(std::vector<std::string> lines) { m_note = std::move(lines); }

    int RowCount() const { return static_cast<int>(m_note.size()) + (m_shown ? kRows : 0); }
    // A cell's text, "" for any cell of no row.
    std::string CellText(int row, int column) const;

private:
    BYTE m_bytes[kBytes] = {};
    DWORD m_readable = 0;
    ULONGLONG m_base = 0;
    DWORD m_offset = 0;
    bool m_shown = false;
    std::vector<std::string> m_note;
};

// Appends the character whose number the byte is (Latin-1), in the system's encoding of
// texts, UTF-8: one character per byte whatever the byte.
void AppendByteChar(std::string& text, BYTE byte);

// An address of the window at base as a person reads it: the offset alone in the lowest
// window, the whole 64-bit address in any other.
void FormatWindowAddress(char* text, std::size_t size, ULONGLONG base, DWORD offset);
