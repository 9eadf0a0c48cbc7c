/*
 * Splits a process's address space into 4 GB windows and describes each one that holds a mapping.
 * DescribeWindows walks the regions once and gathers mapping names window by window; Summarize
 * then turns the names of each window into one short text. The walk relies on regions in rising
 * address order: it stops at the first one that starts at or past the end of user space, and
 * compares only with the last window found to avoid listing a window twice.
 */
#include "inventory/address_windows.h"

#include <algorithm>

namespace {

constexpr std::size_t kSummaryLength = 60;

// Keeps the order of first appearance, so a library mapped as several segments is named once,
// where its first segment lies.
void AddUnique(std::vector<std::string>& list, std::string name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.push_back(std::move(name));
    }
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += text.empty() ? part : ", " + part;
    }
    return text;
}

// A few words on the mappings of one window, from their names in address order: the
// executable's file name, the other files' names, then [heap] and [stack]; library names
// are left out from the end, for ", ...", where the text would grow too long.
std::string Summarize(const std::vector<std::string>& names, std::string_view executable) {
    bool holdsExecutable = false;
    bool heap = false;
    bool stack = false;
    std::vector<std::string> files;
    std::vector<std::string> kernel;
    for (const std::string& name : names) {
        if (!executable.empty() && name == executable) {
            holdsExecutable = true;
        } else if (name.starts_with("/dev/zero")) {
            // Shared anonymous memory, which the kernel names after /dev/zero.
        } else if (name.starts_with('/')) {
            AddUnique(files, name.substr(name.rfind('/') + 1));
        } else if (name == "[heap]") {
            heap = true;
        } else if (name.starts_with("[stack")) {
            stack = true;
        } else if (name.starts_with('[') && !name.starts_with("[anon:")) {
            // Names such as [vdso] are used only when the window has no executable, file, heap or
            // stack to show.
            AddUnique(kernel, name);
        }
    }
    std::vector<std::string> head;
    if (holdsExecutable) {
        head.emplace_back(executable.substr(executable.rfind('/') + 1));
    }
    std::vector<std::string> tail;
    if (heap) {
        tail.emplace_back("[heap]");
    }
    if (stack) {
        tail.emplace_back("[stack]");
    }
    if (head.empty() && files.empty() && tail.empty()) {
        if (!kernel.empty()) {
            return Join(kernel);
        }
        return "anonymous memory";
    }
    // Tries all the files first, then drops one from the end per round until the text fits. The
    // kept == 0 test ends the loop before the unsigned count could wrap; a text still too long is
    // then cut to 57 characters plus "...", 60 in all.
    for (std::size_t kept = files.size();; --kept) {
        std::vector<std::string> parts = head;
        parts.insert(parts.end(), files.begin(), files.begin() + static_cast<long>(kept));
        if (kept < files.size()) {
            parts.emplace_back("...");
        }
        parts.insert(parts.end(), tail.begin(), tail.end());
        std::string text = Join(parts);
        if (text.size() <= kSummaryLength || kept == 0) {
            if (text.size() > kSummaryLength) {
                text.resize(kSummaryLength - 3);
                text += "...";
            }
            return text;
        }
    }
}

// A window and what was found in it.
struct WindowContents {
    ULONGLONG base;
    std::vector<std::string> names;
};

} // namespace

std::vector<AddressWindow> DescribeWindows(const RegionList& list, std::string_view executable) {
    std::vector<WindowContents> found;
    for (const Region& region : list.regions) {
        if (region.start >= list.userTop) {
            break;
        }
        if (region.end <= region.start) {
            continue;
        }
        // A region that runs over several windows is in each of them.
        const ULONGLONG last = (std::min(region.end, list.userTop) - 1) / kAddressWindowSize;
        // A region's end is exclusive, hence the - 1 above: 0xfff00000 to 0x100002000 covers
        // windows 0 and 1, while one that ends at 0x100000000 stays in window 0.
        ULONGLONG window = region.start / kAddressWindowSize;
        if (!found.empty()) {
            window = std::max(window, found.back().base / kAddressWindowSize);
        }
        for (; window <= last; ++window) {
            if (found.empty() || window * kAddressWindowSize != found.back().base) {
                found.push_back({window * kAddressWindowSize, {}});
            }
            WindowContents& contents = found.back();
            // An unnamed region still creates its window, which is how a window comes to be summed
            // up as anonymous memory.
            if (!region.name.empty()) {
                contents.names.push_back(region.name);
            }
        }
    }
    std::vector<AddressWindow> windows;
    windows.reserve(found.size());
    for (const WindowContents& contents : found) {
        windows.push_back({contents.base, Summarize(contents.names, executable)});
    }
    return windows;
}
