/*
 * Turns each enabled thread of the run now stopped at a choice into a PendingCall. PendingCalls
 * finds the world through detail::gRun and asks CallOf for each id. CallOf copies the thread's op
 * and picks the object and the alone flag by that op. A write counts as alone only while the
 * writer owns a held mutex whose writesTo is that same descriptor, which HoldsWritesTo checks.
 */
#include "platform/sim/pending.h"

#include <algorithm>

#include "platform/sim/world.h"

namespace listpool::sim {
namespace {

using detail::MutexState;
using detail::SimThread;
using detail::World;

bool HoldsWritesTo(const World& world, const SimThread& thread, int fd) {
    return std::any_of(world.held.begin(), world.held.end(), [&](const MutexState* mutex) {
        return mutex->owner == &thread && mutex->writesTo == fd;
    });
}

PendingCall CallOf(const World& world, const SimThread& thread) {
    PendingCall call{thread.id, thread.op, 0, false};
    switch (thread.op) {
        case Op::kBegin:
        case Op::kUnlock:
        case Op::kSleep:
        case Op::kRead:
            call.alone = true;
            break;
        case Op::kWrite:
            call.object = static_cast<std::uint64_t>(thread.fd);
            call.alone = HoldsWritesTo(world, thread, thread.fd);
            break;
        case Op::kEnd:
            // The end of thread 0 is never alone; the end of every other thread is.
            call.alone = thread.id != 0;
            break;
        case Op::kLock:
        case Op::kEventLock:
        case Op::kSet:
        case Op::kReset:
            call.object = detail::IdOf(thread);
            break;
        default:
            break;
    }
    return call;
}

}  // namespace

std::vector<PendingCall> PendingCalls(const std::vector<int>& enabled) {
    std::vector<PendingCall> calls;
    const World* world = detail::gRun.world;
    if (world == nullptr) {
        return calls;
    }
    calls.reserve(enabled.size());
    for (const int id : enabled) {
        calls.push_back(CallOf(*world, *world->threads.at(static_cast<std::size_t>(id))));
    }
    return calls;
}

}  // namespace listpool::sim
