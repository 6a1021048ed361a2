/*
 * Tests the history screen on stored jobs: what it lists and in which order, how it reloads when
 * the filters change, how it reads page by page, and what it exports. SlowHistory stands between
 * the screen and its store, counting queries and delaying answers so that a test can make one load
 * overtake another. The History fixture stores three jobs, LongHistory more than a page. Tests
 * open a screen, wait for its loading to end and then compare cards, queries or the saved file.
 */
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "platform/preferences_store.h"
#include "screens/history_screen.h"
#include "services/mining_service.h"
#include "ui/job_pages.h"
#include "support/stored_jobs.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/folder_file_saver.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "ui/format.h"
#include "utils/hash_utils.h"
#include "widgets/job_filter_panel.h"
#include "widgets/mining_card.h"
#include "widgets/mining_job_details.h"
#include "widgets/snackbar.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kLeader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"); // the devnode's
const QString kOwner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c");

// `startSecond` counts from a fixed base, so the test alone decides the order in time. The sum is
// in seconds and is multiplied by 1,000,000 for microseconds; 30 stands for second 1,797,000,030.
MiningJob stored(const QString& id, qint64 startSecond, qint64 difficulty)
{
    return MiningJob{.id = id, .content = "0x" + QString(62, u'0') + "ab", .leader = kLeader, .owner = kOwner,
                     .height = 1000, .rewardType = "1", .difficulty = difficulty, .startNonce = 0,
                     .endNonce = 100'000'000,
                     .startTime = LocalDateTime::fromMicrosecondsSinceEpoch((1'797'000'000 + startSecond) * 1'000'000)};
}

// A history whose store answers after a delay of the test's choosing, counting queries.
class SlowHistory : public HistoryScreen {
public:
    using HistoryScreen::HistoryScreen;
    // Gets the filters and the offset, so a test can hold back one load and let another through.
    // Tests may replace it after the screen is open; it is asked anew at each query.
    std::function<int(const JobQuery&, qsizetype offset)> delayMs = [](const JobQuery&, qsizetype) { return 0; };
    int queries = 0;
    QList<std::pair<qsizetype, qsizetype>> pagesAsked; // offset, limit

protected:
    // Notes the call, waits, then lets the screen's own query answer. The filters are taken by
    // value, so they live in the coroutine across the wait even if the screen's filters change
    // meanwhile.
    QCoro::Task<QList<MiningJob>> _query(JobQuery filters, qsizetype offset, qsizetype limit) override
    {
        // Counted before the wait, so a test can tell that a query has begun while its answer is
        // still held back.
        ++queries;
        pagesAsked.append({offset, limit});
        QTimer wait;
        wait.setSingleShot(true);
        // Even a delay of 0 fires from the event loop, so an answer never arrives within the call
        // that asked for it.
        wait.start(delayMs(filters, offset));
        co_await wait;
        co_return co_await HistoryScreen::_query(filters, offset, limit);
    }
};

// The ids in the order findChildren gives the cards, which the tests take as the order shown.
QStringList shownIds(const HistoryScreen& screen)
{
    QStringList ids;
    const auto cards = screen.findChildren<MiningJobDetails*>();
    for (MiningJobDetails* card : cards)
        ids.append(card->job().id);
    return ids;
}

// Three jobs whose orders differ by what they are sorted on: newest first gives newer, done,
// older, while lowest difficulty first gives done (6), older (7), newer (8). Only "done" is
// completed.
class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        awaitTask(storeJobs({}));
        MiningJob done = stored("done", 20, 6);
        done.completed = true;
        awaitTask(storeJobs({stored("older", 10, 7), done, stored("newer", 30, 8)}));
    }

    std::unique_ptr<SlowHistory> open()
    {
        // The screen uses the fixture's service. Being a local of the test, it is gone before the
        // fixture and its service are.
        auto screen = std::make_unique<SlowHistory>(mining);
        screen->resize(900, 700);
        screen->show();
        return screen;
    }

    LogCapture log;
    MiningService mining;
};

// RFC 4180, enough for what the export writes: quoted fields, doubled quotes, CRLF.
QList<QStringList> parseCsv(const QString& text)
{
    // One row is open from the start, and only CRLF closes a row, so the text has to end with one.
    // For "a""b",c and CRLF the result is a single row with the fields a"b and c; the empty row
    // opened after the CRLF is removed at the end.
    QList<QStringList> rows{{}};
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Tested before the closing quote: two quotes in a row inside a field stand for one,
            // and the second is skipped.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            rows.last().append(field), field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            rows.last().append(field), field.clear();
            rows.append(QStringList{});
            ++i;
        } else {
            field += c;
        }
    }
    if (rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace

TEST_F(History, ShowsEveryStoredJobNewestFirstAfterItsSpinner)
{
    auto screen = open();
    // Read before the event loop has run again, while the first load is still on its way.
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(findNamed<QStackedWidget>(screen.get(), "historyContent")->currentWidget()->objectName(), "loadingView");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(shownIds(*screen), QStringList({"newer", "done", "older"}));
    EXPECT_EQ(findNamed<QStackedWidget>(screen.get(), "historyContent")->currentWidget()->objectName(), "jobListView");
}

TEST_F(History, AnOvertakenLoadNeverReplacesANewerOne)
{
    auto screen = open();
    // The first load (every job) is slow; the one after it (completed only) is quick.
    screen->delayMs = [](const JobQuery& q, qsizetype) { return q.statusFilter == JobStatusFilter::all ? 600 : 10; };
    // The first load has to be waiting in its delay before the filter changes, or there would be
    // nothing to overtake.
    ASSERT_TRUE(waitUntil([&] { return screen->queries == 1; }));
    auto* status = findNamed<QComboBox>(screen.get(), "statusCombo");
    // setCurrentIndex does not emit activated, which Qt keeps for the user's choice, so the test
    // emits it by hand with the index already in place.
    status->setCurrentIndex(3);
    emit status->activated(3); // "Completed Jobs", as a user's choice hands it over
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(shownIds(*screen), QStringList{"done"});
    // Here running out of time is the success. The slow answer comes 600 ms after its query began,
    // well inside the 1,000 ms watched, so a late replacement would be seen.
    EXPECT_FALSE(waitUntil([&] { return shownIds(*screen) != QStringList{"done"}; }, 1000))
        << "the older, slower load replaced the newer result";
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(History, ClosingWithinHalfASecondOfAKeystrokeRaisesNothing)
{
    auto screen = open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    click(findNamed<QToolButton>(screen.get(), "expandButton"));
    QTest::keyClicks(findNamed<QLineEdit>(screen.get(), "contentSearch"), "ab");
    screen.reset();
    // Outlasts the half second after a keystroke, so a timer that survived the screen would fire
    // during this wait.
    QTest::qWait(800);
    // Without its first letter the filter matches both "Error" and "error".
    EXPECT_TRUE(log.lines().filter("rror").isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(History, ResetReloadsOnceWithTheDefaults)
{
    auto screen = open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && findNamed<QWidget>(screen.get(), "difficultyRow"); }));
    click(findNamed<QToolButton>(screen.get(), "expandButton"));
    QTest::keyClicks(findNamed<QLineEdit>(screen.get(), "contentSearch"), "zz");
    ASSERT_TRUE(waitUntil([&] { return screen->queries == 3 && !screen->isLoading(); }, 2000));
    EXPECT_TRUE(shownIds(*screen).isEmpty());
    EXPECT_EQ(findNamed<QStackedWidget>(screen.get(), "historyContent")->currentWidget()->objectName(), "emptyView");

    click(findNamed<QPushButton>(screen.get(), "resetButton"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // Three queries had run before the click. Reset changes more than one filter at once but may
    // add just one query, so the test watches 800 ms for a fifth.
    EXPECT_FALSE(waitUntil([&] { return screen->queries > 4; }, 800));
    EXPECT_EQ(screen->queries, 4);
    // 6 and 8 are the lowest and highest difficulty among the stored jobs, so the default range
    // leaves none out.
    EXPECT_EQ(screen->appliedFilters(), (JobQuery{.difficultyRange = QList<qint64>{6, 8}}));
    EXPECT_EQ(shownIds(*screen), QStringList({"newer", "done", "older"}));
}

TEST_F(History, ExportsTheListAsShown)
{
    FolderFileSaver saver;
    auto screen = open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    auto* sort = findNamed<QComboBox>(screen.get(), "sortCombo");
    // An order other than the one the screen opens with, so the export has to follow the list;
    // "done" leads with difficulty 6.
    sort->setCurrentIndex(3);
    emit sort->activated(3); // difficulty, lowest first
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && shownIds(*screen).first() == "done"; }));

    screen->findChild<QAction*>("exportAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return !saver.lastPath.isEmpty(); }));
    EXPECT_TRUE(QFileInfo(saver.lastPath).fileName().startsWith("quorix_jobs_"));
    EXPECT_EQ(saver.lastMediaType, "text/csv");
    QFile file(saver.lastPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
    // One header row and three jobs, which is why card i is compared with row i + 1 below.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].first(), "id");
    EXPECT_EQ(rows[0].size(), 15);
    const auto cards = screen->findChildren<MiningJobDetails*>();
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QStringList& row = rows[i + 1];
        ASSERT_EQ(row.size(), 15);
        EXPECT_EQ(row[0], cards[i]->job().id);
        // Compared with the label's text and not the job's field, so the file has to use the same
        // wording as the card.
        EXPECT_EQ(row[1], labelText(cards[i], "statusValue"));
        EXPECT_EQ(row[2], labelText(cards[i], "contentValue"));
        EXPECT_EQ(row[7], labelText(cards[i], "difficultyValue"));
        EXPECT_EQ(row[8], labelText(cards[i], "nonceRangeValue"));
    }
}

TEST_F(History, AStoreThatCannotBeReadIsAnErrorAndTheScreenStaysUsable)
{
    // Replaces the jobs stored by SetUp with text that is not JSON. The service is made after
    // that, separate from the fixture's, so it cannot hold anything read earlier.
    PreferencesStore::instance().setString("mining_jobs", "not json");
    MiningService unreadable;
    HistoryScreen screen(unreadable);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    const Snackbar* bar = Snackbar::of(&screen);
    EXPECT_TRUE(bar->text().startsWith("Error loading")) << bar->text().toStdString();
    EXPECT_EQ(bar->kind(), Snackbar::Kind::Error);
    // A failed load must end on the empty view and not leave the spinner up.
    EXPECT_EQ(findNamed<QStackedWidget>(&screen, "historyContent")->currentWidget()->objectName(), "emptyView");
}

namespace {

// More jobs than one page of cards and one page of the export, so both page.
class LongHistory : public History {
protected:
    // Tied to the export's page size, so there are 50 jobs on a second page even if that size
    // changes.
    static constexpr int kJobs = HistoryScreen::kExportPage + 50;

    // Takes the place of the base SetUp, which is not called, so the three small jobs are not
    // stored here.
    void SetUp() override
    {
        QList<MiningJob> jobs;
        // Job i starts at second i, so a higher number is newer; the difficulties go round 6, 7,
        // 8. Four digits with leading zeros, as in job0007, keep the ids equally long.
        for (int i = 0; i < kJobs; ++i)
            jobs.append(stored(QStringLiteral("job%1").arg(i, 4, 10, QChar(u'0')), i, 6 + i % 3));
        awaitTask(storeJobs(jobs));
    }

    // Newest first: the last stored leads.
    static QStringList newestFirst(int count)
    {
        QStringList ids;
        for (int i = kJobs - 1; i >= kJobs - count; --i)
            ids.append(QStringLiteral("job%1").arg(i, 4, 10, QChar(u'0')));
        return ids;
    }

    static void scrollToTheEnd(HistoryScreen& screen)
    {
        QScrollBar* bar = findNamed<QScrollArea>(&screen, "jobListView")->verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] { return bar->maximum() > bar->value(); })); // laid out with the last cards
        // If the bar already stood at its maximum this would change nothing and no valueChanged
        // would be sent, hence the wait for a longer range above.
        bar->setValue(bar->maximum());
    }
};

} // namespace

TEST_F(LongHistory, ReadsAPageAtATimeAsTheUserScrollsTowardsTheEnd)
{
    using Page = std::pair<qsizetype, qsizetype>;
    auto screen = open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(shownIds(*screen), newestFirst(HistoryScreen::kCardsAtOnce));
    EXPECT_EQ(screen->jobs().size(), JobPages::kPageSize);
    // Again the wait is meant to run out: 300 ms without scrolling must bring no second query.
    EXPECT_FALSE(waitUntil([&] { return screen->queries > 1; }, 300)) << "read on before the user scrolled";

    // Each scroll to the end brings the next cards; the second page is read only once
    // the first one's cards are all made.
    const int pageOfCards = JobPages::kPageSize + HistoryScreen::kCardsAtOnce;
    // Runs until the first page's cards and one more batch are shown. Each round waits for the
    // number of cards to grow, so a scroll that brings nothing fails the test instead of looping
    // for ever.
    while (shownIds(*screen).size() < pageOfCards) {
        const qsizetype before = shownIds(*screen).size();
        if (before < JobPages::kPageSize) {
            EXPECT_EQ(screen->pagesAsked, (QList<Page>{{0, JobPages::kPageSize}})) << before << " cards shown";
        }
        scrollToTheEnd(*screen);
        ASSERT_TRUE(waitUntil([&] { return shownIds(*screen).size() > before; }));
    }
    EXPECT_EQ(shownIds(*screen), newestFirst(pageOfCards));
    EXPECT_EQ(screen->pagesAsked, (QList<Page>{{0, JobPages::kPageSize}, {JobPages::kPageSize, JobPages::kPageSize}}));
}

TEST_F(LongHistory, APageStillOnItsWayWhenTheFiltersChangeIsDropped)
{
    auto screen = open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // Only pages after the first are slow. The old order's second page is thus still held back
    // when the first page of the new order arrives.
    screen->delayMs = [](const JobQuery&, qsizetype offset) { return offset > 0 ? 600 : 0; };
    // Scrolls until the second page has been asked for or all cards of the first are made,
    // whichever is sooner. The wait after the loop covers a query that starts a little later than
    // the last card.
    while (screen->queries < 2 && shownIds(*screen).size() < JobPages::kPageSize) {
        const qsizetype before = shownIds(*screen).size();
        scrollToTheEnd(*screen);
        ASSERT_TRUE(waitUntil([&] { return shownIds(*screen).size() > before; }));
    }
    ASSERT_TRUE(waitUntil([&] { return screen->queries == 2; }));

    auto* sort = findNamed<QComboBox>(screen.get(), "sortCombo");
    sort->setCurrentIndex(1);
    emit sort->activated(1); // oldest first
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // Longer than the 600 ms delay, so by now the old page has come in and had its chance to be
    // added.
    QTest::qWait(900);
    EXPECT_EQ(screen->jobs().size(), JobPages::kPageSize) << "the older query's page was added";
    EXPECT_EQ(screen->jobs().first().id, "job0000");
    // Oldest first, one page runs from job0000 to job0049. Jobs added at the end by the older
    // query would change the last id.
    EXPECT_EQ(screen->jobs().last().id, "job0049");
    EXPECT_EQ(shownIds(*screen).first(), "job0000");
}

TEST_F(LongHistory, ExportsEveryJobOfTheQueryNotOnlyTheCardsShown)
{
    FolderFileSaver saver;
    auto screen = open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    screen->findChild<QAction*>("exportAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return !saver.lastPath.isEmpty(); }));
    QFile file(saver.lastPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
    ASSERT_EQ(rows.size(), kJobs + 1);
    QStringList ids;
    for (qsizetype i = 1; i < rows.size(); ++i)
        ids.append(rows[i][0]);
    // Compares the whole order across the seam between the export's pages: a job skipped or read
    // twice there would shift the ids after it.
    EXPECT_EQ(ids, newestFirst(kJobs));
    EXPECT_EQ(Snackbar::of(screen.get())->text(),
              QStringLiteral("Exported %1 jobs to %2").arg(kJobs).arg(saver.lastPath));
    // Exporting must not make more cards; the list still shows its first batch.
    EXPECT_EQ(shownIds(*screen).size(), HistoryScreen::kCardsAtOnce);
}
