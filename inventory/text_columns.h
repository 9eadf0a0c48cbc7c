// Tables as text: aligned columns for a terminal and fields of CSV. Every export of a table
// writes through these.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One CSV field, quoted where it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text);

// Lines of cells in aligned columns: numbers to the right, texts to the left, the last
// column unpadded.
class AlignedLines {
public:
    explicit AlignedLines(std::vector<bool> right);

    void Add(std::vector<std::string> cells);
    void AppendTo(std::string& text) const;

private:
    std::vector<bool> m_right;
    std::vector<std::size_t> m_widths;
    std::vector<std::vector<std::string>> m_lines;
};
