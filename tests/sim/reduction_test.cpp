// The reducing search, against the whole one: on the sessions of the docs,
// the ten and thirteen workers, and random sessions from a seed, it finds
// every distinct outcome and every verdict the whole search finds; with a
// wrong independence (two locks of one mutex taken as independent) the
// same comparison finds outcomes missing.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/runs/session_search.h"
#include "sim/search/reduction.h"

namespace listpool::sim {
namespace {

struct Found {
    std::set<std::string> outcomes;
    std::set<std::string> failures;
    bool complete = true;
    std::uint64_t states = 0;
};

Found Search(const std::string& session, bool reduce, DependentCalls dependent = nullptr,
             std::uint64_t maxStates = 4'000'000) {
    SearchOptions options;
    options.reduce = reduce;
    options.dependent = dependent;
    options.maxStates = maxStates;
    const SearchResult result = SearchEverySchedule(session, options).result;
    Found found{{}, {}, result.complete, result.states};
    for (const auto& [key, choices] : result.outcomes) {
        found.outcomes.insert(key);
    }
    for (const auto& failure : result.graph.failures) {
        found.failures.insert(failure.what);
    }
    if (!result.failure.empty()) {
        found.failures.insert(result.failure);
    }
    return found;
}

// A session of `commands` commands: inserts, deletes, dumps, the three
// workers, the placeholder, now and then typed at a time of its own, and
// sometimes a quit at the end.
std::string RandomSession(std::mt19937& random, int commands) {
    const auto pick = [&random](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    std::string session;
    int at = 0;
    for (int c = 0; c < commands; ++c) {
        if (pick(4) == 0) {
            at += 200 * (1 + pick(40));
            session += "@" + std::to_string(at) + " ";
        }
        switch (pick(8)) {
            case 0:
                session += "i";
                for (int k = pick(3); k >= 0; --k) {
                    session += " " + std::to_string(1 + pick(4));
                }
                session += " -1\n";
                break;
            case 1:
                session += "d " + std::to_string(1 + pick(4)) + "\n";
                break;
            case 2:
                session += "f\n";
                break;
            case 3:
            case 4:
                session += "p\n";
                break;
            case 5:
                session += "F " + std::to_string(1 + pick(4)) + "\n";
                break;
            case 6:
                session += "g\n";
                break;
            default:
                session += "s\n";
                break;
        }
    }
    return pick(2) == 0 ? session + "q\n" : session;
}

// Two locks of one mutex taken as independent: the order in which two
// threads write one file, or take one guard's mutex, is lost.
bool LocksIndependent(const PendingCall& a, const PendingCall& b) {
    return !(a.op == Op::kLock && b.op == Op::kLock) && Dependent(a, b);
}

// How many of `count` random sessions (seed, 6 to 14 commands) the reduced
// search, with `dependent`, finds other outcomes or verdicts in than the
// whole one; those whose whole search is past `maxStates` are not counted.
int Differences(unsigned seed, int count, DependentCalls dependent, int& compared) {
    std::mt19937 random(seed);
    int differ = 0;
    compared = 0;
    for (int s = 0; s < count; ++s) {
        const std::string session = RandomSession(random, 6 + static_cast<int>(random() % 9));
        const Found full = Search(session, false, nullptr, 300'000);
        if (!full.complete) {
            continue;
        }
        ++compared;
        const Found reduced = Search(session, true, dependent);
        EXPECT_TRUE(reduced.complete) << session;
        EXPECT_LE(reduced.states, full.states) << session;
        if (reduced.outcomes != full.outcomes || reduced.failures != full.failures) {
            ++differ;
        }
    }
    return differ;
}

std::string ReadSession(const std::string& path) {
    std::ifstream in(std::string(LISTPOOL_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kTenWorkers = "i 1 2 -1\ng\ng\np\nF 2\ng\np\nF 9\ng\np\nF 1\nf\nd 2\nq\n";

TEST(ReductionTest, KeepsEveryOutcomeOfTheDocsSessionsAndTheTenWorkers) {
    for (const std::string& session :
         {ReadSession("docs/example.session"), kTenWorkers,
          std::string("i 7 9 -1\np\n@3200 F 9\nq\n"), std::string("i 7 9 -1\nF 9\nq\n")}) {
        const Found full = Search(session, false);
        const Found reduced = Search(session, true);
        EXPECT_EQ(reduced.outcomes, full.outcomes) << session;
        EXPECT_EQ(reduced.failures, full.failures) << session;
        EXPECT_GE(full.outcomes.size(), 1U);
        EXPECT_LT(reduced.states, full.states) << session;
    }
}

TEST(ReductionTest, RandomSessionsKeepTheirOutcomesAndAWrongIndependenceLosesSome) {
    int compared = 0;
    EXPECT_EQ(Differences(37, 40, nullptr, compared), 0);
    EXPECT_GE(compared, 36);
    EXPECT_GT(Differences(37, 40, LocksIndependent, compared), 0);
}

TEST(ReductionLargeTest, TwoHundredRandomSessionsAndTheThirteenWorkers) {
    int compared = 0;
    EXPECT_EQ(Differences(2026, 200, nullptr, compared), 0);
    EXPECT_GE(compared, 180);
    EXPECT_GT(Differences(2026, 200, LocksIndependent, compared), 0);
    const std::string thirteen =
        "i 1 2 -1\ng\ng\np\nF 2\ng\np\nF 9\ng\np\nF 1\ng\np\nF 2\nf\nd 2\nq\n";
    const Found reduced = Search(thirteen, true);
    // The whole search takes seconds: it tells how far it has got as it goes,
    // and once more when it ends.
    std::vector<SearchProgress> told;
    SearchOptions options;
    options.progress = [&told](const SearchProgress& at) { told.push_back(at); };
    const SearchResult result = SearchEverySchedule(thirteen, options).result;
    Found full;
    for (const auto& [key, choices] : result.outcomes) {
        full.outcomes.insert(key);
    }
    EXPECT_EQ(reduced.outcomes, full.outcomes);
    EXPECT_TRUE(reduced.failures.empty() && result.failure.empty() &&
                result.graph.failures.empty());
    ASSERT_GE(told.size(), 2U);
    EXPECT_TRUE(told.back().done);
    EXPECT_EQ(told.back().states, result.graph.nodes.size());
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_LE(told[i - 1].states, told[i].states);
        EXPECT_FALSE(told[i - 1].done);
    }
}

}  // namespace
}  // namespace listpool::sim
