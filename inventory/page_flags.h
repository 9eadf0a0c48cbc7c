// The attribute word of one page of a process's address space.
#pragma once

#include <cstdint>

using PageFlags = std::uint32_t;

// Access.
constexpr PageFlags PF_CAN_READ = 0x001;
constexpr PageFlags PF_CAN_WRITE = 0x002;
constexpr PageFlags PF_CAN_EXECUTE = 0x004;
constexpr PageFlags PF_COPY_ON_WRITE = 0x008;
// Protection modifiers.
constexpr PageFlags PF_GUARDED = 0x010;
constexpr PageFlags PF_NO_CACHE = 0x020;
// State: at most one is set.
constexpr PageFlags PF_COMMITTED = 0x040;
constexpr PageFlags PF_FREE = 0x080;
constexpr PageFlags PF_RESERVED = 0x100;
// Type: at most one is set.
constexpr PageFlags PF_IMAGE = 0x200;
constexpr PageFlags PF_MAPPED = 0x400;
constexpr PageFlags PF_PRIVATE = 0x800;
