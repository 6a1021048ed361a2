#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a knob, blue when on. Checkable; the user
// flips it with a click or the space bar.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
