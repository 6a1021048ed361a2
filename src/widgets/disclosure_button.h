#pragma once

#include <QToolButton>

class QLabel;

// The header of a part that opens and closes: its title and a chevron in one control,
// so a click anywhere on the header toggles it, and so do Space and Enter once it has
// the focus. Checked while open.
class DisclosureButton : public QToolButton {
    Q_OBJECT
public:
    explicit DisclosureButton(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _showChevron(bool open);

    QLabel* _title;
    QLabel* _chevron;
};
