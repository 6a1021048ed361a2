#include "ui/home_job_list.h"

#include <gtest/gtest.h>

namespace {

using Effect = HomeJobList::Effect;

JobProgress progressOf(const QString& jobId, qint64 nonce)
{
    return {.jobId = jobId, .progress = 0.5, .hashRate = 1000, .currentNonce = nonce, .activeWorkers = 2};
}

} // namespace

// Every change goes through apply(), which says what the screen must draw: the list's
// shape, one row, or nothing.
TEST(HomeJobList, ChangesSayWhatTheyDidAndKeepTheOrder)
{
    HomeJobList list;
    const struct {
        const char* what;
        HomeJobList::Change change;
        Effect effect;
        QStringList ids;
    } steps[] = {
        {"a new job", HomeJobList::Show{.jobId = "a", .currentNonce = 10}, Effect::Reshaped, {"a"}},
        {"a second", HomeJobList::Show{.jobId = "b", .currentNonce = 0, .speedMultiplier = 2.0}, Effect::Reshaped, {"a", "b"}},
        {"shown again", HomeJobList::Show{.jobId = "a", .currentNonce = 99}, Effect::None, {"a", "b"}},
        {"progress of a shown job", progressOf("b", 5000), Effect::RowChanged, {"a", "b"}},
        {"progress after its card went", progressOf("gone", 5000), Effect::None, {"a", "b"}},
        {"paused", HomeJobList::SetPaused{"a", true}, Effect::RowChanged, {"a", "b"}},
        {"paused again", HomeJobList::SetPaused{"a", true}, Effect::None, {"a", "b"}},
        {"speed of an unknown job", HomeJobList::SetSpeed{"x", 3.0}, Effect::None, {"a", "b"}},
        {"running now: b and c", HomeJobList::Running{{{.jobId = "b", .currentNonce = 1}, {.jobId = "c", .currentNonce = 7}}},
         Effect::Reshaped, {"b", "c"}},
        {"running, unchanged", HomeJobList::Running{{{.jobId = "b", .currentNonce = 1}, {.jobId = "c", .currentNonce = 7}}},
         Effect::None, {"b", "c"}},
        {"removed", HomeJobList::Remove{"b"}, Effect::Reshaped, {"c"}},
        {"removed twice", HomeJobList::Remove{"b"}, Effect::None, {"c"}},
        {"cleared", HomeJobList::Clear{}, Effect::Reshaped, {}},
        {"cleared when empty", HomeJobList::Clear{}, Effect::None, {}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(list.apply(step.change), step.effect) << step.what;
        EXPECT_EQ(list.jobIds(), step.ids) << step.what;
    }
}

TEST(HomeJobList, ARowKeepsWhatTheUserSetThroughProgress)
{
    HomeJobList list;
    list.apply(HomeJobList::Show{.jobId = "a", .currentNonce = 10, .speedMultiplier = 1.5});
    EXPECT_EQ(list.row("a")->figures.currentNonce, 10) << "before any report it stands where its search does";
    list.apply(HomeJobList::SetPaused{"a", true});
    list.apply(HomeJobList::SetSpeed{"a", 4.0});
    // A report sent before the pause arrives after it: the card stays paused.
    list.apply(progressOf("a", 20'000));
    const HomeJobList::Row row = *list.row("a");
    EXPECT_EQ(row.figures, progressOf("a", 20'000));
    EXPECT_TRUE(row.paused);
    EXPECT_EQ(row.speedMultiplier, 4.0);
}

// The policy's line is the jobs' the user has not paused: one the user paused says
// nothing of it, and none is said once no such job tells one.
TEST(HomeJobList, ThePolicysLineIsThatOfTheJobsTheUserHasNotPaused)
{
    HomeJobList list;
    EXPECT_EQ(list.policyLine(), "");
    list.apply(HomeJobList::Show{.jobId = "a", .currentNonce = 0, .speedMultiplier = 1.0});
    list.apply(HomeJobList::Show{.jobId = "b", .currentNonce = 0, .speedMultiplier = 1.0});
    JobProgress held = progressOf("a", 100);
    held.isPolicyPaused = true;
    held.policyLine = "Paused: on battery, goes on when plugged in";
    list.apply(held);
    list.apply(HomeJobList::SetPaused{"a", true});
    EXPECT_EQ(list.policyLine(), "") << "the user's pause";
    held.jobId = "b";
    list.apply(held);
    EXPECT_EQ(list.policyLine(), "Paused: on battery, goes on when plugged in");
    list.apply(progressOf("b", 200));
    EXPECT_EQ(list.policyLine(), "");
}
