// Linux: the first of the desktop's mechanisms that answers, settled at the first question.
#include "platform/idle_monitor.h"
#include "platform/idle_source.h"
#include "utils/async_mutex.h"
#include "utils/log.h"

#include <QStringList>

#include <vector>

namespace {

// Held by every call under way as well, so a monitor that goes while a bus call waits
// leaves what the call touches alive until it ends.
struct Candidates {
    std::vector<std::unique_ptr<IdleSource>> inOrder;
    IdleSource* chosen = nullptr;
    bool settled = false;
    AsyncMutex settling;
};

QCoro::Task<std::optional<qint64>> settleOnTheFirstAnswer(std::shared_ptr<Candidates> candidates)
{
    QStringList asked;
    for (const std::unique_ptr<IdleSource>& source : candidates->inOrder) {
        auto asking = source->ask();
        const std::optional<qint64> answer = co_await std::move(asking);
        if (answer) {
            candidates->chosen = source.get();
            candidates->settled = true;
            logLine(QStringLiteral("The idle time comes from %1").arg(source->name()));
            co_return answer;
        }
        asked.append(source->name());
    }
    candidates->settled = true;
    logLine(QStringLiteral("This desktop does not tell how long the user has been idle (asked %1)")
                .arg(asked.join(QStringLiteral(", "))));
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> askThrough(std::shared_ptr<Candidates> candidates)
{
    if (!candidates->settled) {
        // Callers that come while the first one asks around wait for its choice.
        auto guard = co_await candidates->settling.lock();
        if (!candidates->settled) {
            auto settling = settleOnTheFirstAnswer(candidates);
            const std::optional<qint64> answer = co_await std::move(settling);
            co_return answer;
        }
    }
    if (!candidates->chosen)
        co_return std::nullopt;
    auto asking = candidates->chosen->ask();
    const std::optional<qint64> answer = co_await std::move(asking);
    co_return answer;
}

class FirstAnsweringIdleMonitor final : public IdleMonitor {
public:
    FirstAnsweringIdleMonitor(std::vector<std::unique_ptr<IdleSource>> inOrder, QObject* parent)
        : IdleMonitor(parent), _candidates(std::make_shared<Candidates>())
    {
        _candidates->inOrder = std::move(inOrder);
    }

    QCoro::Task<std::optional<qint64>> idleMs() override { return askThrough(_candidates); }

    QString mechanism() const override { return _candidates->chosen ? _candidates->chosen->name() : QString(); }

private:
    std::shared_ptr<Candidates> _candidates;
};

} // namespace

std::unique_ptr<IdleMonitor> IdleMonitor::forThisDesktop(QObject* parent)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    std::vector<std::unique_ptr<IdleSource>> inOrder;
    // XWayland counts only the input that reaches X windows: on Wayland it is never asked.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        inOrder.push_back(x11IdleSource(qgetenv("DISPLAY")));
    inOrder.push_back(mutterIdleSource(bus));
    inOrder.push_back(screenSaverIdleSource(bus));
    return std::make_unique<FirstAnsweringIdleMonitor>(std::move(inOrder), parent);
}
