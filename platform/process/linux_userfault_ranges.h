// The address ranges of a process whose page faults a userfaultfd handler of that process
// serves: a read of an absent page there waits for the handler, perhaps for ever. Learned
// from /proc/<pid>/smaps, whose text costs a walk of every mapping (tens of megabytes on a
// process with many mappings), so it is learned once and kept until the process's mappings
// are listed anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

using AddressRange = std::pair<std::uint64_t, std::uint64_t>; // [first, second)

// From the text of /proc/<pid>/smaps: the mappings whose missing or minor faults a
// userfaultfd handler serves, rising.
std::vector<AddressRange> UserfaultRanges(const char* smaps, std::size_t length);

// Whether the mapping holding address is one of those.
bool UserfaultHeld(const char* smaps, std::size_t length, std::uint64_t address);

// Whether the page at address of pid lies in a range its handler serves, as far as this
// program has learned; learns the ranges first when it has not learned them since the
// mappings were last listed. False as well when smaps cannot be read; the caller's read then
// still must not wait on the page (see ReadRemote).
bool UserfaultHeldPage(pid_t pid, std::uint64_t address);

// Notes a range as held that a read found held after the ranges were learned.
void NoteUserfaultHeld(pid_t pid, AddressRange range);

// The process's mappings have been listed anew (maps is the listing's text): what was learned
// of them is forgotten when they have changed since they were last listed. A listing that
// gives the same mappings keeps it, so that looking at a process again and again (a page
// explained at each click, say) does not learn its smaps anew each time.
void MappingsListed(pid_t pid, std::string_view maps);
