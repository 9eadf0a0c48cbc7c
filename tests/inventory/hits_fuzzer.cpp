// Fuzz target of the reader of files of hits: whatever the bytes, reading either refuses them
// with a reason and keeps nothing, or gives a list whose addresses rise and whose values fit
// its type, which is written in both formats and read back the same.
#include "inventory/hit_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "hits fuzzer: %s\n", property);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    HitList hits;
    HitOwner owner;
    const std::string refusal = ParseHits(text, &hits, &owner);
    if (!refusal.empty()) {
        Check(hits.Count() == 0, "a refused file keeps no hits");
        return 0;
    }
    Check(hits.IsWellFormed(), "addresses rise and values fit the type");
    for (const HitFileFormat format : {HitFileFormat::Csv, HitFileFormat::Json}) {
        HitList back;
        HitOwner backOwner;
        Check(ParseHits(FormatHits(hits, RegionList{}, owner, format), &back, &backOwner).empty(),
              "what is written is read back");
        Check(back.addresses == hits.addresses && back.values == hits.values &&
                  back.type == hits.type,
              "and is the same");
    }
    return 0;
}
