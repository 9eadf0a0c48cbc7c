// Fuzz target of the smaps parser: whatever the text, the entries are non-empty, aligned,
// sorted and disjoint, a listing of them parses whole to the same sizes, and the rollup
// parser takes the same text without harm.
#include "platform/process/smaps_parser.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "smaps fuzzer: %s\n", property);
        std::abort();
    }
}

std::string Print(const std::vector<PROCESS_MAPPING_SIZES>& entries) {
    std::string text;
    char line[1024];
    for (const PROCESS_MAPPING_SIZES& e : entries) {
        // Huge pages print as anonymous ones only, which reads back as the same sum.
        std::snprintf(
            line, sizeof line,
            "%" PRIx64 "-%" PRIx64 " rw-p 00000000 00:00 0\nRss: %" PRIu64 " kB\nPss: %" PRIu64
            " kB\nShared_Clean: %" PRIu64 " kB\nShared_Dirty: %" PRIu64
            " kB\nPrivate_Clean: %" PRIu64 " kB\nPrivate_Dirty: %" PRIu64
            " kB\nReferenced: %" PRIu64 " kB\nAnonymous: %" PRIu64 " kB\nSwap: %" PRIu64
            " kB\nSwapPss: %" PRIu64 " kB\nAnonHugePages: %" PRIu64 " kB\nLocked: %" PRIu64
            " kB\nTHPeligible:    %" PRIu64 "\n",
            e.Start, e.End, e.Rss / 1024, e.Pss / 1024, e.SharedClean / 1024, e.SharedDirty / 1024,
            e.PrivateClean / 1024, e.PrivateDirty / 1024, e.Referenced / 1024, e.Anonymous / 1024,
            e.Swap / 1024, e.SwapPss / 1024, e.HugePages / 1024, e.Locked / 1024, e.ThpEligible);
        text += line;
        text += "VmFlags: " + e.VmFlags + "\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<PROCESS_MAPPING_SIZES> entries = ParseSmaps(text);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PROCESS_MAPPING_SIZES& e = entries[i];
        Check(e.Start < e.End, "entries are not empty");
        Check(e.Start % 4096 == 0 && e.End % 4096 == 0, "entries are page-aligned");
        Check(i == 0 || entries[i - 1].End <= e.Start, "entries are sorted and disjoint");
        for (const ULONGLONG value :
             {e.Rss, e.Pss, e.SharedClean, e.SharedDirty, e.PrivateClean, e.PrivateDirty,
              e.Referenced, e.Anonymous, e.Swap, e.SwapPss, e.Locked}) {
            Check(value % 1024 == 0, "sizes are whole kB");
        }
    }
    // Huge pages saturate where their two lines together pass 64 bits; a listing cannot
    // say that sum in one line.
    bool printable = true;
    for (const PROCESS_MAPPING_SIZES& e : entries) {
        printable = printable && e.HugePages % 1024 == 0;
    }
    if (printable) {
        Check(ParseSmaps(Print(entries)) == entries, "a listing of the entries parses whole");
    }
    (void)ParseSmapsRollup(text);
    return 0;
}
