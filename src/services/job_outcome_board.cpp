#include "services/job_outcome_board.h"

#include "platform/preferences_store.h"
#include "services/mining_service.h"

#include <QHash>
#include <QSet>

namespace {

const QString kLinesKey = QStringLiteral("job_outcomes");
// Unanswered tickets whose line the user dismissed: not offered again at each start.
const QString kDismissedKey = QStringLiteral("dismissed_ticket_reminders");

void store(const QList<JobOutcome>& outcomes)
{
    if (outcomes.isEmpty())
        PreferencesStore::instance().remove(kLinesKey);
    else
        PreferencesStore::instance().setJson(kLinesKey, JobOutcome::listText(outcomes));
}

QStringList dismissedTickets()
{
    return PreferencesStore::instance().getTextList(kDismissedKey);
}

} // namespace

QList<JobOutcome> JobOutcomeBoard::lines()
{
    return JobOutcome::listFromText(PreferencesStore::instance().getString(kLinesKey).value_or(QString()));
}

void JobOutcomeBoard::put(const JobOutcome& outcome)
{
    putAll({outcome});
}

void JobOutcomeBoard::putAll(const QList<JobOutcome>& added)
{
    QList<JobOutcome> outcomes = lines();
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < outcomes.size(); ++i)
        at.insert(outcomes[i].jobId, i);
    for (const JobOutcome& outcome : added) {
        if (const auto same = at.constFind(outcome.jobId); same != at.cend()) {
            outcomes[*same] = outcome;
            continue;
        }
        at.insert(outcome.jobId, outcomes.size());
        outcomes.append(outcome);
    }
    store(outcomes);
}

void JobOutcomeBoard::dismiss(const QString& jobId)
{
    QList<JobOutcome> outcomes = lines();
    const auto gone = std::find_if(outcomes.cbegin(), outcomes.cend(), [&](const JobOutcome& o) { return o.jobId == jobId; });
    if (gone == outcomes.cend())
        return;
    if (gone->kind == JobOutcome::Kind::Unconfirmed)
        PreferencesStore::instance().setTextList(kDismissedKey, dismissedTickets() << jobId);
    outcomes.erase(gone);
    store(outcomes);
}

QCoro::Task<QList<JobOutcome>> JobOutcomeBoard::unconfirmedTickets(MiningService& mining)
{
    // Through their own index: a start does not read every found ticket of the history.
    const QList<MiningJob> jobs = co_await mining.getUnansweredTickets();
    const QStringList dismissed = dismissedTickets();
    QSet<QString> listed(dismissed.cbegin(), dismissed.cend());
    for (const JobOutcome& line : lines())
        listed.insert(line.jobId);
    QList<JobOutcome> unanswered;
    for (const MiningJob& job : jobs) {
        if (!job.foundNonce || job.broadcastSuccessful || job.broadcastError || listed.contains(job.id)
            || mining.isBroadcasting(job.id))
            continue;
        unanswered.append({job.id, JobOutcome::Kind::Unconfirmed, QString(),
                           job.endTime ? job.endTime->toQDateTime() : QDateTime::currentDateTime()});
    }
    co_return unanswered;
}
