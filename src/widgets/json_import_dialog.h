#pragma once

#include "widgets/form_dialog.h"

#include <qcoro/qcorotask.h>

class BusySpinner;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Imports identities (their profile IDs, never keys) from a JSON file the user picks
// or from pasted text. Closes once the import has been stored; a failed import leaves
// it open with its text and says why.
//
// Named parts: jsonImportDialog, chosenFileName, browseButton, jsonField, importSpinner,
// cancelButton, importButton.
class JsonImportDialog : public FormDialog {
    Q_OBJECT
public:
    explicit JsonImportDialog(QWidget* parent);

    // How many identities the import added (after it closed the dialog).
    int importedCount() const { return _importedCount; }

private:
    QCoro::Task<void> _browse();
    QCoro::Task<void> _import();
    void _setImporting(bool importing);

    QLabel* _fileName;
    QPushButton* _browseButton;
    QPlainTextEdit* _json;
    BusySpinner* _spinner;
    QPushButton* _importButton;
    int _importedCount = 0;
};
