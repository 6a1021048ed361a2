/*
 * Shows a JSON text read-only and lets the user copy it or save it to a file. Both actions work
 * from the stored _json, not from the text field, and report through a snackbar while the dialog
 * stays open. Saving runs as a coroutine, so the dialog can be gone before it ends. An event
 * filter on the content widget rearranges the two action buttons as the width changes.
 */
#include "widgets/json_export_dialog.h"

#include "platform/file_saver.h"
#include "ui/clipboard.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/dialog_header.h"
#include "widgets/snackbar.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

JsonExportDialog::JsonExportDialog(QString json, QWidget* parent)
    : FormDialog(QStringLiteral("Export Identities"), parent, Buttons::Centred), _json(std::move(json))
{
    setObjectName("jsonExportDialog");
    content()->addWidget(new DialogHeader(QStringLiteral("Export Identities"), this));
    addText(QStringLiteral("Your identities have been exported as JSON. This export does NOT include private keys for "
                           "security reasons."),
            "successNote");
    // Reads the member because the json parameter has already been moved from.
    auto* text = new QPlainTextEdit(_json, this);
    text->setObjectName("jsonText");
    text->setAccessibleName(QStringLiteral("Exported identities (JSON)"));
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setMaximumHeight(300);
    text->setMinimumHeight(120);
    content()->addWidget(text);

    auto* copy = new QPushButton(Icons::copy(Look::kSeed), QStringLiteral("Copy to Clipboard"), this);
    copy->setObjectName("copyJsonButton");
    copy->setProperty("role", "secondary");
    connect(copy, &QPushButton::clicked, this, [this] {
        Clipboard::putText(_json);
        Snackbar::showMessage(this, QStringLiteral("JSON copied to clipboard"), Snackbar::Kind::Success);
    });
    auto* download = new QPushButton(Icons::download(Look::kSeed), QStringLiteral("Download JSON"), this);
    download->setObjectName("downloadJsonButton");
    download->setProperty("role", "secondary");
    // A click handler cannot await, so the task is handed to startDetached together with a
    // description of the work.
    connect(download, &QPushButton::clicked, this,
            [this] { startDetached(_download(), QStringLiteral("Saving the identities' JSON")); });
    _actions = new QBoxLayout(QBoxLayout::LeftToRight);
    _actions->addWidget(copy);
    _actions->addWidget(download);
    content()->addLayout(_actions);

    QPushButton* close = addButton(QStringLiteral("Close"), "primary", "closeDialogButton");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Installed after _actions exists, since the filter uses it on a resize. The resize below
    // comes last so that sizeHint covers the finished content.
    content()->parentWidget()->installEventFilter(this);
    resize(560, sizeHint().height());
}

bool JsonExportDialog::buttonsSideBySide() const
{
    return _actions->direction() == QBoxLayout::LeftToRight;
}

// The content's width, not the window's: it is what the buttons have to share.
bool JsonExportDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == content()->parentWidget()) {
        const QMargins margins = content()->contentsMargins();
        // The margins are taken off first: with 12 pixels on both sides, a width of 430 leaves 406
        // and keeps the buttons side by side, while 420 leaves 396 and stacks them.
        const int width = static_cast<QWidget*>(watched)->width() - margins.left() - margins.right();
        _actions->setDirection(width >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    // The event is passed on in either case, so the base class and the watched widget still get to
    // handle it.
    return FormDialog::eventFilter(watched, event);
}

// Saves the JSON under a suggested name that carries the current milliseconds, so exports made at
// different moments get different names. The bytes are made before the wait and do not depend on
// the dialog living on.
QCoro::Task<void> JsonExportDialog::_download()
{
    QPointer<JsonExportDialog> self(this);
    const QString fileName = QStringLiteral("quorix_identities_%1.json").arg(QDateTime::currentMSecsSinceEpoch());
    try {
        auto saving = FileSaver::instance().save(_json.toUtf8(), fileName, QStringLiteral("application/json"));
        const std::optional<QString> path = co_await std::move(saving);
        // After the wait the dialog may have been destroyed, so self is checked before this is
        // used. Without a path there is nothing to report, and the dialog stays silent.
        if (self && path)
            Snackbar::showMessage(this, QStringLiteral("JSON file saved successfully"), Snackbar::Kind::Success);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error saving file: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
}
