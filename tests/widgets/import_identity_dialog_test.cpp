// The import-by-profile-ID dialog while the import it was handed runs, fails and succeeds.
#include "widgets/import_identity_dialog.h"

#include "support/ui_test_helpers.h"
#include "utils/miner_error.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace {

// An import that ends only when the test lets it, failing or not.
class HeldImport {
public:
    HeldImport() { _release.setSingleShot(true); }

    ImportIdentityDialog::Import operation()
    {
        return [this](QString name, QString profileId) {
            calls << name + " | " + profileId;
            return _run(this, name, profileId);
        };
    }
    void end(bool fail)
    {
        _fail = fail;
        _release.start(0);
    }

    QStringList calls;

private:
    static QCoro::Task<Identity> _run(HeldImport* self, QString name, QString profileId)
    {
        co_await qCoro(&self->_release, &QTimer::timeout);
        if (self->_fail)
            throw MinerError(QStringLiteral("The store is locked"));
        co_return Identity::importFromAddress(name, profileId);
    }

    QTimer _release;
    bool _fail = false;
};

} // namespace

TEST(ImportIdentityDialog, StaysOpenWhileTheImportRunsAndAfterAFailureKeepsWhatWasTyped)
{
    HeldImport held;
    ImportIdentityDialog dialog(held.operation(), nullptr);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    auto* import = findNamed<QPushButton>(&dialog, "importButton");
    auto* cancel = findNamed<QPushButton>(&dialog, "cancelButton");
    retype(&dialog, "identityNameField", "  Cold wallet ");
    findNamed<QPlainTextEdit>(&dialog, "profileIdField")->setPlainText("751e76e8199196d454941c45d1b3a323f1433bd6");

    for (const bool fail : {true, false}) {
        click(import);
        ASSERT_EQ(held.calls.size(), fail ? 1 : 2);
        EXPECT_EQ(held.calls.last(), "Cold wallet | 751e76e8199196d454941c45d1b3a323f1433bd6") << "the name trimmed";
        EXPECT_FALSE(import->isEnabled());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_FALSE(findNamed<QWidget>(&dialog, "importSpinner")->isHidden());
        click(import);
        dialog.reject(); // as Escape and the window's close button do
        EXPECT_TRUE(dialog.isVisible()) << "closed while the import runs";
        EXPECT_EQ(held.calls.size(), fail ? 1 : 2) << "sent twice";

        held.end(fail);
        ASSERT_TRUE(waitUntil([&] { return !dialog.isImporting(); }));
        if (fail) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(finished.isEmpty());
            const QLabel* error = findNamed<QLabel>(&dialog, "importError");
            EXPECT_FALSE(error->isHidden());
            EXPECT_EQ(error->text(), "Error importing identity: The store is locked");
            EXPECT_EQ(findNamed<QLineEdit>(&dialog, "identityNameField")->text(), "  Cold wallet ");
            EXPECT_EQ(dialog.profileId(), "751e76e8199196d454941c45d1b3a323f1433bd6");
            EXPECT_TRUE(import->isEnabled() && cancel->isEnabled());
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished.first().first().toInt(), QDialog::Accepted);
    EXPECT_TRUE(findNamed<QLabel>(&dialog, "importError")->isHidden()) << "the old failure was cleared";
}
