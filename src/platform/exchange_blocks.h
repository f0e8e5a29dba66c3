// Storage of the large double arrays handed to the host, kept for the next
// outputs once the host lets them go.
//
// A display command on a model of a few million triangles hands out some
// hundred megabytes in arrays of a few to some tens of megabytes. The heap
// returns memory that size to the system as soon as it is freed, so every
// run faulted all of it in again: the kernel zeroing fresh pages took three
// times as long as computing what was written on them. Released blocks are
// therefore kept, up to kKeptAtMost in all, and the next array of a similar
// size takes one (one somewhat too long whole, one too short grown in
// place, so that the pages it already has stay).
//
// From kLargeExchange bytes (a model of millions of points, a mesh's
// quadrilaterals) a block comes from large pages, which fault in a few
// hundred times instead of tens of thousands, and goes straight back to
// the system: kept, one such block would raise the peak of a run that
// frees its input before it makes its output by as much.
//
// The memory kept goes back to the system when the last engine object is
// released, and whenever a block would push the total over the bound (the
// oldest go first). A kept block holds whatever its last array left in it:
// its new owner writes every element before anything reads it.
#pragma once

#include <cstddef>

namespace vx::platform {

// From this size an array's storage is an exchange block.
inline constexpr std::size_t kKeptFrom = std::size_t{1} << 20;
// From this size it comes from large pages and is never kept.
inline constexpr std::size_t kLargeExchange = std::size_t{64} << 20;
// At most this many bytes, in at most kKeptBlocks blocks, wait for reuse.
inline constexpr std::size_t kKeptAtMost = std::size_t{256} << 20;
inline constexpr std::size_t kKeptBlocks = 12;

// Storage for at least `bytes` (at least kKeptFrom), not zero-filled,
// aligned to 64 bytes. Throws std::bad_alloc.
void* TakeExchangeBlock(std::size_t bytes);
// Gives back storage that TakeExchangeBlock handed out.
void GiveExchangeBlock(void* storage) noexcept;

// What is kept now, in bytes; and gives it all back to the system.
std::size_t KeptExchangeBytes() noexcept;
void ReleaseKeptExchangeBlocks() noexcept;

}  // namespace vx::platform
