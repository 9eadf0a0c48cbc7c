#include "inventory/text_columns.h"

#include <algorithm>

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

AlignedLines::AlignedLines(std::vector<bool> right) : m_right(std::move(right)) {
    m_widths.assign(m_right.size(), 0);
}

void AlignedLines::Add(std::vector<std::string> cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
        m_widths[c] = std::max(m_widths[c], cells[c].size());
    }
    m_lines.push_back(std::move(cells));
}

void AlignedLines::AppendTo(std::string& text) const {
    for (const auto& cells : m_lines) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::size_t pad = m_widths[c] - cells[c].size();
            const bool last = c + 1 == cells.size();
            if (c > 0) {
                line += "  ";
            }
            if (m_right[c]) {
                line.append(pad, ' ');
            }
            line += cells[c];
            if (!m_right[c] && !last) {
                line.append(pad, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        text += line + '\n';
    }
}
