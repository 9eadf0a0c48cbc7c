// Fuzz target of the snapshot file loader: whatever the bytes, loading either refuses them
// with a reason or gives a snapshot whose regions are rising, whole pages and disjoint, whose
// page records fit them, which is written and loaded back the same, and which a comparison
// with itself finds unchanged where read.
// Each input is also tried with its checksum made right, so that the header's checks are
// reached and not only the checksum's.
#include "inventory/snapshot_compare.h"
#include "inventory/snapshot_file.h"

#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "snapshot fuzzer: %s\n", property);
        std::abort();
    }
}

void Load(const std::string& bytes) {
    Snapshot snapshot;
    std::string why;
    if (!ParseSnapshot(bytes.data(), bytes.size(), &snapshot, &why)) {
        Check(!why.empty(), "a refusal says why");
        return;
    }
    ULONGLONG end = 0;
    std::uint64_t pages = 0;
    for (std::size_t r = 0; r < snapshot.regions.regions.size(); ++r) {
        const Region& region = snapshot.regions.regions[r];
        Check(region.start >= end && region.start < region.end, "regions rise and are disjoint");
        Check(region.start % snapshot.pageSize == 0 && region.end % snapshot.pageSize == 0,
              "regions are whole pages");
        end = region.end;
        if (snapshot.firstPage[r] != Snapshot::kNoPages) {
            Check(snapshot.firstPage[r] == pages, "page records follow the regions");
            pages += region.Size() / snapshot.pageSize;
        }
    }
    Check(pages == snapshot.PageCount(), "page records fit the regions");
    const std::string written = SerializeSnapshot(snapshot);
    Snapshot again;
    Check(ParseSnapshot(written.data(), written.size(), &again, &why) &&
              SerializeSnapshot(again) == written,
          "a snapshot loaded and written is loaded back the same");
    SnapshotComparison comparison;
    Check(CompareSnapshots(snapshot, snapshot, &comparison, &why), "a snapshot compares");
    Check(comparison.Count(PageChange::Unchanged) == snapshot.ReadPageCount() &&
              comparison.Count(PageChange::ContentsChanged) == 0,
          "a snapshot is unchanged from itself where read");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Load(bytes);
    if (size >= 8) {
        const std::uint64_t sum = XXH3_64bits(bytes.data(), size - 8);
        std::memcpy(bytes.data() + size - 8, &sum, 8);
        Load(bytes);
    }
    return 0;
}
