/*
 * Sorts the pages of two snapshots by kind of change, walking their region lists together in
 * address order. A stretch between two region edges lies in at most one region of each time, so
 * mapping and access are judged once for all of it, and page hashes are compared only where both
 * agree. The sweep fills runs, counts by kind and tallies of each region as it goes; at its end
 * the tallies become flags and the gone regions are merged in. The lookups are binary searches
 * that rely on this rising order.
 */
#include "inventory/snapshot_compare.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Stands for no edge ahead in the sweep, and in m_touchFirst for no region touched yet. Being the
// largest value, it loses to a real one in std::min.
constexpr ULONGLONG kNowhere = std::numeric_limits<ULONGLONG>::max();

std::string Pages(ULONGLONG count) {
    return std::to_string(count) + (count == 1 ? " page" : " pages");
}

// A file's name as the kernel prints it once the file is deleted: a mapping keeps its file
// when a package upgrade deletes it, and is the same mapping still.
std::string_view WithoutDeleted(std::string_view name) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.size() >= kDeleted.size() && name.substr(name.size() - kDeleted.size()) == kDeleted) {
        name.remove_suffix(kDeleted.size());
    }
    return name;
}

// A kind as it is of the mapping itself: a file becomes an image when the process maps it
// executable elsewhere, and any mapping is reserved while it has no access, neither of which
// makes it another mapping.
bool SameKind(RegionKind was, RegionKind is) {
    const auto own = [](RegionKind kind) {
        return kind == RegionKind::Image ? RegionKind::MappedFile : kind;
    };
    return was == RegionKind::Reserved || is == RegionKind::Reserved || own(was) == own(is);
}

// Whether the page at address, mapped at both times, belongs to another mapping now: one of
// another kind, name or file, shared where it was private (or the other way), or holding
// another part of the same file. No call changes any of these in place, so the mapping was
// unmapped and another mapped at its address. A core records no inodes (0): its files are
// told by name.
bool Replaced(const Region& was, const Region& is, ULONGLONG address) {
    const bool otherInode = was.inode != is.inode && was.inode != 0 && is.inode != 0;
    // access[3] is the letter for private or shared, as in r--p. The first three letters may
    // differ here; Both reports that as changed access.
    if (!SameKind(was.kind, is.kind) || was.access[3] != is.access[3] || otherInode ||
        WithoutDeleted(was.name) != WithoutDeleted(is.name)) {
        return true;
    }
    // Anonymous memory's offset is no place in a file.
    return was.inode != 0 && was.offset + (address - was.start) != is.offset + (address - is.start);
}

// Walks the regions of both times together, one stretch at a time, in which the same
// region (or none) of each time holds every page.
class ComparisonSweep {
public:
    // Keeps references to the snapshots and to out, which must outlive the sweep. m_old and m_now
    // match the snapshots' regions by index. The starting touch values make an empty range, first
    // above last.
    ComparisonSweep(const Snapshot& before, const Snapshot& after, SnapshotComparison* out)
        : m_before(before), m_after(after), m_out(*out), m_old(before.regions.regions.size()),
          m_now(after.regions.regions.size()), m_touchFirst(m_old.size(), kNowhere),
          m_touchLast(m_old.size(), 0) {
        for (std::size_t i = 0; i < m_old.size(); ++i) {
            m_old[i].region = before.regions.regions[i];
        }
        for (std::size_t j = 0; j < m_now.size(); ++j) {
            m_now[j].region = after.regions.regions[j];
        }
    }

    // Needs both lists rising and free of overlaps. With [0x1000, 0x4000) before and [0x2000,
    // 0x5000) now, it finds 0x1000-0x2000 unmapped, 0x2000-0x4000 mapped at both times and
    // 0x4000-0x5000 newly mapped. It can run once, as Finish moves the regions out.
    void Run() {
        const auto& a = m_before.regions.regions;
        const auto& b = m_after.regions.regions;
        std::size_t i = 0, j = 0;
        ULONGLONG at = 0;
        for (;;) {
            // Ends are exclusive, so a region ending here is done with. Skipping it leaves both
            // edges beyond at, which moves the loop forward.
            while (i < a.size() && a[i].end <= at) {
                ++i;
            }
            while (j < b.size() && b[j].end <= at) {
                ++j;
            }
            if (i == a.size() && j == b.size()) {
                break;
            }
            const bool oldHere = i < a.size() && a[i].start <= at;
            const bool newHere = j < b.size() && b[j].start <= at;
            const ULONGLONG oldEdge = i == a.size() ? kNowhere : oldHere ? a[i].end : a[i].start;
            const ULONGLONG newEdge = j == b.size() ? kNowhere : newHere ? b[j].end : b[j].start;
            const ULONGLONG next = std::min(oldEdge, newEdge);
            if (oldHere && newHere) {
                Both(i, j, at, next);
            } else if (newHere) {
                Count(m_now[j].newPages, b[j].kind, PageChange::NewlyMapped, at, next);
            } else if (oldHere) {
                Count(m_old[i].unmappedPages, a[i].kind, PageChange::Unmapped, at, next);
            }
            at = next;
        }
        Finish();
    }

private:
    ULONGLONG PagesIn(ULONGLONG start, ULONGLONG end) const {
        return (end - start) / m_out.pageSize;
    }

    // Extends the last run when this stretch continues it with the same change, even across a
    // region's edge. It looks no further back, so calls must come in rising address order.
    void Emit(ULONGLONG start, ULONGLONG end, PageChange change) {
        if (!m_out.runs.empty() && m_out.runs.back().end == start &&
            m_out.runs.back().change == change) {
            m_out.runs.back().end = end;
        } else {
            m_out.runs.push_back({start, end, change});
        }
    }

    void Count(ULONGLONG& tally, RegionKind kind, PageChange change, ULONGLONG start,
               ULONGLONG end) {
        const ULONGLONG pages = PagesIn(start, end);
        tally += pages;
        m_out.counts[static_cast<int>(kind)][static_cast<int>(change)] += pages;
        Emit(start, end, change);
    }

    // Gives each page one change, the first that applies: replaced, then access, then contents.
    // The overlap is noted before the early returns, since Finish needs it for those stretches
    // too.
    void Both(std::size_t i, std::size_t j, ULONGLONG start, ULONGLONG end) {
        m_touchFirst[i] = std::min<ULONGLONG>(m_touchFirst[i], j);
        m_touchLast[i] = std::max<ULONGLONG>(m_touchLast[i], j);
        const Region& was = m_before.regions.regions[i];
        const Region& is = m_after.regions.regions[j];
        RegionChange& change = m_now[j];
        // Testing the first address is enough: both file positions advance together through the
        // stretch.
        if (Replaced(was, is, start)) {
            Count(change.replacedPages, is.kind, PageChange::Replaced, start, end);
            return;
        }
        if (std::strcmp(was.access, is.access) != 0) {
            change.oldAccess = was.access;
            Count(change.accessPages, is.kind, PageChange::AccessChanged, start, end);
            return;
        }
        // Only the first page is looked up; the records of a region's pages follow one another, so
        // page p of the stretch is oldFirst + p.
        const std::uint64_t oldFirst = m_before.PageIndex(i, start);
        const std::uint64_t newFirst = m_after.PageIndex(j, start);
        auto& kindCounts = m_out.counts[static_cast<int>(is.kind)];
        const ULONGLONG pages = PagesIn(start, end);
        // A stretch of pages alike at both times (runs of either) is taken at once.
        for (ULONGLONG p = 0; p < pages;) {
            PageChange page = PageChange::Unknown;
            ULONGLONG alike = pages - p;
            if (oldFirst != Snapshot::kNoPages && newFirst != Snapshot::kNoPages) {
                const PageRecord was = m_before.Record(oldFirst + p);
                const PageRecord now = m_after.Record(newFirst + p);
                // The step ends where the shorter run of alike pages does: with 10 pages left, 4
                // alike before and 6 now, it takes 4 and looks both up again.
                alike = std::min({alike, was.alike, now.alike});
                if (was.read && now.read) {
                    page =
                        was.hash == now.hash ? PageChange::Unchanged : PageChange::ContentsChanged;
                }
            }
            if (page == PageChange::Unknown) {
                change.unknownPages += alike;
            } else if (page == PageChange::ContentsChanged) {
                change.writtenPages += alike;
            }
            kindCounts[static_cast<int>(page)] += alike;
            const ULONGLONG address = start + p * m_out.pageSize;
            Emit(address, address + alike * m_out.pageSize, page);
            p += alike;
        }
    }

    void Finish() {
        for (std::size_t i = 0; i < m_old.size(); ++i) {
            const ULONGLONG pages = PagesIn(m_old[i].region.start, m_old[i].region.end);
            if (m_old[i].unmappedPages == pages) {
                m_old[i].gone = true;
            } else if (m_old[i].unmappedPages != 0) {
                // Some pages of the old region remain, so this range is not empty, and as both
                // lists rise, each region in it overlaps the old one. A region that lost its
                // middle pages marks both remaining pieces as shrunk.
                for (ULONGLONG j = m_touchFirst[i]; j <= m_touchLast[i]; ++j) {
                    m_now[j].shrunk = true;
                }
            }
        }
        for (RegionChange& change : m_now) {
            const ULONGLONG pages = PagesIn(change.region.start, change.region.end);
            change.isNew = change.newPages == pages;
            change.grown = change.newPages != 0 && !change.isNew;
            // New pages belonged to nothing before, so they do not stand against a full
            // replacement: 3 replaced and 1 new of 4 pages is replaced and grown, but 3 replaced
            // and 1 unchanged is not replaced as a whole.
            change.replaced =
                change.replacedPages != 0 && change.replacedPages + change.newPages == pages;
        }
        m_out.regions.reserve(m_now.size());
        std::size_t i = 0;
        for (RegionChange& now : m_now) {
            // Old regions that still have pages are passed over, since regions of now stand for
            // them. A gone region shares no address with one of now, so order by start is also
            // order by end, as RegionAt needs.
            for (; i < m_old.size() && m_old[i].region.start < now.region.start; ++i) {
                if (m_old[i].gone) {
                    m_out.regions.push_back(std::move(m_old[i]));
                }
            }
            m_out.regions.push_back(std::move(now));
        }
        for (; i < m_old.size(); ++i) {
            if (m_old[i].gone) {
                m_out.regions.push_back(std::move(m_old[i]));
            }
        }
    }

    const Snapshot& m_before;
    const Snapshot& m_after;
    SnapshotComparison& m_out;
    std::vector<RegionChange> m_old;
    std::vector<RegionChange> m_now;
    // The regions of now that each region of before overlaps: first and last index.
    std::vector<ULONGLONG> m_touchFirst;
    std::vector<ULONGLONG> m_touchLast;
};

} // namespace

const char* PageChangeName(PageChange change) {
    switch (change) {
    case PageChange::None:
        return "unmapped at both times";
    case PageChange::NewlyMapped:
        return "newly mapped";
    case PageChange::Unmapped:
        return "unmapped";
    case PageChange::AccessChanged:
        return "access changed";
    case PageChange::ContentsChanged:
        return "contents changed";
    case PageChange::Unchanged:
        return "unchanged";
    case PageChange::Unknown:
        return "unknown (unread at one time)";
    case PageChange::Replaced:
        return "replaced";
    }
    return "";
}

// The order of the parts is fixed and several may hold at once: a region of 4 pages with 3
// replaced and 1 new reads "replaced, grown 1 page".
std::string RegionChange::Words() const {
    std::string words;
    const auto add = [&words](const std::string& part) {
        words += (words.empty() ? "" : ", ") + part;
    };
    if (isNew) {
        add("new");
    }
    if (gone) {
        add("gone");
    }
    if (replacedPages != 0) {
        add(replaced ? "replaced" : "replaced " + Pages(replacedPages));
    }
    if (grown) {
        add("grown " + Pages(newPages));
    }
    if (shrunk) {
        add("shrunk");
    }
    if (accessPages != 0) {
        add("access " + oldAccess + "->" + region.access);
    }
    if (writtenPages != 0) {
        add("written " + Pages(writtenPages));
    }
    return words;
}

// Finds the first run that ends after address, which may still begin beyond it. With runs
// 0x1000-0x3000 and 0x5000-0x6000, address 0x3000 finds the second, whose start is higher, so the
// answer is None.
PageChange SnapshotComparison::At(ULONGLONG address) const {
    const auto run =
        std::upper_bound(runs.begin(), runs.end(), address,
                         [](ULONGLONG value, const ChangeRun& r) { return value < r.end; });
    return run != runs.end() && run->start <= address ? run->change : PageChange::None;
}

// The pointer is into regions, so it holds only while that vector is neither changed nor
// destroyed.
const RegionChange* SnapshotComparison::RegionAt(ULONGLONG address) const {
    const auto next = std::upper_bound(
        regions.begin(), regions.end(), address,
        [](ULONGLONG value, const RegionChange& r) { return value < r.region.end; });
    return next != regions.end() && next->region.start <= address ? &*next : nullptr;
}

ULONGLONG SnapshotComparison::Count(PageChange change) const {
    ULONGLONG total = 0;
    for (const auto& kind : counts) {
        total += kind[static_cast<int>(change)];
    }
    return total;
}

bool CompareSnapshots(const Snapshot& before, const Snapshot& after, SnapshotComparison* out,
                      std::string* why) {
    // PagesIn divides by the page size, so zero is refused too. On refusal out is left as it was,
    // and why may be null.
    if (before.pageSize == 0 || before.pageSize != after.pageSize) {
        if (why != nullptr) {
            *why = "the snapshots were taken with different page sizes (" +
                   std::to_string(before.pageSize) + " and " + std::to_string(after.pageSize) +
                   " bytes)";
        }
        return false;
    }
    SnapshotComparison comparison;
    comparison.pageSize = before.pageSize;
    ComparisonSweep(before, after, &comparison).Run();
    *out = std::move(comparison);
    return true;
}
