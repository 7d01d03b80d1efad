// What a reducing search (SearchOptions::reduce) knows of the steps it
// orders. Between two platform calls a thread of a program free of data
// races touches only what no other thread touches meanwhile, so two
// threads' steps can affect each other only through the calls they start
// with: two locks of one mutex, a reset of an event beside another call on
// it, two writes to one file, two threads started, and the first thread's
// end, which ends the run. The search explores, from each state, one thread
// whose step nothing else can affect where there is one (a persistent set
// of one), and puts to sleep the threads whose steps were explored from an
// earlier state on the way and were not affected since (sleep sets): every
// order of independent steps reaches the same states, so exploring one
// keeps every run's end.
#pragma once

#include "platform/sim/pending.h"

namespace listpool::sim {

// Whether two threads' steps from these calls can affect each other.
using DependentCalls = bool (*)(const PendingCall&, const PendingCall&);
bool Dependent(const PendingCall& a, const PendingCall& b);

}  // namespace listpool::sim
