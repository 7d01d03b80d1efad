/*
 * Builds each level's explorer page, the lab's list of levels and a level's goal distances, all
 * through LevelData. LevelData parses the level's guard text, then hands it either to a session
 * search (with the text in the guards' place when the level names one) or to a search of the
 * guard's own scene. A GoalOfPage callback receives the search's graph and properties. LevelPage's
 * callback writes the goal as JSON, while SearchGoal's passes FindGoal's result to a caller.
 * LevelWords leaves its object open for its caller to finish.
 */
#include "sim/explore/levels.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "sim/explore/explore_page.h"
#include "sim/explore/guard_source.h"
#include "sim/explore/level_goal.h"
#include "sim/explore/session_page.h"
#include "sim/explore/text_page.h"
#include "sim/guards/broken_texts.h"
#include "sim/guards/session_guard.h"
#include "sim/guards/text_guard.h"
#include "sim/guards/verdicts.h"
#include "sim/json/json_writer.h"

namespace listpool::sim {

// An empty name means the real guard, read from the source tree. Any other name becomes a path:
// "without-recheck" gives sim/guards/texts/without-recheck.guard.
std::string LevelGuardText(const Level& level) {
    if (*level.guard == '\0') {
        return GuardSourceText(ReadGuardSource(LISTPOOL_SOURCE_DIR));
    }
    const std::string file = std::string("sim/guards/texts/") + level.guard + ".guard";
    return guards::BrokenGuardText({level.guard, level.title, file.c_str()});
}

namespace {

// Every level's scene is small: its search ends long before this.
constexpr std::uint64_t kMaxStates = 400'000;

// The enum's value is the index, so kNames must keep LevelGoal::Kind's order and its six entries.
const char* KindName(LevelGoal::Kind kind) {
    static const char* const kNames[] = {"state", "property", "lap", "fix", "output", "ending"};
    return kNames[kind];
}

// Opens an object and leaves it open: LevelPage closes it with End, and LevelsJson first adds
// "par". Keys that fit only some goals are written only for them.
void LevelWords(JsonWriter& json, const Level& level) {
    const LevelGoal& goal = level.goal;
    json.Object().Key("name").String(level.name).Key("chapter").String(level.chapter);
    json.Key("title").String(level.title).Key("goal").String(level.sentence);
    json.Key("kind").String(KindName(goal.kind)).Key("broke").String(level.broke);
    // Starvation counts as breaking the guard, as does any goal of a broken one.
    const bool broke =
        *level.guard != '\0' || goal.kind == LevelGoal::kProperty || goal.kind == LevelGoal::kLap;
    // For example, a state goal on the real guard (guard "") reads "You did it". The same goal on
    // a broken text, or any property or lap goal, reads "You broke it".
    json.Key("won").String(goal.kind == LevelGoal::kFix ? "You mended it"
                           : broke                      ? "You broke it"
                                                        : "You did it");
    json.Key("lesson").String(level.lesson).Key("lessonTitle").String(level.lessonTitle);
    json.Key("real").String(level.real).Key("line").Array();
    json.String(level.line.sequence).String(level.line.begins).Int(level.line.nth).End();
    if (goal.kind == LevelGoal::kState) {
        json.Key("inside").Ints(std::vector<int>{goal.readers, goal.writers});
        json.Key("waits").String(goal.waits);
    }
    if (goal.kind == LevelGoal::kOutput || goal.kind == LevelGoal::kEnding) {
        json.Key("has").Strings({goal.has.file, goal.has.text});
        json.Key("lacks").Strings({goal.lacks.file, goal.lacks.text});
    }
    if (goal.ownScene) {
        json.Key("scene").Ints(std::vector<int>{level.cast.readers, level.cast.writers,
                                                level.cast.readRounds, level.cast.writeRounds});
        json.Key("excused").Strings({guards::kVerdictNames[guards::kWritersWeakVerdict],
                                     guards::kVerdictNames[guards::kReadersWeakVerdict]});
    }
    json.Key("guard").String(level.guard).Key("session").String(level.session);
    json.Key("readers").Int(level.cast.readers).Key("writers").Int(level.cast.writers);
    json.Key("rounds").Ints(std::vector<int>{level.cast.readRounds, level.cast.writeRounds});
}

// The level's page's data, its scene searched with `goal` told the search:
// a session's over the level's guard, or the guard's own scene, with its
// code shown as `code` (GuardSourceJson's shape).
std::string LevelData(const Level& level, const std::string& code, GoalOfPage goal) {
    // Callers must skip fixing levels or expect this exception; LevelsJson skips them before
    // SearchGoal.
    if (level.goal.kind == LevelGoal::kFix) {
        throw std::runtime_error(std::string("level ") + level.name + " is played in the workshop");
    }
    const std::string text = LevelGuardText(level);
    const guards::GuardCode guard(guards::ReadAccepted(text));
    if (*level.session != '\0') {
        // The real guard runs compiled; another runs in the program's guards' place.
        std::unique_ptr<guards::TextInSessions> inUse;
        if (*level.guard != '\0') {
            inUse = std::make_unique<guards::TextInSessions>(&guard);
        }
        // An empty view makes the page show the real guard's source, through SessionCode, instead
        // of a text.
        return SessionPageData(level.session, "the level's session", "build/sim/listpool-sim",
                               *level.guard != '\0' ? std::string_view(text) : std::string_view(),
                               std::move(goal));
    }
    return TextPageData(guard, level.cast, level.title, code, kMaxStates, std::move(goal));
}

// The level's scene searched and its goal found, told to `then`.
void SearchGoal(const Level& level,
                const std::function<void(const GoalStates&, const StateGraph&)>& then) {
    // LevelData runs only to reach the goal callback: the code given is "null", the callback
    // returns "null", and the page data built is dropped.
    LevelData(
        level, "null",
        [&](const PageScene& page, const StateGraph& graph, const Distances& distances,
            const std::vector<StateView>& views, const std::vector<PageProperty>& properties) {
            then(FindGoal(level, page, graph, distances, views, properties), graph);
            return std::string("null");
        });
}

}  // namespace

std::string LevelPage(const Level& level) {
    // Writes {"level", "states", "ends" as [node, thread] pairs, "property", "reached", "par",
    // "choices"}; the End after LevelWords closes the level's object.
    GoalOfPage goal = [&level](const PageScene& page, const StateGraph& graph,
                               const Distances& distances, const std::vector<StateView>& views,
                               const std::vector<PageProperty>& properties) {
        const GoalStates found = FindGoal(level, page, graph, distances, views, properties);
        JsonWriter json;
        json.Object().Key("level");
        LevelWords(json, level);
        json.End().Key("states").Array();
        for (const std::uint32_t n : found.states) {
            json.Int(n);
        }
        json.End().Key("ends").Array();
        for (const auto& [node, thread] : found.ends) {
            json.Array().Int(node).Int(thread).End();
        }
        json.End().Key("property").Int(level.goal.property).Key("reached").Bool(found.reached);
        json.Key("par").Int(found.par).Key("choices").Ints(found.choices).End();
        return json.Take();
    };
    const GuardSource real = ReadGuardSource(LISTPOOL_SOURCE_DIR);
    // With the real guard, the page is the level's scene alone. Otherwise the level's page is set
    // beside the real guard's scene of the same cast, which has no goal.
    if (*level.guard == '\0') {
        return PageHtml(LevelData(level, GuardSourceJson(real), goal));
    }
    const std::string own =
        GuardSourceJson(TextSource(LevelGuardText(level), "this level's guard"));
    const guards::GuardCode realCode(guards::ReadAccepted(GuardSourceText(real)));
    return PageHtml(
        LevelData(level, own, goal),
        TextPageData(realCode, level.cast, "The real guard", GuardSourceJson(real), kMaxStates));
}

std::string LevelsJson() {
    JsonWriter json;
    json.Array();
    for (const Level& level : Levels()) {
        // Compares addresses to put a Break before every level but the first, relying on Levels()
        // returning the same vector each call.
        if (&level != &Levels().front()) {
            json.Break();
        }
        LevelWords(json, level);
        // A fixing level gets "par": null and its object is closed here, since LevelData would
        // throw for it.
        if (level.goal.kind == LevelGoal::kFix) {
            json.Key("par").Null().End();
            continue;
        }
        // The callback closes the level's object after "par". An unreachable goal aborts the whole
        // list with an exception naming the level.
        SearchGoal(level, [&](const GoalStates& found, const StateGraph&) {
            if (!found.reached) {
                throw std::runtime_error(std::string("level ") + level.name +
                                         ": its goal cannot be reached");
            }
            json.Key("par").Int(found.par).End();
        });
    }
    return json.End().Take();
}

std::string LevelDistances(const Level& level) {
    JsonWriter json;
    json.Array();
    // A fixing level throws here, through LevelData.
    SearchGoal(level, [&json](const GoalStates& found, const StateGraph& graph) {
        for (const std::int64_t d : GoalDistances(graph, found)) {
            json.Int(d);
        }
    });
    return json.End().Take();
}

}  // namespace listpool::sim
