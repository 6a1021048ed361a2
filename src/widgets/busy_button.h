#pragma once

#include <QIcon>
#include <QPushButton>

class BusySpinner;
class QLabel;

// A button whose icon turns into a spinner while the work it started runs; it cannot
// be pressed again until the work ends.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QLabel* _icon;
    BusySpinner* _spinner;
    QLabel* _text;
    bool _busy = false;
};
