// Fuzz target of the core reader: whatever the bytes, a core that opens has mappings that are
// non-empty, rising and apart, bytes held only inside the file and inside a mapping, reads
// that stay inside what it holds, and every query of the address space answers.
#include "platform/process/core_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "core fuzzer: %s\n", property);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // libelf is handed memory it may keep pointers into: a copy of the input's own.
    std::vector<unsigned char> bytes(data, data + size);
    std::string error;
    const auto core = CoreFile::FromBytes(bytes.data(), bytes.size(), &error);
    if (!core) {
        Check(!error.empty(), "a refusal says why");
        return 0;
    }
    const CoreLayout& layout = core->Layout();
    std::uint64_t end = 0;
    for (const MapsRegion& mapping : layout.mappings) {
        Check(mapping.start < mapping.end, "mappings are not empty");
        Check(mapping.start >= end, "mappings rise and lie apart");
        end = mapping.end;
    }
    for (const CoreBytes& held : layout.held) {
        Check(held.offset <= size && held.size <= size - held.offset, "held bytes lie in the file");
        const MapsRegion* mapping = core->Space().MappingAt(held.start);
        Check(mapping != nullptr && held.End() <= mapping->end, "held bytes lie in a mapping");
        std::vector<unsigned char> out(std::min<std::uint64_t>(held.size, 1 << 16));
        Check(core->Read(held.start, out.data(), out.size()) == out.size(),
              "held bytes are read whole");
    }
    MEMORY_BASIC_INFORMATION record;
    for (std::uint64_t window : core->Space().Windows(core->UserTop())) {
        core->Space().Query(0, core->UserTop(), layout.pageSize, record, window);
    }
    return 0;
}
