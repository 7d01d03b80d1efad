/*
 * Adapts a listpool session to the state search. Play runs the simulator and keeps its program,
 * watch and result, which State, Failure and OutcomeKey read during or after that run. RunState
 * lists the bytes a restoring search must copy beyond the run's memory. SearchEverySchedule runs
 * the search on a fresh scene and keeps the result stored for each distinct outcome;
 * EveryScheduleReport turns that into text, with a replay command for each outcome and for any
 * failure.
 */
#include "sim/runs/session_search.h"

#include <cmath>
#include <cstdio>

#include "console/program.h"
#include "platform/sim/hash.h"
#include "sim/runs/schedule.h"
#include "sim/runs/session.h"
#include "sim/runs/text_guards.h"
#include "streams/stream.h"

namespace listpool::sim {
namespace {

// The program's shared memory, read while every simulated thread is stopped
// at a platform call: no thread is in the middle of changing it, though
// some may hold the guards it belongs to, which the analysis cannot know.
std::uint64_t MemoryOf(const Program& program) NO_THREAD_SAFETY_ANALYSIS {
    const RecordPool& pool = program.pool;
    std::uint64_t hash = 0;
    auto add = [&hash](std::int64_t word) { hash = Fold(hash, static_cast<std::uint64_t>(word)); };
    // Offsets advance one record at a time, so each record adds its key, next and mark in turn.
    for (std::int32_t offset = 0; offset < kRecordCount * kWordsPerRecord;
         offset += kWordsPerRecord) {
        add(pool.Key(offset));
        add(pool.Next(offset));
        add(pool.Mark(offset));
    }
    // The cursor, head, op count and both guards' reader counts follow the records, so two states
    // that differ only there still hash apart.
    add(pool.cursor);
    add(program.list.head);
    add(program.list.opsCount);
    add(pool.guard.readerCount);
    add(program.list.guard.readerCount);
    return hash;
}

}  // namespace

Outcome SessionScene::Play(const Options& options) {
    // Cleared before the run, so no pointer from an earlier run is left behind for State to read.
    program_ = nullptr;
    last_ = SimulateListpool(options, session_, options.observer, &program_, &watch_);
    return last_.outcome;
}

std::optional<std::vector<Region>> SessionScene::RunState() {
    program_ = nullptr;
    watch_ = nullptr;
    // MakeAnew, not assignment, so last_ gives up what its strings and vectors had allocated, as
    // RunState must.
    MakeAnew(last_);
    // The members Play writes, plus both standard streams, which live outside the run's memory.
    std::vector<Region> regions{{&program_, sizeof program_},
                                {&watch_, sizeof watch_},
                                {&last_, sizeof last_},
                                {&StdOut(), sizeof(OutStream)},
                                {&StdErr(), sizeof(OutStream)}};
    for (const Region& region : TextGuardsRunState()) {
        regions.push_back(region);
    }
    return regions;
}

std::uint64_t SessionScene::State() {
    // With no program yet, the scene adds nothing to the hash.
    return program_ != nullptr ? Fold(MemoryOf(*program_), TextGuardsState()) : 0;
}

std::string SessionScene::Check() {
    return TextGuardsProblem();
}

std::string SessionScene::Failure(const Outcome& outcome, bool stopped) {
    // A run stopped by a search that copies runs is still there to look at.
    const std::string& violation = watch_ != nullptr ? watch_->violation() : last_.violation;
    if (!violation.empty()) {
        return std::string(kWriterBesideReader) + ": " + violation;
    }
    // A run the search stopped did not end by itself, so its ending is no failure.
    if (!stopped && !last_.ok()) {
        return EndingText(outcome);
    }
    return {};
}

std::string SessionScene::OutcomeKey(const Outcome& outcome) {
    std::string key = EndingText(outcome);
    for (const auto& [file, text] : outcome.files) {
        key += file + " " + Quoted(text) + "\n";
    }
    // try_emplace keeps the first run with this key, and every later duplicate is dropped; the
    // report's outcomes.at(key) finds it.
    outcomes_.try_emplace(key, last_);
    return key;
}

EverySchedule SearchEverySchedule(std::string_view session, const SearchOptions& options) {
    SessionScene scene(session);
    EverySchedule every;
    every.result = SearchStates(scene, options);
    every.outcomes = scene.outcomes();
    return every;
}

std::string EveryScheduleReport(const EverySchedule& every, std::string_view session,
                                std::string_view program) {
    const SearchResult& result = every.result;
    char schedules[64];
    // The count is a double and can be huge, so %.6g prints it compactly, as 1.23457e+12, for
    // instance.
    std::snprintf(schedules, sizeof schedules, "%.6g", result.graph.Schedules());
    // A reduced graph holds one order of the steps that cannot affect each
    // other: its paths are not the program's schedules.
    const std::string explored =
        result.reduced + result.slept > 0
            ? std::string("; one order of independent steps (--full: every state)")
            : std::string("; schedules ") + schedules +
                  (result.reducedInFull ? " (every step: the graph has a cycle)" : "");
    std::string report = Figures(result) + explored + "; " +
                         std::to_string(every.outcomes.size()) + " distinct outcome(s)" +
                         (result.complete ? "" : "; NOT COMPLETE: the state limit was reached") +
                         "\n";
    int n = 0;
    for (const auto& [key, choices] : result.outcomes) {
        // The choices that first reached this outcome, replayed as a listpool-sim command.
        const Schedule replay{Schedule::Kind::kReplay, 0, {}, choices};
        report +=
            "\noutcome " + std::to_string(++n) + ": " + EndingText(every.outcomes.at(key).outcome);
        report += "  replay: " + ListpoolSimCommand(replay, session, program) + "\n";
    }
    if (!result.failure.empty()) {
        // result.replay holds the choices leading to the failure.
        const Schedule replay{Schedule::Kind::kReplay, 0, {}, result.replay};
        report += "\nFAILED: " + result.failure +
                  "\nreplay: " + ListpoolSimCommand(replay, session, program) + "\n";
    }
    return report;
}

}  // namespace listpool::sim
