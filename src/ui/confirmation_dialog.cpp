#include "ui/confirmation_dialog.h"

#include "ui/dialog_answer.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmationDialog::ConfirmationDialog(const Texts& texts, QWidget* parent)
    : QDialog(parent), _cancel(new QPushButton(texts.cancel, this))
{
    setWindowTitle(texts.title);
    auto* message = new QLabel(texts.message, this);
    message->setObjectName("confirmationMessage");
    message->setWordWrap(true);
    // Wide enough that the window manager's title bar, with its buttons beside it, shows
    // the whole question and the application's name that the title bar adds.
    QFont titleFont = font();
    titleFont.setBold(true);
    const QString shownTitle = texts.title + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    message->setMinimumWidth(std::max(320, QFontMetrics(titleFont).horizontalAdvance(shownTitle) + 96));

    auto* confirm = new QPushButton(texts.confirm, this);
    confirm->setObjectName("confirmButton");
    confirm->setProperty("role", texts.destructive ? "destructive" : "primary");
    _cancel->setObjectName("cancelButton");
    _cancel->setProperty("role", "secondary");
    // Enter presses the focused button; with nothing moved, that is Cancel.
    _cancel->setDefault(true);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    buttons->addWidget(confirm);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(20);
    column->addWidget(message);
    column->addLayout(buttons);
}

QCoro::Task<bool> ConfirmationDialog::ask(QWidget* parent, Texts texts, QString objectName)
{
    auto* dialog = new ConfirmationDialog(texts, parent);
    dialog->setObjectName(objectName);
    auto answer = acceptedDialog(dialog);
    dialog->_cancel->setFocus();
    const ConfirmationDialog* confirmed = co_await std::move(answer);
    co_return confirmed != nullptr;
}
