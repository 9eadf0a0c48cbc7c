#include "platform/process/linux_page_frames.h"

#include "platform/process/linux_access.h"
#include "platform/process/linux_proc.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Pages are sorted by frame in chunks of this many. A page's sort key holds its index in the
// chunk in the low bits, then whether the pagemap says it is mapped exactly once, then the
// frame number (frames stay below 2^43: 32 PB).
constexpr unsigned kIndexBits = 20;
constexpr DWORD kChunkPages = DWORD{1} << kIndexBits;
constexpr std::uint64_t kIndexMask = kChunkPages - 1;
constexpr std::uint64_t kKeyExclusive = std::uint64_t{1} << kIndexBits;
constexpr unsigned kFrameShift = kIndexBits + 1;
constexpr std::uint64_t kFramesBelow = std::uint64_t{1} << (64 - kFrameShift);

std::uint64_t FrameOf(std::uint64_t key) {
    return key >> kFrameShift;
}

DWORD IndexOf(std::uint64_t key) {
    return static_cast<DWORD>(key & kIndexMask);
}

// Calls run(begin, end, FrameRun) for each run that reads the frames of items [0, count),
// frameAt(i) rising: a run goes on while the next frame lies within kFrameRunGap of its end
// and it stays within kFrameRunMost frames.
template <typename FrameAt, typename Run>
void ForEachRun(std::size_t count, FrameAt frameAt, Run run) {
    std::size_t begin = 0;
    while (begin < count) {
        const std::uint64_t first = frameAt(begin);
        std::uint64_t last = first;
        std::size_t end = begin + 1;
        while (end < count) {
            const std::uint64_t next = frameAt(end);
            if (next > last + kFrameRunGap || next - first >= kFrameRunMost) {
                break;
            }
            last = next;
            ++end;
        }
        run(begin, end, FrameRun{first, last - first + 1});
        begin = end;
    }
}

// Reads the words of the frames of keys (sorted) from fd, the file of one word a frame, in
// runs, and gives each key's word to take(key, word), in the keys' order. Frames the file does
// not reach (past the machine's last) are not given. False with errno when a read fails.
template <typename Take>
bool ReadFrameWords(int fd, const std::vector<std::uint64_t>& keys, Take take) {
    thread_local std::vector<std::uint64_t> words;
    bool failed = false;
    ForEachRun(
        keys.size(), [&keys](std::size_t i) { return FrameOf(keys[i]); },
        [&](std::size_t begin, std::size_t end, const FrameRun& run) {
            if (failed) {
                return;
            }
            words.resize(static_cast<std::size_t>(run.count));
            ssize_t got = -1;
            do {
                got = ::pread(fd, words.data(), run.count * sizeof(std::uint64_t),
                              static_cast<off_t>(run.first * sizeof(std::uint64_t)));
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                failed = true;
                return;
            }
            const std::uint64_t reached = static_cast<std::uint64_t>(got) / sizeof(std::uint64_t);
            for (std::size_t k = begin; k < end; ++k) {
                const std::uint64_t at = FrameOf(keys[k]) - run.first;
                if (at < reached) {
                    take(keys[k], words[at]);
                }
            }
        });
    return !failed;
}

// A page mapped exactly once says so in its pagemap entry, and for a page that is not part of
// a compound page the kernel derives that bit from the same map count that kpagecount gives:
// such a page's count is 1 without reading it. A huge page's bit is only an estimate.
bool CountKnownFromEntry(std::uint64_t key, std::uint64_t flags) {
    return (key & kKeyExclusive) != 0 &&
           (flags & (KpfBit(KPF_COMPOUND_HEAD) | KpfBit(KPF_COMPOUND_TAIL))) == 0;
}

// Sorts the keys by frame with a radix sort over the bits the largest frame has (the bits
// below the frame need no order): a gigabyte's pages take two or three passes over memory
// where a comparison sort takes many.
void SortKeys(std::vector<std::uint64_t>& keys) {
    if (std::is_sorted(keys.begin(), keys.end(),
                       [](std::uint64_t a, std::uint64_t b) { return FrameOf(a) < FrameOf(b); })) {
        return;
    }
    constexpr unsigned kMostDigitBits = 12;
    const std::uint64_t largest = FrameOf(*std::max_element(keys.begin(), keys.end()));
    const unsigned bits = std::max(1U, static_cast<unsigned>(std::bit_width(largest)));
    const unsigned passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
    const unsigned digitBits = (bits + passes - 1) / passes;
    const std::uint64_t digitMask = (std::uint64_t{1} << digitBits) - 1;
    thread_local std::vector<std::uint64_t> other;
    thread_local std::vector<std::size_t> counts;
    other.resize(keys.size());
    counts.resize(std::size_t{1} << digitBits);
    for (unsigned pass = 0; pass < passes; ++pass) {
        const unsigned shift = kFrameShift + pass * digitBits;
        std::fill(counts.begin(), counts.end(), 0);
        for (const std::uint64_t key : keys) {
            ++counts[(key >> shift) & digitMask];
        }
        std::size_t at = 0;
        for (std::size_t& count : counts) {
            const std::size_t here = count;
            count = at;
            at += here;
        }
        for (const std::uint64_t key : keys) {
            other[counts[(key >> shift) & digitMask]++] = key;
        }
        keys.swap(other);
    }
}

void Refuse(PAGE_FRAME_RESULT* result, PROCESS_ACCESS_PROBLEM problem) {
    if (result->Frames.Cause == ACCESS_PROBLEM_NONE) {
        result->Frames = std::move(problem);
    }
}

} // namespace

std::vector<FrameRun> FrameRunsOf(const std::vector<std::uint64_t>& sortedFrames) {
    std::vector<FrameRun> runs;
    ForEachRun(
        sortedFrames.size(), [&sortedFrames](std::size_t i) { return sortedFrames[i]; },
        [&runs](std::size_t, std::size_t, const FrameRun& run) { runs.push_back(run); });
    return runs;
}

namespace {

// The kernel's files of frames that what asks for, opened for one query (or one sum of many),
// or why they are not.
struct FrameFiles {
    UniqueFd flags;
    UniqueFd counts;
    PROCESS_ACCESS_PROBLEM problem;

    explicit FrameFiles(DWORD what) {
        if ((what & (PAGE_FRAME_FLAGS | PAGE_FRAME_COUNTS)) == 0) {
            return;
        }
        // Only the files asked for are opened; one that does not open is named by Unopened.
        if (!MayReadFrameNumbers()) {
            problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_HIDDEN);
            return;
        }
        if ((what & PAGE_FRAME_FLAGS) != 0) {
            flags = UniqueFd(::open(kKpageflagsPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        }
        if ((what & PAGE_FRAME_COUNTS) != 0) {
            counts = UniqueFd(::open(kKpagecountPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        }
    }

    // The file asked for that did not open, or null.
    const char* Unopened(DWORD what) const {
        if ((what & PAGE_FRAME_FLAGS) != 0 && !flags.Valid()) {
            return kKpageflagsPath;
        }
        if ((what & PAGE_FRAME_COUNTS) != 0 && !counts.Valid()) {
            return kKpagecountPath;
        }
        return nullptr;
    }
};

bool ReadFrames(int pagemapFd, pid_t pid, std::uint64_t firstPage, DWORD pages, DWORD what,
                const std::vector<PageSpan>& privateAnonymous, const FrameFiles& files,
                PAGE_FRAME* frames, PAGE_FRAME_RESULT* result);

} // namespace

bool ReadPageFrames(int pagemapFd, pid_t pid, std::uint64_t firstPage, DWORD pages, DWORD what,
                    const std::vector<PageSpan>& privateAnonymous, PAGE_FRAME* frames,
                    PAGE_FRAME_RESULT* result) {
    const FrameFiles files(what);
    return ReadFrames(pagemapFd, pid, firstPage, pages, what, privateAnonymous, files, frames,
                      result);
}

namespace {

bool ReadFrames(int pagemapFd, pid_t pid, std::uint64_t firstPage, DWORD pages, DWORD what,
                const std::vector<PageSpan>& privateAnonymous, const FrameFiles& files,
                PAGE_FRAME* frames, PAGE_FRAME_RESULT* result) {
    *result = PAGE_FRAME_RESULT();
    thread_local std::vector<std::uint64_t> entries;
    thread_local std::vector<BYTE> residency;
    thread_local std::vector<int> nodes;
    thread_local std::vector<std::uint64_t> keys;
    thread_local std::vector<std::uint64_t> countKeys;
    const bool wantNodes = (what & PAGE_FRAME_NODES) != 0;
    const bool wantFrames = (what & (PAGE_FRAME_FLAGS | PAGE_FRAME_COUNTS)) != 0;
    if (wantFrames && files.problem.Cause != ACCESS_PROBLEM_NONE) {
        Refuse(result, files.problem);
    }
    const bool wantFlags = (what & PAGE_FRAME_FLAGS) != 0;
    const bool wantCounts = (what & PAGE_FRAME_COUNTS) != 0;
    const char* unopened = files.Unopened(what);
    std::size_t answered = 0;
    std::size_t asked = 0;
    for (DWORD done = 0; done < pages;) {
        const DWORD count = std::min(pages - done, kChunkPages);
        entries.resize(count);
        residency.resize(count);
        nodes.resize(wantNodes ? count : 0);
        PagemapKeep keep;
        keep.entries = entries.data();
        keep.nodes = wantNodes ? nodes.data() : nullptr;
        keep.nodesAnswered = &answered;
        if (!ReadPageResidency(pagemapFd, firstPage + done, count, residency.data(), &result->Error,
                               pid, privateAnonymous, keep)) {
            std::fill(frames, frames + pages, PAGE_FRAME());
            return false;
        }
        PAGE_FRAME* out = frames + done;
        keys.clear();
        bool hidden = false;
        for (DWORD i = 0; i < count; ++i) {
            out[i] = PAGE_FRAME();
            out[i].Residency = residency[i];
            if ((entries[i] & kPagemapPresent) == 0) {
                continue;
            }
            ++asked;
            if (wantNodes && nodes[i] >= 0) {
                out[i].Node = static_cast<std::int16_t>(nodes[i]);
            }
            if (!wantFrames) {
                continue;
            }
            const std::uint64_t frame = entries[i] & kPagemapFrameMask;
            if (frame == 0) {
                hidden = true;
            } else if (frame < kFramesBelow) {
                keys.push_back(frame << kFrameShift |
                               ((entries[i] & kPagemapExclusive) != 0 ? kKeyExclusive : 0) | i);
            }
        }
        if (hidden && keys.empty()) {
            Refuse(result, AccessProblemOf(ACCESS_PROBLEM_FRAMES_HIDDEN));
        }
        if (wantFrames && unopened == nullptr && !keys.empty()) {
            // In address order the frames of a process often rise already (huge pages, memory
            // given out in order): then there is nothing to sort.
            SortKeys(keys);
            // With the flags, the counts are read only where the entry and the flags leave them
            // in doubt; the keys that need one are met in order as the flags are taken.
            countKeys.clear();
            const bool flagsRead =
                !wantFlags ||
                ReadFrameWords(files.flags.Get(), keys, [&](std::uint64_t key, std::uint64_t word) {
                    PAGE_FRAME& frame = out[IndexOf(key)];
                    frame.KernelFlags = word;
                    frame.FrameRead = 1;
                    if (!wantCounts) {
                        return;
                    }
                    if (CountKnownFromEntry(key, word)) {
                        frame.MapCount = 1;
                    } else {
                        countKeys.push_back(key);
                    }
                });
            if (!flagsRead) {
                PROCESS_ACCESS_PROBLEM problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_UNREADABLE);
                problem.Mapping = kKpageflagsPath;
                Refuse(result, problem);
            } else if (wantCounts &&
                       !ReadFrameWords(files.counts.Get(), wantFlags ? countKeys : keys,
                                       [out](std::uint64_t key, std::uint64_t word) {
                                           PAGE_FRAME& frame = out[IndexOf(key)];
                                           frame.MapCount = static_cast<DWORD>(
                                               std::min<std::uint64_t>(word, UINT32_MAX));
                                           frame.FrameRead = 1;
                                       })) {
                PROCESS_ACCESS_PROBLEM problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_UNREADABLE);
                problem.Mapping = kKpagecountPath;
                Refuse(result, problem);
            }
        } else if (wantFrames && !keys.empty() && result->Frames.Cause == ACCESS_PROBLEM_NONE) {
            PROCESS_ACCESS_PROBLEM problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_UNREADABLE);
            problem.Mapping = unopened;
            Refuse(result, problem);
        }
        done += count;
    }
    if (result->Frames.Cause != ACCESS_PROBLEM_NONE) {
        for (DWORD i = 0; i < pages; ++i) {
            frames[i].KernelFlags = 0;
            frames[i].MapCount = 0;
            frames[i].FrameRead = 0;
        }
    }
    result->NodesRead = wantNodes && (asked == 0 || answered > 0);
    return true;
}

} // namespace

bool SumPageLists(
    int pagemapFd, pid_t pid, std::uint64_t start, std::uint64_t end, std::uint64_t pageSize,
    const std::function<std::vector<PageSpan>(std::uint64_t, std::uint64_t)>& anonymousOf,
    PAGE_LIST_SIZES* sizes, PAGE_FRAME_RESULT* result) {
    constexpr std::size_t kRuns = 1024;
    constexpr std::uint64_t kPiece = 64 * 1024; // pages read at a time
    *sizes = PAGE_LIST_SIZES();
    *result = PAGE_FRAME_RESULT();
    thread_local std::vector<PAGE_FRAME> frames;
    std::vector<PageWhereRun> runs;
    const FrameFiles files(PAGE_FRAME_FLAGS);
    for (std::uint64_t at = start; at < end;) {
        std::uint64_t scanned = at;
        if (!ScanPagesInMemory(pagemapFd, at, end, kRuns, &runs, &scanned)) {
            result->Error = errno;
            return false;
        }
        for (const PageWhereRun& run : runs) {
            if (run.where != PageWhere::InMemory) {
                continue;
            }
            for (std::uint64_t from = run.start; from < run.end;) {
                const std::uint64_t pages = std::min((run.end - from) / pageSize, kPiece);
                frames.resize(pages);
                const std::uint64_t first = from / pageSize;
                PAGE_FRAME_RESULT piece;
                if (!ReadFrames(pagemapFd, pid, first, static_cast<DWORD>(pages), PAGE_FRAME_FLAGS,
                                anonymousOf(first, first + pages), files, frames.data(), &piece)) {
                    result->Error = piece.Error;
                    *sizes = PAGE_LIST_SIZES();
                    return false;
                }
                if (piece.Frames.Cause != ACCESS_PROBLEM_NONE) {
                    result->Frames = piece.Frames;
                    *sizes = PAGE_LIST_SIZES();
                    return true;
                }
                for (const PAGE_FRAME& frame : frames) {
                    switch (PageListOf(frame)) {
                    case PageList::Active:
                        sizes->Active += pageSize;
                        break;
                    case PageList::Inactive:
                        sizes->Inactive += pageSize;
                        break;
                    case PageList::Unevictable:
                        sizes->Unevictable += pageSize;
                        break;
                    default:
                        break;
                    }
                }
                from += pages * pageSize;
            }
        }
        if (scanned <= at) {
            break;
        }
        at = scanned;
    }
    // With nothing in memory no frame was tried: whether frames could be read is said apart.
    if (result->Frames.Cause == ACCESS_PROBLEM_NONE && files.problem.Cause != ACCESS_PROBLEM_NONE) {
        result->Frames = files.problem;
        *sizes = PAGE_LIST_SIZES();
    }
    return true;
}
