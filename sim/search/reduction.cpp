#include "sim/search/reduction.h"

namespace listpool::sim {
namespace {

bool OnEvent(Op op) {
    return op == Op::kEventLock || op == Op::kSet || op == Op::kReset;
}

}  // namespace

bool Dependent(const PendingCall& a, const PendingCall& b) {
    if ((a.op == Op::kEnd && a.thread == 0) || (b.op == Op::kEnd && b.thread == 0)) {
        return true;
    }
    if (a.op == Op::kAccess || b.op == Op::kAccess) {
        return true;  // a guard text's counter, outside any mutex
    }
    if (a.op == Op::kStartThread && b.op == Op::kStartThread) {
        return true;  // the threads' numbers
    }
    if (a.object != b.object) {
        return false;
    }
    if (a.op == Op::kLock && b.op == Op::kLock) {
        return true;
    }
    if (a.op == Op::kWrite && b.op == Op::kWrite) {
        return true;
    }
    // Both on one event: a reset stops a wait, and a set and a reset end it
    // apart; two sets, two resets or two waits end alike.
    return OnEvent(a.op) && OnEvent(b.op) && a.op != b.op &&
           (a.op == Op::kReset || b.op == Op::kReset);
}

}  // namespace listpool::sim
