// A level's goal found in its scene's graph: the states (or the runs' last
// steps) that reach it, the shortest schedule there, which is the level's
// par, and every state's distance to it, for the page's hints.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/explore/explore_page.h"
#include "sim/explore/levels.h"

namespace listpool::sim {

struct GoalStates {
    std::vector<std::uint32_t> states;
    std::vector<std::pair<std::uint32_t, int>> ends;  // runs' last steps (node, thread)
    std::vector<int> choices;                         // the shortest schedule
    std::uint64_t par = 0;
    bool reached = false;
};

// The goal of `level` (not a fixing one) on its page's graph, as the page
// judges it: a state's goal by each state's view, a property's by the
// failures the page gives it, a lap by the shortest closed lap that breaks
// the property (the fewest steps to it and once round).
GoalStates FindGoal(const Level& level, const PageScene& page, const StateGraph& graph,
                    const Distances& distances, const std::vector<StateView>& views,
                    const std::vector<PageProperty>& properties);

// Every node's steps to the goal (-1 where it cannot be reached): a goal
// state is 0 away, the node a run's goal-reaching last step leaves 1.
std::vector<std::int64_t> GoalDistances(const StateGraph& graph, const GoalStates& goal);

}  // namespace listpool::sim
