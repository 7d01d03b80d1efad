// Each thread's pending call at a choice, as a search that orders only
// the steps that can affect each other sees it (sim/search/reduction.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sim.h"

namespace listpool::sim {

// A thread's pending call, as a reducing search tells calls apart.
struct PendingCall {
    int thread = -1;
    Op op = Op::kBegin;
    std::uint64_t object = 0;  // the mutex's or event's number, the file's descriptor
    // No other thread's step can affect it before this thread moves on: a
    // thread's first step, a mutex given back (no one else can take it
    // first), a write to a file while holding the mutex that every write
    // to it holds, a sleep (the clock moves only once no thread can go
    // on), a read of standard input (the console's alone), or the end of a
    // thread other than the first.
    bool alone = false;
};

// Inside a run stopped at a choice: the pending call of each of `enabled`.
std::vector<PendingCall> PendingCalls(const std::vector<int>& enabled);

}  // namespace listpool::sim
