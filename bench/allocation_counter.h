#pragma once
// Counts calls of the global operator new in this process, so that a benchmark can show that a
// path allocates nothing once its buffers have grown.
#include <atomic>
#include <cstddef>

std::size_t AllocationCount();
