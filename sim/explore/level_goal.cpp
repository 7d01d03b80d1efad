/*
 * Finds where a level's goal lies in a searched state graph, and how far every state is from it.
 * FindGoal picks goal states or goal last steps by the goal's kind: each state's view for state
 * and stream goals (InState, StreamsHold), and a property's listed failures for property goals.
 * For lap goals it uses the property's fair cycle, replayed by Walk and beaten where possible by
 * ShortestLap. For every kind but the lap, the goal nearest node 0 then gives par and choices.
 * GoalDistances runs backwards from the states and ends that FindGoal returns.
 */
#include "sim/explore/level_goal.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "sim/guards/verdicts.h"
#include "sim/search/shortest_path.h"

namespace listpool::sim {
namespace {

// Each thread's texts in a view: its next call and its two columns.
constexpr std::size_t kTexts = 3;

// The nodes a walk along choices passes from `from`, as the page follows
// them, and its steps.
std::pair<std::vector<std::uint32_t>, std::uint64_t> Walk(const StateGraph& graph,
                                                          std::uint32_t from,
                                                          const std::vector<int>& choices) {
    // nodes always starts with `from`, so its size less one counts the steps stored; a step into
    // kEnd ends the walk without being counted.
    std::vector<std::uint32_t> nodes{from};
    std::size_t k = 0;
    for (std::uint32_t node = from; node != StateGraph::kEnd;) {
        const auto& at = graph.nodes.at(node);
        int thread = -1;
        // Only a node with several enabled threads spends a choice, and running out of choices
        // stops the walk there. With one enabled thread, ForEach leaves it in `thread`; with none,
        // no step matches and the walk stops.
        if (at.enabled.Count() > 1) {
            if (k == choices.size()) {
                break;
            }
            thread = choices[k++];
        } else {
            at.enabled.ForEach([&thread](int t) { thread = t; });
        }
        const auto step = std::find_if(at.steps.begin(), at.steps.end(),
                                       [thread](const auto& s) { return s.thread == thread; });
        if (step == at.steps.end()) {
            break;
        }
        node = step->to;
        if (node != StateGraph::kEnd) {
            nodes.push_back(node);
        }
    }
    return {nodes, nodes.size() - 1};
}

std::uint32_t Mask(const ThreadSet& set) {
    std::uint32_t mask = 0;
    set.ForEach([&mask](int t) { mask |= t < 32 ? 1u << t : 0; });
    return mask;
}

// Whether thread t waits in `view`: started, not ended, not inside.
bool Waiting(const StateView& view, int t) {
    // Texts come kTexts per thread: the next call at t*3, then the columns; an empty last column
    // means the thread is not inside.
    const std::string& call = view.texts.at(static_cast<std::size_t>(t) * kTexts);
    return call != "ended" && call != "not started" &&
           view.texts[static_cast<std::size_t>(t) * kTexts + 2].empty();
}

// A lap: the state it starts from, reached by a shortest run, and the
// threads of its steps.
struct FoundLap {
    std::uint64_t length = 0;  // the run's steps and the lap's
    std::uint32_t from = 0;
    std::vector<int> threads;
};

// The fewest steps from node 0 to a state and round a lap back to it that
// breaks the level's property, as the page judges a lap: for "every run
// ends" any lap; for a fairness property one in which a waiting writer (or
// reader) never steps while every thread that can go on in all the lap's
// states steps in it. Searched breadth first from each state over (state,
// threads that stepped, threads enabled all along), within `found`, a lap
// already known.
FoundLap ShortestLap(const Level& level, const StateGraph& graph, const Distances& distances,
                     const std::vector<StateView>& views, FoundLap found) {
    const int threads = 1 + level.cast.readers + level.cast.writers;
    const bool any = level.goal.property == guards::kEndsVerdict;
    struct At {
        std::uint32_t node, stepped, always;
        std::size_t parent;
        int thread;
    };
    for (std::uint32_t from = 0; from < graph.nodes.size(); ++from) {
        const std::uint64_t before = distances.steps[from];
        if (before == Distances::kUnreached || before >= found.length) {
            continue;
        }
        // For the ends verdict, a single pass with kept = -1 holds no thread back. Otherwise kept
        // is each waiting thread of the kind the property protects: above cast.readers for the
        // writers' verdict, at most cast.readers for the others. Example: with 1 reader and 2
        // writers, threads is 4, and under the writers' verdict kept is 2 or 3.
        for (int kept = any ? -1 : 1; kept < (any ? 0 : threads); ++kept) {
            if (kept >= 0 && ((kept > level.cast.readers) !=
                                  (level.goal.property == guards::kWritersWeakVerdict) ||
                              !Waiting(views[from], kept))) {
                continue;
            }
            // Breadth first by layers: met[layer, end) lies length-1 steps from `from`. stepped
            // gathers the threads that moved, and always the threads enabled in every state so
            // far. The root's parent and thread are never read.
            std::vector<At> met{{from, 0, Mask(graph.nodes[from].enabled), 0, -1}};
            std::unordered_set<std::uint64_t> seen;
            std::size_t layer = 0;
            // Only laps that could still beat `found` are grown, so each new find shrinks the
            // bound and ends this search at once.
            for (std::uint64_t length = 1; before + length < found.length && layer < met.size();
                 ++length) {
                const std::size_t end = met.size();
                for (std::size_t a = layer; a < end && before + length < found.length; ++a) {
                    for (const auto& step : graph.nodes[met[a].node].steps) {
                        // The kept thread never steps, and a lap cannot pass through a run's end.
                        if (step.thread == kept || step.to == StateGraph::kEnd) {
                            continue;
                        }
                        const At to{step.to, met[a].stepped | 1u << step.thread,
                                    met[a].always & Mask(graph.nodes[step.to].enabled), a,
                                    step.thread};
                        // The lap counts if any lap will do, or if each thread enabled all round
                        // it stepped in it. Since kept never steps, kept must be disabled
                        // somewhere on the lap.
                        if (to.node == from && (any || (to.always & ~to.stepped) == 0)) {
                            found = {before + length, from, {step.thread}};
                            // Parents lead back to the root, so inserting at the front gives the
                            // threads in step order.
                            for (std::size_t b = a; b != 0; b = met[b].parent) {
                                found.threads.insert(found.threads.begin(), met[b].thread);
                            }
                            break;
                        }
                        // Each (node, stepped, always) is visited once, packed as node in the high
                        // 32 bits and stepped shifted 16 over always.
                        if (seen.insert(std::uint64_t{to.node} << 32 | to.stepped << 16 | to.always)
                                .second) {
                            met.push_back(to);
                        }
                    }
                }
                layer = end;
            }
        }
    }
    return found;
}

bool InState(const LevelGoal& goal, const StateView& view, int threads) {
    int readers = 0, writers = 0;
    // An empty waits name needs no waiter; otherwise some thread must be disabled with
    // <waits>->Lock() as its next call. Example: Inside(1, 0, "noReadersEvent") holds in a state
    // with a reader inside and a thread stopped at noReadersEvent->Lock(). States with more
    // readers inside count too.
    bool waits = *goal.waits == '\0';
    const std::string lock = std::string(goal.waits) + "->Lock()";
    for (int t = 0; t < threads; ++t) {
        const std::string& inside = view.texts.at(static_cast<std::size_t>(t) * kTexts + 2);
        readers += inside == "reading" ? 1 : 0;
        writers += inside == "writing" ? 1 : 0;
        waits = waits || (view.texts[static_cast<std::size_t>(t) * kTexts] == lock &&
                          !view.enabled.Contains(t));
    }
    return waits && readers >= goal.readers && writers >= goal.writers;
}

// Whether the streams in `view` hold what a session's goal asks.
bool StreamsHold(const LevelGoal& goal, const PageScene& page, const StateView& view) {
    const auto text = [&page, &view](const char* file) -> const std::string& {
        const auto row = std::find_if(page.rows.begin(), page.rows.end(),
                                      [file](const PageRow& r) { return r.name == file; });
        if (row == page.rows.end()) {
            throw std::runtime_error(std::string("a level's goal names no stream ") + file);
        }
        // Row texts follow every thread's texts: with 3 threads and 2 columns, row r sits at 9 +
        // r. A stream name with no row throws.
        return view.texts.at(page.threads.size() * (1 + page.threadColumns.size()) +
                             static_cast<std::size_t>(row - page.rows.begin()));
    };
    return text(goal.has.file).find(goal.has.text) != std::string::npos &&
           text(goal.lacks.file).find(goal.lacks.text) == std::string::npos;
}

}  // namespace

GoalStates FindGoal(const Level& level, const PageScene& page, const StateGraph& graph,
                    const Distances& distances, const std::vector<StateView>& views,
                    const std::vector<PageProperty>& properties) {
    GoalStates goal;
    const LevelGoal& kind = level.goal;
    const int threads = static_cast<int>(page.threads.size());
    if (kind.kind == LevelGoal::kState) {
        for (std::uint32_t n = 0; n < views.size(); ++n) {
            if (InState(kind, views[n], threads)) {
                goal.states.push_back(n);
            }
        }
    } else if (kind.kind == LevelGoal::kOutput) {
        for (std::uint32_t n = 0; n < views.size(); ++n) {
            if (StreamsHold(kind, page, views[n])) {
                goal.states.push_back(n);
            }
        }
    } else if (kind.kind == LevelGoal::kEnding) {
        // A run's last step writes nothing: the state it leaves holds its streams.
        for (std::uint32_t n = 0; n < views.size(); ++n) {
            for (const auto& step : graph.nodes[n].steps) {
                if (step.to == StateGraph::kEnd && StreamsHold(kind, page, views[n])) {
                    goal.ends.emplace_back(n, step.thread);
                }
            }
        }
    } else if (kind.kind == LevelGoal::kProperty) {
        for (const std::size_t f :
             properties.at(static_cast<std::size_t>(kind.property)).failures) {
            const auto& failure = graph.failures[f];
            // A failure with no thread is a goal state; one with a thread is a goal last step from
            // its node.
            if (failure.thread < 0) {
                goal.states.push_back(failure.node);
            } else {
                goal.ends.emplace_back(failure.node, failure.thread);
            }
        }
    } else {
        const FairCycle& cycle = properties.at(static_cast<std::size_t>(kind.property)).cycle;
        if (cycle.found) {
            // before ends where the prefix leaves off, which is where the lap starts; round lists
            // the lap's nodes from that start.
            const auto [before, steps] = Walk(graph, 0, cycle.prefix);
            const auto [round, lap] = Walk(graph, before.back(), cycle.lap);
            goal.states = round;
            goal.choices = cycle.prefix;
            goal.choices.insert(goal.choices.end(), cycle.lap.begin(), cycle.lap.end());
            // The found cycle is the bound, and ShortestLap gives back threads only for a strictly
            // shorter lap.
            FoundLap known{steps + lap, before.back(), {}};
            const FoundLap shortest = ShortestLap(level, graph, distances, views, known);
            if (!shortest.threads.empty()) {
                // The lap's choices: its threads where more than one could go.
                goal.choices = ChoicesTo(graph, distances, shortest.from);
                goal.states = {shortest.from};
                std::uint32_t node = shortest.from;
                for (const int thread : shortest.threads) {
                    if (graph.nodes[node].enabled.Count() > 1) {
                        goal.choices.push_back(thread);
                    }
                    // This is the node after this thread's step; ShortestLap never steps into
                    // kEnd, so node stays a real state.
                    for (const auto& step : graph.nodes[node].steps) {
                        if (step.thread == thread) {
                            node = step.to;
                        }
                    }
                    goal.states.push_back(node);
                }
            }
            // par stays the found cycle's length when nothing shorter turned up; lap goals skip
            // the search below.
            goal.par = shortest.length;
            goal.reached = true;
        }
        return goal;
    }
    // The reachable goal state with the fewest steps from node 0 sets par and choices; on a tie
    // the earlier one stays.
    for (const std::uint32_t n : goal.states) {
        if (distances.steps[n] != Distances::kUnreached &&
            (!goal.reached || distances.steps[n] < goal.par)) {
            goal.par = distances.steps[n];
            goal.choices = ChoicesTo(graph, distances, n);
            goal.reached = true;
        }
    }
    for (const auto& [node, thread] : goal.ends) {
        const StateGraph::Failure end{node, thread, {}};
        // A goal last step wins only with strictly fewer steps, as StepsToFailure counts them.
        if (!goal.reached || StepsToFailure(distances, end) < goal.par) {
            goal.par = StepsToFailure(distances, end);
            goal.choices = ChoicesToFailure(graph, distances, end);
            goal.reached = true;
        }
    }
    return goal;
}

std::vector<std::int64_t> GoalDistances(const StateGraph& graph, const GoalStates& goal) {
    // Backwards from the goal, one step at a time.
    std::vector<std::vector<std::uint32_t>> into(graph.nodes.size());
    for (std::uint32_t n = 0; n < graph.nodes.size(); ++n) {
        for (const auto& step : graph.nodes[n].steps) {
            if (step.to != StateGraph::kEnd) {
                into[step.to].push_back(n);
            }
        }
    }
    std::vector<std::int64_t> far(graph.nodes.size(), -1);
    std::deque<std::uint32_t> next;
    for (const std::uint32_t n : goal.states) {
        far[n] = 0;
        next.push_back(n);
    }
    // A node whose goal is a last step is 1 away, unless it is already a goal state.
    for (const auto& end : goal.ends) {
        if (far[end.first] < 0) {
            far[end.first] = 1;
            next.push_back(end.first);
        }
    }
    // Breadth first needs the queue in nondecreasing distance, 0s before 1s, so that a node's
    // first setting is its fewest steps. Nodes that never lead to the goal stay -1.
    std::stable_sort(next.begin(), next.end(), [&far](auto a, auto b) { return far[a] < far[b]; });
    while (!next.empty()) {
        const std::uint32_t n = next.front();
        next.pop_front();
        for (const std::uint32_t from : into[n]) {
            if (far[from] < 0) {
                far[from] = far[n] + 1;
                next.push_back(from);
            }
        }
    }
    return far;
}

}  // namespace listpool::sim
