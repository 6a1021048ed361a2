// What the export dialogs show and hand out: the QR code as a scanner reads it off
// the screen and off a saved image, and the key on the clipboard only for a while.
#include "widgets/identity_export_dialog.h"

#include "support/await_task.h"
#include "support/folder_file_saver.h"
#include "support/ui_test_helpers.h"
#include "ui/clipboard.h"
#include "widgets/qr_code_view.h"
#include "widgets/snackbar.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What zbarimg reads from the image file, without the newline it adds; empty when nothing.
QString scannedFile(const QString& path)
{
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", path});
    zbar.waitForFinished(20000);
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QString scanned(const QImage& image)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("code.png");
    image.save(path);
    return scannedFile(path);
}

class ExportDialog : public ::testing::Test {
protected:
    ~ExportDialog() override { delete dialog; }
    void open(IdentityExportDialog* made)
    {
        dialog = made;
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    QrCodeView* code() const { return findNamed<QrCodeView>(dialog, "qrCode"); }
    QPushButton* copyButtonOf(const QString& box) const
    {
        return findNamed<QWidget>(dialog, box)->findChild<QPushButton*>("copyButton");
    }
    QString snackbarText() const { return Snackbar::of(dialog)->text(); }

    IdentityExportDialog* dialog = nullptr;
};

} // namespace

TEST_F(ExportDialog, GeneratedIdentityShowsItsKeyAsAQrCodeThatScansToExactlyTheWif)
{
    const Identity identity = awaitTask(Identity::generate("Main wallet"));
    const QString wif = *Identity::_getWIFPrivateKey(identity);
    open(IdentityExportDialog::forGenerated(identity, nullptr));
    EXPECT_EQ(dialog->objectName(), "exportIdentityDialog");
    EXPECT_EQ(labelText(dialog, "dialogHeaderTitle"), "Export Identity: Main wallet");
    EXPECT_EQ(labelText(findNamed<QWidget>(dialog, "privateKeyBox"), "copyableValue"), wif);
    EXPECT_EQ(labelText(findNamed<QWidget>(dialog, "profileIdBox"), "copyableValue"), identity.address);

    // As drawn on the screen, and as the image the menu copies or saves.
    EXPECT_EQ(scanned(code()->grab().toImage()), wif);
    EXPECT_EQ(scanned(code()->image()), wif);
    const QImage image = code()->image(4);
    for (int i = 0; i < QrCodeView::kQuietModules * 4; ++i)
        ASSERT_EQ(image.pixelColor(i, i), Qt::white) << "the quiet zone is four modules of white";
}

TEST_F(ExportDialog, ImportedIdentityShowsItsProfileIdAsAQrCodeAndSavesItAsPng)
{
    const QString id = "0x751e76e8199196d454941c45d1b3a323f1433bd6";
    open(IdentityExportDialog::forImported(Identity::importFromAddress("Cold wallet", id), nullptr));
    EXPECT_EQ(dialog->objectName(), "identityAddressDialog");
    EXPECT_EQ(labelText(dialog, "dialogHeaderTitle"), "Imported Identity: Cold wallet");
    EXPECT_EQ(findNamed<QWidget>(dialog, "privateKeyBox"), nullptr);
    EXPECT_EQ(scanned(code()->grab().toImage()), id);

    FolderFileSaver saver;
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), code()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(code(), &menuEvent);
    QMenu* menu = code()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* save = menu->findChild<QAction*>("saveImageAction");
    ASSERT_NE(save, nullptr);
    save->trigger();
    ASSERT_TRUE(waitUntil([&] { return !saver.lastPath.isEmpty(); }));
    EXPECT_EQ(saver.lastMediaType, "image/png");
    EXPECT_EQ(scannedFile(saver.lastPath), id);

    click(copyButtonOf("profileIdBox"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), id);
    EXPECT_EQ(snackbarText(), "Address copied to clipboard");
    menu->findChild<QAction*>("copyImageAction")->trigger();
    EXPECT_EQ(scanned(QGuiApplication::clipboard()->image()), id);
}

TEST_F(ExportDialog, CopiedKeyIsMarkedSecretAndLeavesTheClipboardAfterItsLifetime)
{
    Clipboard::setSecretLifetime(300);
    const Identity identity = awaitTask(Identity::generate("Main wallet"));
    const QString wif = *Identity::_getWIFPrivateKey(identity);
    open(IdentityExportDialog::forGenerated(identity, nullptr));
    QClipboard* clipboard = QGuiApplication::clipboard();

    click(copyButtonOf("privateKeyBox"));
    EXPECT_EQ(snackbarText(), "Private key copied to clipboard (cleared in 30 s)");
    EXPECT_EQ(clipboard->text(), wif);
    EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_TRUE(waitUntil([&] { return clipboard->text().isEmpty(); }, 3000)) << "the key is taken off again";

    // Copied again, then something else copied over it: that stays.
    click(copyButtonOf("privateKeyBox"));
    EXPECT_EQ(clipboard->text(), wif);
    clipboard->setText("the user's own text");
    QTest::qWait(600);
    EXPECT_EQ(clipboard->text(), "the user's own text");
}
