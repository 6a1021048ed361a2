/*
 * Collects JSON from a file or from pasted text and passes it to IdentityService for import. Both
 * ways meet in the text field: _browse only loads the file into it, and _import reads nothing
 * else, so the user can look at or edit a file's content first. Both are coroutines started from
 * button clicks, and they check after waiting that the dialog still exists. A successful import
 * stores the count and closes the dialog; a failed one makes the buttons usable again.
 */
#include "widgets/json_import_dialog.h"

#include "platform/file_opener.h"
#include "services/identity_service.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/busy_spinner.h"
#include "widgets/snackbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

JsonImportDialog::JsonImportDialog(QWidget* parent) : FormDialog(QStringLiteral("Import Identities from JSON"), parent)
{
    setObjectName("jsonImportDialog");
    addText(QStringLiteral("Option 1: Select a JSON file"), "sectionTitle");
    _fileName = new QLabel(QStringLiteral("No file selected"), this);
    _fileName->setObjectName("chosenFileName");
    _fileName->setProperty("role", "fileBox");
    _fileName->setProperty("chosen", false);
    _browseButton = new QPushButton(QStringLiteral("Browse"), this);
    _browseButton->setObjectName("browseButton");
    _browseButton->setProperty("role", "secondary");
    // Inside a dialog push buttons are auto-default, so Enter could otherwise press Browse.
    _browseButton->setAutoDefault(false);
    connect(_browseButton, &QPushButton::clicked, this,
            [this] { startDetached(_browse(), QStringLiteral("Choosing a JSON file")); });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(_fileName, 1);
    fileRow->addWidget(_browseButton);
    content()->addLayout(fileRow);

    addText(QStringLiteral("Option 2: Paste JSON content"), "sectionTitle");
    _json = new QPlainTextEdit(this);
    _json->setObjectName("jsonField");
    _json->setAccessibleName(QStringLiteral("JSON content"));
    _json->setPlaceholderText(QStringLiteral("Paste JSON here"));
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
    // field.
    _json->setTabChangesFocus(true);
    const int line = _json->fontMetrics().lineSpacing();
    // Room for three to six lines of text plus 14 pixels: at a line spacing of 16 that is 62 to
    // 110 pixels.
    _json->setMinimumHeight(line * 3 + 14);
    _json->setMaximumHeight(line * 6 + 14);
    _json->setMinimumWidth(420);
    content()->addWidget(_json);
    addText(QStringLiteral("Note: This will only import the profile IDs of identities. Private keys are never imported."),
            "warningNote");
    _spinner = new BusySpinner(24, this);
    _spinner->setObjectName("importSpinner");
    _spinner->hide();
    content()->addWidget(_spinner, 0, Qt::AlignHCenter);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), "secondary", "cancelButton");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    _importButton = addButton(QStringLiteral("Import"), "primary", "importButton");
    connect(_importButton, &QPushButton::clicked, this,
            [this] { startDetached(_import(), QStringLiteral("Importing identities from JSON")); });
}

// Loads a chosen file into the text field, replacing what was there. It does not start the import.
QCoro::Task<void> JsonImportDialog::_browse()
{
    QPointer<JsonImportDialog> self(this);
    try {
        auto opening = FileOpener::instance().open(QStringLiteral("json"));
        const std::optional<FileOpener::OpenedFile> file = co_await std::move(opening);
        // self is tested before the widgets are touched, as the dialog may have gone while the
        // user was choosing. With no file the label and the text stay as they were.
        if (!self || !file)
            co_return;
        _fileName->setText(file->fileName);
        _fileName->setProperty("chosen", true);
        // Polishing makes the style look at the changed "chosen" property.
        _fileName->style()->polish(_fileName);
        _json->setPlainText(QString::fromUtf8(file->bytes));
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error selecting file: %1").arg(userText(e)),
                                  Snackbar::Kind::Error);
    }
}

// Runs the import on the trimmed text and either closes the dialog or shows the error and leaves
// the text in place for another try.
QCoro::Task<void> JsonImportDialog::_import()
{
    const QString json = _json->toPlainText().trimmed();
    // Text made of spaces and line breaks counts as empty after trimming. Returning before
    // _setImporting means there is no busy state to undo.
    if (json.isEmpty()) {
        Snackbar::showMessage(this, QStringLiteral("Please enter JSON data or select a file"), Snackbar::Kind::Info);
        co_return;
    }
    QPointer<JsonImportDialog> self(this);
    // Set before the wait, so that a second click cannot start another import while this one runs.
    _setImporting(true);
    try {
        auto importing = IdentityService::_instance().importIdentitiesFromJson(json);
        const QList<Identity> added = co_await std::move(importing);
        if (!self)
            co_return;
        // Stored before accept(), because accept() emits signals whose receivers may read
        // importedCount().
        _importedCount = int(added.size());
        accept();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // Only the failure path ends the busy state; after a success the dialog is closed.
        _setImporting(false);
        Snackbar::showMessage(this, userText(e),
                              Snackbar::Kind::Error);
    }
}

// Switches the buttons and the spinner together. Browse is disabled too, so that no file replaces
// the text while it is being imported.
void JsonImportDialog::_setImporting(bool importing)
{
    _browseButton->setEnabled(!importing);
    _importButton->setEnabled(!importing);
    _spinner->setVisible(importing);
}
