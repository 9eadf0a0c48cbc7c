/*
 * Turns parts of a screenshot into values a test can compare: colour counts, the commonest gray
 * level and recognised text, plus a similarity score that leaves room for misread characters. The
 * functions keep no state between calls. Those that take a picture clip the area to it first, so
 * only the part inside the picture is read.
 */
#include "tests/e2e/screen_reading.h"

#include "tests/e2e/virtual_desktop.h"

#include <QTemporaryDir>
#include <algorithm>
#include <vector>

// Each pixel of the clipped area adds to exactly one counter. Colours have to match exactly:
// 0xFE0000 counts as other, not as red.
MapColours CountMapColours(const QImage& shot, QRect area) {
    MapColours counts;
    area &= shot.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            switch (shot.pixel(x, y) & 0xFFFFFFu) {
            case 0xFF0000:
                ++counts.red;
                break;
            case 0x00FF00:
                ++counts.green;
                break;
            case 0x0000FF:
                ++counts.blue;
                break;
            case 0x404040:
                ++counts.gray;
                break;
            case 0xFFFF00:
                ++counts.yellow;
                break;
            case 0x000000:
                ++counts.black;
                break;
            default:
                ++counts.other;
            }
        }
    }
    return counts;
}

// Builds a histogram of qGray levels, which weigh the channels, so pure red falls at 87.
int CommonGray(const QImage& shot, QRect area) {
    int counts[256] = {};
    area &= shot.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[qGray(shot.pixel(x, y))];
    }
    // The first maximum is taken, so a tie goes to the darker level. An empty area gives 0, the
    // same as black.
    return static_cast<int>(std::max_element(counts, counts + 256) - counts);
}

// `error` must not be null and is written only on failure. An empty result without a new error
// means that tesseract found no text.
QString ReadText(const QImage& shot, QRect area, const QString& allowedCharacters, QString* error) {
    const QString tesseract = FindTool("tesseract");
    if (tesseract.isEmpty()) {
        *error = "tesseract is not installed (package tesseract-ocr)";
        return {};
    }
    // Removes itself and the picture on every return below.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = "no temporary folder";
        return {};
    }
    // Three times the size, smoothly, in gray: tesseract reads 30-pixel letters well and
    // 10-pixel ones poorly.
    const QImage crop = shot.copy(area & shot.rect());
    const QImage large =
        crop.scaled(crop.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_Grayscale8);
    const QString picture = dir.filePath("text.png");
    if (!large.save(picture)) {
        *error = "cannot write " + picture;
        return {};
    }
    // One uniform block of text; no dictionary, which would "correct" hex into words.
    const ToolResult read = RunTool(tesseract,
                                    {picture, "stdout", "--psm", "6", "-c",
                                     "tessedit_char_whitelist=" + allowedCharacters, "-c",
                                     "load_system_dawg=0", "-c", "load_freq_dawg=0"},
                                    std::chrono::seconds(60),
                                    // Its worker threads only spin against each other on a
                                    // machine that is busy anyway.
                                    {"OMP_THREAD_LIMIT=1"});
    if (!read.ok()) {
        *error =
            read.finished
                ? QString("tesseract failed (status %1): %2").arg(read.exitCode).arg(read.errors)
                : QString("tesseract took longer than 60 s");
        return {};
    }
    return read.output;
}

// One minus the edit distance divided by the longer length, with case counting. "1A2F" against
// "1A2E" needs one substitution, so 1 - 1/4 = 0.75.
double TextSimilarity(const QString& a, const QString& b) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    // Two empty texts count as equal; without this the last line would divide by zero.
    if (n == 0 && m == 0)
        return 1.0;
    // Two rows of the distance table are enough, because each cell needs only its left, upper and
    // upper-left neighbours.
    std::vector<int> previous(m + 1), current(m + 1);
    for (int j = 0; j <= m; ++j)
        previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        for (int j = 1; j <= m; ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // The finished row becomes `previous`, which is why the result is read from there. With an
        // empty `a` it is still the starting row, so the distance is m and the similarity 0.
        std::swap(previous, current);
    }
    return 1.0 - static_cast<double>(previous[m]) / std::max(n, m);
}
