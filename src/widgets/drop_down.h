#pragma once

#include <QComboBox>

// A combo box with a plain chevron instead of the boxed arrow that the style sheet's
// rounded frame leaves it with.
class DropDown : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
