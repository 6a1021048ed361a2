/*
 * Builds a title row with a close button above a divider line; the title takes the spare width,
 * which keeps the button at the right edge.
 */
#include "widgets/dialog_header.h"

#include "ui/icons.h"
#include "ui/look.h"
#include "widgets/elided_label.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

DialogHeader::DialogHeader(const QString& title, QDialog* dialog) : QWidget(dialog)
{
    auto* name = new ElidedLabel(title, this);
    name->setObjectName("dialogHeaderTitle");
    auto* close = new QPushButton(Icons::close(Look::kNeutral), QString(), this);
    close->setObjectName("closeButton");
    close->setProperty("role", "icon");
    close->setToolTip(QStringLiteral("Close"));
    // The button has an icon and no text, so screen readers need this name.
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIconSize(QSize(18, 18));
    // Push buttons in a dialog are auto-default, so without this Enter could press Close and
    // reject the dialog.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* divider = new QFrame(this);
    divider->setProperty("role", "divider");
    divider->setFrameShape(QFrame::HLine);

    auto* row = new QHBoxLayout;
    row->addWidget(name, 1);
    row->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(divider);
}
