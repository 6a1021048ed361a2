/*
 * Lays out a title over a subtitle with a switch at the end of the row. The switch holds the only
 * copy of the on/off state, and the tile passes reads and changes on to it.
 */
#include "widgets/switch_tile.h"

#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SwitchTile::SwitchTile(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    _title = new QLabel(title, this);
    _title->setObjectName("tileTitle");
    _subtitle = new QLabel(subtitle, this);
    _subtitle->setObjectName("tileSubtitle");
    _subtitle->setWordWrap(true);
    _switch = new ToggleSwitch(this);
    _switch->setObjectName("tileSwitch");
    _switch->setAccessibleName(title);
    _switch->setAccessibleDescription(subtitle);
    // Connected to clicked and not to the button's own toggled, which setChecked emits too; so
    // changes from the program stay silent.
    connect(_switch, &ToggleSwitch::clicked, this, &SwitchTile::toggled);

    _titleRow = new QHBoxLayout;
    _titleRow->setSpacing(6);
    _titleRow->addWidget(_title);
    // This stretch has to stay the row's last item: addBesideTitle counts on it.
    _titleRow->addStretch(1);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addLayout(_titleRow);
    text->addWidget(_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->addLayout(text, 1);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
}

bool SwitchTile::isChecked() const
{
    return _switch->isChecked();
}

void SwitchTile::setChecked(bool checked)
{
    _switch->setChecked(checked);
}

void SwitchTile::setSwitchEnabled(bool enabled)
{
    _switch->setEnabled(enabled);
}

void SwitchTile::addBesideTitle(QWidget* mark)
{
    mark->setParent(this);
    // Goes in just before the stretch. With title and stretch the count is 2, so a first mark
    // lands at index 1 and a second at index 2, to the right of the first.
    _titleRow->insertWidget(_titleRow->count() - 1, mark);
}
