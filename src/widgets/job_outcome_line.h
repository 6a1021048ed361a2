#pragma once

#include "models/job_outcome.h"

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// One finished job, in one compact line at the top of the home screen, until the user
// dismisses it: a found ticket is easy to miss when its card simply disappears. A
// ticket the node did not take, or never answered for, offers "Re-broadcast".
//
// Named parts: outcomeLine_{jobId} (this, with the property "kind"), outcomeText (its
// tooltip holds the whole text when the line is too narrow), reBroadcastButton,
// dismissButton.
class JobOutcomeLine : public QFrame {
    Q_OBJECT
public:
    using Kind = JobOutcome::Kind;
    using Outcome = JobOutcome;

    explicit JobOutcomeLine(const Outcome& outcome, QWidget* parent = nullptr);

    void setOutcome(const Outcome& outcome);
    const Outcome& outcome() const { return _outcome; }
    // While a re-broadcast runs its button reads "Re-Broadcasting..." and is disabled.
    void setBusy(bool busy);

    static QString text(const Outcome& outcome);

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void reBroadcastRequested();
    void dismissed();

private:
    void _showText();

    Outcome _outcome;
    QLabel* _text;
    QPushButton* _reBroadcast;
};
