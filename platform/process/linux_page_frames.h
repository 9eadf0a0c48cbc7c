// Reading what the kernel knows of the frames behind a process's pages: the pagemap gives
// each present page's frame number, which indexes /proc/kpageflags and /proc/kpagecount (one
// 64-bit word a frame in each).
#pragma once

#include "platform/process/linux_pagemap.h"
#include "platform/process/page_frames.h"

#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

// A stretch of frames read with one request: [first, first + count).
struct FrameRun {
    std::uint64_t first = 0;
    std::uint64_t count = 0;

    bool operator==(const FrameRun&) const = default;
};

// Frames this close together are read in one request with those between them: a request
// costs far more than the words of a few frames more.
constexpr std::uint64_t kFrameRunGap = 8;
// The most frames one request reads.
constexpr std::uint64_t kFrameRunMost = 64 * 1024;

// The runs that read the frames (rising, duplicates allowed), each frame in exactly one.
std::vector<FrameRun> FrameRunsOf(const std::vector<std::uint64_t>& sortedFrames);

// Reads the pages [firstPage, firstPage + pages) of pid through its open pagemap into pages
// records, as QueryPageFrames describes. privateAnonymous as for ReadPageResidency.
bool ReadPageFrames(int pagemapFd, pid_t pid, std::uint64_t firstPage, DWORD pages, DWORD what,
                    const std::vector<PageSpan>& privateAnonymous, PAGE_FRAME* frames,
                    PAGE_FRAME_RESULT* result);

// Sums the lists of the pages of [start, end) (addresses) that are in memory, as
// QueryPageListSizes describes, reading the frames run by run of pages in memory;
// anonymousOf(first, end) gives the private anonymous spans of pages [first, end).
bool SumPageLists(
    int pagemapFd, pid_t pid, std::uint64_t start, std::uint64_t end, std::uint64_t pageSize,
    const std::function<std::vector<PageSpan>(std::uint64_t, std::uint64_t)>& anonymousOf,
    PAGE_LIST_SIZES* sizes, PAGE_FRAME_RESULT* result);
