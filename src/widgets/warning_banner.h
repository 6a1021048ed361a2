#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// A red band across the screen for a problem that stays until it is solved, with an
// optional action that solves it. Hidden while it has nothing to say.
//
// Named parts: the banner's own name, warningText, warningAction.
class WarningBanner : public QFrame {
    Q_OBJECT
public:
    explicit WarningBanner(QWidget* parent = nullptr);

    // Shows the text; with an action label, a button that calls onAction.
    void showWarning(const QString& text, const QString& actionLabel = {},
                     std::function<void()> onAction = {});
    void clear();
    QString text() const;
    // The action is disabled while the work it started runs.
    void setActionEnabled(bool enabled);

private:
    QLabel* _text = nullptr;
    QPushButton* _action = nullptr;
    std::function<void()> _onAction;
};
