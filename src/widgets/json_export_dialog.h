#pragma once

#include "widgets/form_dialog.h"

#include <qcoro/qcorotask.h>

class QBoxLayout;

// Shows all identities as JSON (profile IDs, never keys) and hands the text on: to the
// clipboard, or to a file "quorix_identities_{ms}.json" through the desktop's save
// dialog. It stays open after either. The two buttons stand side by side from 400
// pixels of width on, one above the other below that.
//
// Named parts: jsonExportDialog, dialogHeaderTitle, closeButton (header), jsonText,
// copyJsonButton, downloadJsonButton, closeDialogButton.
class JsonExportDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 400;

    JsonExportDialog(QString json, QWidget* parent);

    bool buttonsSideBySide() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> _download();

    QString _json;
    QBoxLayout* _actions;
};
