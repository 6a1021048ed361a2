#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class ToggleSwitch;

// A setting that is on or off: its title, a line under it, and a switch at the end.
// `toggled` comes only from the user; setChecked from the program says nothing.
//
// Named parts: the tile (the name the caller gives), tileTitle, tileSubtitle, tileSwitch.
class SwitchTile : public QWidget {
    Q_OBJECT
public:
    SwitchTile(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    void setSwitchEnabled(bool enabled);
    QLabel* subtitle() const { return _subtitle; }
    // A small mark (an icon) right after the title.
    void addBesideTitle(QWidget* mark);

signals:
    void toggled(bool checked);

private:
    QHBoxLayout* _titleRow;
    QLabel* _title;
    QLabel* _subtitle;
    ToggleSwitch* _switch;
};
