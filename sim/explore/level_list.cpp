// The levels, in order: the real guard, the broken ones, the program's
// sessions, then the guards to mend.
#include "sim/explore/levels.h"
#include "sim/guards/verdicts.h"

namespace listpool::sim {
namespace {

using enum guards::VerdictIndex;

// This is a state goal for InState. At least `readers` threads must show "reading" and at least
// `writers` must show "writing". When waits is not empty, a thread must also be stopped with
// <waits>->Lock() as its next call. Property -1 names none.
LevelGoal Inside(int readers, int writers, const char* waits = "") {
    // Example: Inside(0, 0, "gateEvent") needs no one inside, only a thread blocked at
    // gateEvent->Lock().
    return {LevelGoal::kState, readers, writers, waits, -1};
}
// This is a property goal: FindGoal takes the failures of properties[property]. A failure without
// a thread counts as a goal state, and one with a thread as a goal last step.
LevelGoal Breaks(int property) {
    // Example: Breaks(kDeadlockVerdict) is reached by whichever of that property's failures lies
    // fewest steps from node 0.
    return {LevelGoal::kProperty, 0, 0, "", property};
}
// This is a lap goal: the property's fair cycle, shortened by ShortestLap where it can be. With
// kEndsVerdict any lap counts; with a weak fairness verdict, only a lap that keeps a waiting
// writer, or reader, out.
LevelGoal Lap(int property) {
    // Readers and writers stay 0 and waits stays empty, since only the property's cycle counts.
    return {LevelGoal::kLap, 0, 0, "", property};
}
// A session's state (or, `ending`, its run's end) in which `file` holds
// `text` and `other` does not hold `missing`.
LevelGoal Streams(bool ending, const char* file, const char* text, const char* other,
                  const char* missing) {
    // kOutput matches every state whose rows hold the texts; kEnding matches only the state a
    // run's last step leaves. `file` and `other` must name rows of the page, or StreamsHold
    // throws. Example: last-word needs FindThread.0 to hold "FOND!" while stderr lacks "Finding
    // Done!".
    return {ending ? LevelGoal::kEnding : LevelGoal::kOutput,
            0,
            0,
            "",
            -1,
            false,
            {file, text},
            {other, missing}};
}
// Fixing levels set no state, property or streams, and FindGoal is declared for levels other than
// fixing ones.
constexpr LevelGoal kFix{LevelGoal::kFix, 0, 0, "", -1};
// This is kFix with its sixth member true; fair-to-both uses it, and the two other fixes use kFix.
constexpr LevelGoal kFixFair{LevelGoal::kFix, 0, 0, "", -1, true};

// These are the section titles: every level's second member is one of the four, and the list keeps
// each section's levels together, in this order.
const char* const kReal = "The real guard";
// These are guards that break something; their goals are Breaks, Lap, or Inside(0, 2) for two
// writers at once.
const char* const kBroken = "Broken guards";
const char* const kProgram = "The program";
// These are levels to mend, whose goals are kFix or kFixFair.
const char* const kFixing = "Fix it";

}  // namespace

// The list is built once, on the first call, as a function-local static, which C++ initializes
// once even when threads race. Callers may keep references and pointers into it for the program's
// life.
const std::vector<Level>& Levels() {
    // Each entry holds, in order: the name FindLevel matches, its section, a title, and a guard's
    // name. The guard name is empty for the real guard and the sessions; the same name joins a
    // broken level to the fix that mends it. Then come a cast in braces, a script (non-empty only
    // for the two sessions), the goal, a task, the text once reached, a name and heading of what
    // to read, a note, and a place in the guard's code: a method, a line's text and a number. That
    // number is 1 only at gateEvent->ResetEvent() in the two levels about the second reset.
    static const std::vector<Level> levels = {
        {"readers-together",
         kReal,
         "Side by side",
         "",
         {2, 0, 1, 1},
         "",
         Inside(2, 0),
         "Let both readers in at once.",
         "Nothing broke: readers only read, so any number of them may be inside together.",
         "what-it-promises",
         "What it promises",
         "Each reader counts itself in under countMutex and gives it back: the next reader "
         "passes the open gate and does the same.",
         {"ReaderArrives", "countMutex->Unlock()", 0}},
        {"gate-closed",
         kReal,
         "The gate",
         "",
         {1, 1, 1, 1},
         "",
         Inside(0, 0, "gateEvent"),
         "Make the reader wait at the gate.",
         "Nothing broke: a writer that arrives closes the gate first, so a reader that comes "
         "after it waits until the writer has been in and out.",
         "writer-arrives-1",
         "A writer arrives, step 1: closing the gate",
         "WriterArrives begins with gateEvent->ResetEvent(), before it waits for anything.",
         {"WriterArrives", "gateEvent->ResetEvent()", 0}},
        {"writer-waits",
         kReal,
         "Readers first",
         "",
         {1, 1, 1, 1},
         "",
         Inside(1, 0, "noReadersEvent"),
         "Make the writer wait for the reader inside to leave.",
         "Nothing broke: the reader inside reset noReadersEvent when it counted itself in, so "
         "the writer waits there until the last reader out sets it.",
         "writer-arrives-4",
         "A writer arrives, step 4: waiting for the readers",
         "The writer waits at noReadersEvent, then checks readerCount under countMutex.",
         {"WriterArrives", "noReadersEvent->Lock()", 0}},
        {"one-writer",
         kReal,
         "One at a time",
         "",
         {0, 2, 1, 1},
         "",
         Inside(0, 1, "writerMutex"),
         "Make one writer wait for writerMutex while the other writes.",
         "Nothing broke: writerMutex lets in one writer at a time, and the second waits with "
         "the gate already closed.",
         "writer-arrives-2",
         "A writer arrives, step 2: one writer at a time",
         "The second writer waits at writerMutex->Lock().",
         {"WriterArrives", "writerMutex->Lock()", 0}},
        {"counted-out",
         kReal,
         "Past the gate",
         "",
         {1, 1, 1, 1},
         "",
         Inside(0, 1, "countMutex"),
         "While the writer writes, make the reader wait for countMutex.",
         "Nothing broke: a writer inside holds countMutex for its whole write, so a reader that "
         "passed the gate before it closed stops at countMutex.",
         "reader-arrives-2",
         "A reader arrives, step 2: countMutex",
         "The writer keeps countMutex from its check of readerCount until WriterLeaves.",
         {"WriterArrives", "if (readerCount == 0)", 0}},
        {"writers-for-ever",
         kReal,
         "Taking turns",
         "",
         {0, 2, 0, 0},
         "",
         Lap(kWritersWeakVerdict),
         "Keep one writer out for ever: play a lap in which the other goes in and out again "
         "and again.",
         "A weakly fair scheduler owes a step only to a thread that can go on all along; a "
         "writer waiting for a mutex the other keeps re-taking can go on only now and then.",
         "the-verdicts",
         "The verdicts: weak and strong fairness",
         "The real guard is no different: writerMutex gives no turns. Under strong fairness the "
         "waiting writer gets in.",
         {"WriterArrives", "writerMutex->Lock()", 0}},
        {"readers-kept-out",
         kReal,
         "Writers first",
         "",
         {1, 2, 1, 0},
         "",
         Lap(kReadersWeakVerdict),
         "Keep the reader at the gate for ever while the writers take turns.",
         "The guard prefers writers: while one writer or another is coming in, the gate stays "
         "closed, and a steady stream of writers keeps readers out.",
         "what-it-promises",
         "What it promises",
         "Each writer resets the gate as it arrives; the gate opens only when a writer leaves.",
         {"WriterArrives", "gateEvent->ResetEvent()", 0}},
        {"without-recheck",
         kBroken,
         "No second look",
         "without-recheck",
         {1, 1, 1, 1},
         "",
         Breaks(kExclusionVerdict),
         "Get the writer inside beside the reader.",
         "Exclusion broke: the writer trusted noReadersEvent, but the reader had counted itself "
         "in and not yet reset the event when the writer looked.",
         "without-the-writers-re-check-of-readercount",
         "Without the writer's re-check of readerCount",
         "The real guard checks readerCount under countMutex and, finding 1, gives the mutex "
         "back and waits again.",
         {"WriterArrives", "if (readerCount == 0)", 0}},
        {"writers-together",
         kBroken,
         "Letting go",
         "writer-lets-go",
         {0, 2, 1, 1},
         "",
         Inside(0, 2),
         "Get both writers inside at once.",
         "Exclusion broke: the writer gave writerMutex and countMutex back as soon as it was "
         "in, so nothing kept the second writer out.",
         "how-it-works",
         "How it works",
         "A writer of the real guard holds countMutex and writerMutex until it leaves.",
         {"WriterLeaves", "countMutex->Unlock()", 0}},
        {"count-before-gate",
         kBroken,
         "Stuck",
         "count-before-gate",
         {1, 1, 1, 1},
         "",
         Breaks(kDeadlockVerdict),
         "Bring the threads to a stop: a state where none can go on.",
         "Deadlock: the reader holds countMutex while it waits at the gate the writer closed, "
         "and the writer waits for countMutex.",
         "reader-arrives-1",
         "A reader arrives, step 1: the gate",
         "A reader of the real guard passes the gate before it takes countMutex, so it never "
         "holds it while it waits.",
         {"ReaderArrives", "gateEvent->Lock()", 0}},
        {"without-reader-reset",
         kBroken,
         "Round and round",
         "without-reader-reset",
         {1, 1, 1, 1},
         "",
         Lap(kEndsVerdict),
         "Make the writer go round its loop for ever.",
         "The run never ends: the reader inside never reset noReadersEvent, so the writer's "
         "wait at it never waits, and its re-check sends it round again.",
         "reader-arrives-4",
         "A reader arrives, step 4: noReadersEvent",
         "A reader of the real guard resets noReadersEvent as it counts itself in.",
         {"ReaderArrives", "noReadersEvent->ResetEvent()", 0}},
        {"without-second-reset",
         kBroken,
         "The open gate",
         "without-second-reset",
         {1, 2, 0, 1},
         "",
         Lap(kWritersWeakVerdict),
         "Keep a writer out for ever while the reader comes and goes.",
         "A writer never gets in: the writer before it opened the gate on its way out, and the "
         "reader coming through it again and again keeps noReadersEvent reset nearly all the "
         "time.",
         "without-the-second-reset-of-the-gate",
         "Without the second reset of the gate",
         "The real guard's writer resets the gate again once it holds writerMutex.",
         {"WriterArrives", "gateEvent->ResetEvent()", 1}},
        {"print-first",
         kProgram,
         "Who finishes first",
         "",
         {},
         "i 7 9 -1\np\n@3200 F 9\nq\n",
         Streams(false, "stderr", "Printing Done!", "stderr", "Finding Done!"),
         "The print began 3 s before the find: make it announce itself on standard error "
         "first.",
         "Nothing broke: the print and the find read the list side by side, so at 5.2 s both "
         "can go on, and either may write its completion line first.",
         "what-it-promises",
         "What it promises",
         "Both readers are inside together: each counted itself in and gave countMutex back.",
         {"ReaderArrives", "countMutex->Unlock()", 0}},
        {"last-word",
         kProgram,
         "The last word",
         "",
         {},
         "i 7 9 -1\nF 9\nq\n",
         Streams(true, "FindThread.0", "FOND!", "stderr", "Finding Done!"),
         "End the run with the find's verdict in FindThread.0 but no completion line from it "
         "on standard error.",
         "Nothing broke, and a line was lost: q waits for both guards and then ends the "
         "process, so a find that has left the list but not yet written its line ends with it.",
         "in-the-program",
         "In the program",
         "The console's writer gets in as soon as the find leaves, and the process ends there.",
         {"WriterArrives", "if (readerCount == 0)", 0}},
        {"fix-recheck",
         kFixing,
         "Fix the missing look",
         "without-recheck",
         {},
         "",
         kFix,
         "Mend this guard until every check holds.",
         "Every check holds: the writer looks at readerCount under countMutex before it is in.",
         "without-the-writers-re-check-of-readercount",
         "Without the writer's re-check of readerCount",
         "The real guard's writer loops until it finds readerCount at 0 under countMutex.",
         {"WriterArrives", "if (readerCount == 0)", 0}},
        {"fix-second-reset",
         kFixing,
         "Close the gate again",
         "without-second-reset",
         {},
         "",
         kFix,
         "Mend this guard until every check holds.",
         "Every check holds: the writer closes the gate again once it holds writerMutex.",
         "without-the-second-reset-of-the-gate",
         "Without the second reset of the gate",
         "The real guard resets gateEvent both before and after writerMutex->Lock().",
         {"WriterArrives", "gateEvent->ResetEvent()", 1}},
        {"fair-to-both",
         kFixing,
         "Fair to both",
         "writers-first",
         {1, 2, 0, 0},
         "",
         kFixFair,
         "Mend this guard so that, with a reader and two writers coming back for ever, neither "
         "can be kept out under strong fairness.",
         "Every check holds that can: under strong fairness the reader gets past the gate and "
         "each writer in. Weak fairness cannot promise it with these mutexes: a writer waiting "
         "for writerMutex, which the other keeps re-taking, can go on only now and then, and a "
         "weakly fair scheduler owes it nothing.",
         "the-verdicts",
         "The verdicts: weak and strong fairness",
         "The real guard's last writer out opens the gate every time, so a reader at it can go "
         "on again and again.",
         {"WriterLeaves", "gateEvent->SetEvent()", 0}},
    };
    // Every call returns the same vector, so the addresses of its levels stay the same across
    // calls.
    return levels;
}

// Scans in list order, comparing each level's name exactly; with a shared name the earlier level
// would win, and the names listed are distinct.
const Level* FindLevel(std::string_view name) {
    for (const Level& level : Levels()) {
        if (name == level.name) {
            // This points into the static list and stays valid for the program's life.
            return &level;
        }
    }
    // An unknown name gives nullptr, which callers must check before use.
    return nullptr;
}

}  // namespace listpool::sim
