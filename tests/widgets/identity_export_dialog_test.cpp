// What the export dialogs show and hand out: the QR code as a scanner reads it off
// the screen and off a saved image, the key (as text or as its QR code) on the
// clipboard only for a while, and never the key in what assistive technology reads.
#include "widgets/identity_export_dialog.h"

#include "support/await_task.h"
#include "support/folder_file_saver.h"
#include "support/ui_test_helpers.h"
#include "ui/clipboard.h"
#include "widgets/qr_code_view.h"
#include "widgets/message_line.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The private key 1, as older records kept it and as the dialog shows it.
const QString kKeyHex = QString(63, u'0') + u'1';
const QString kKeyWif = "KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn";

Identity keyOne()
{
    return Identity{.id = "1", .name = "Main wallet", .privateKey = kKeyHex,
                    .publicKey = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
                    .address = "751e76e8199196d454941c45d1b3a323f1433bd6", .createdAt = LocalDateTime::now()};
}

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
    QString messageText() const { return MessageLine::of(dialog)->text(); }
    // The QR code's context menu, as a right click opens it.
    QMenu* qrMenu() const
    {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), code()->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(code(), &menuEvent);
        return code()->findChild<QMenu*>();
    }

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

// A profile ID as long as a key (66 digits) shows on one line, and in view, as the
// dialog opens: nothing cut, nothing to scroll to.
TEST_F(ExportDialog, TheProfileIdShowsWholeWhenItOpens)
{
    Identity identity = keyOne();
    identity.address = identity.publicKey.value();
    ASSERT_EQ(identity.address.size(), 66);
    open(IdentityExportDialog::forGenerated(identity, nullptr));
    const auto* value = findNamed<QWidget>(dialog, "profileIdBox")->findChild<QLabel*>("copyableValue");
    ASSERT_TRUE(waitUntil([&] { return value->isVisible() && value->width() > 0; }));
    EXPECT_LE(value->fontMetrics().horizontalAdvance(identity.address), value->contentsRect().width())
        << "on one line";
    EXPECT_GE(value->height(), value->heightForWidth(value->width()));
    EXPECT_EQ(value->visibleRegion().boundingRect(), value->rect()) << "in view without scrolling";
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
    QMenu* menu = qrMenu();
    ASSERT_NE(menu, nullptr);
    QAction* save = menu->findChild<QAction*>("saveImageAction");
    ASSERT_NE(save, nullptr);
    save->trigger();
    ASSERT_TRUE(waitUntil([&] { return !saver.lastPath.isEmpty(); }));
    EXPECT_EQ(saver.lastMediaType, "image/png");
    EXPECT_EQ(scannedFile(saver.lastPath), id);

    click(copyButtonOf("profileIdBox"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), id);
    EXPECT_EQ(messageText(), "Address copied to clipboard");
    menu->findChild<QAction*>("copyImageAction")->trigger();
    EXPECT_EQ(scanned(QGuiApplication::clipboard()->image()), id);
    EXPECT_EQ(messageText(), "QR code copied to clipboard");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"))
        << "a profile ID is no secret";
}

// Both ways the key leaves the dialog: the copy button (as text) and the QR code's
// menu (as an image).
TEST_F(ExportDialog, CopiedKeyIsMarkedSecretAndLeavesTheClipboardAfterItsLifetime)
{
    constexpr int lifetimeMs = 300;
    Clipboard::setSecretLifetime(lifetimeMs);
    open(IdentityExportDialog::forGenerated(keyOne(), nullptr));
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Way {
        const char* name;
        std::function<void()> copy;
        QString message;
        std::function<QString()> read; // the key as the clipboard holds it
    };
    const Way ways[] = {
        {"copy button", [&] { click(copyButtonOf("privateKeyBox")); },
         "Private key copied to clipboard (cleared in 30 s)", [&] { return clipboard->text(); }},
        {"QR code's Copy image", [&] { qrMenu()->findChild<QAction*>("copyImageAction")->trigger(); },
         "QR code copied to clipboard (cleared in 30 s)", [&] { return scanned(clipboard->image()); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        clipboard->clear();
        way.copy();
        EXPECT_EQ(messageText(), way.message);
        EXPECT_EQ(way.read(), kKeyWif);
        ASSERT_NE(clipboard->mimeData(), nullptr);
        EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
        EXPECT_TRUE(waitUntil([&] { return !clipboard->mimeData() || clipboard->mimeData()->formats().isEmpty(); }, 5000))
            << "the key is taken off again";

        // Copied again, then something else copied over it: that stays.
        way.copy();
        EXPECT_EQ(way.read(), kKeyWif);
        clipboard->setText("the user's own text");
        EXPECT_FALSE(waitUntil([&] { return clipboard->text() != "the user's own text"; }, 3 * lifetimeMs))
            << "what the user copied was taken off";
    }
}

namespace {

// One part of the dialog as assistive technology sees it.
struct Exposed {
    QAccessible::Role role;
    QString name;
    QStringList texts; // everything it reads out or shows on hovering
    bool shown;
};

void collect(QAccessibleInterface* node, QList<Exposed>& into)
{
    Exposed part{node->role(), node->text(QAccessible::Name), {}, !node->state().invisible};
    for (const QAccessible::Text text : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
        part.texts << node->text(text);
    if (const auto* widget = qobject_cast<const QWidget*>(node->object()))
        part.texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
                   << widget->whatsThis();
    if (QAccessibleValueInterface* value = node->valueInterface())
        part.texts << value->currentValue().toString();
    if (QAccessibleTextInterface* text = node->textInterface())
        part.texts << text->text(0, text->characterCount());
    into << part;
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), into);
}

QList<Exposed> accessibleTree(QWidget* root)
{
    QList<Exposed> tree;
    collect(QAccessible::queryAccessibleInterface(root), tree);
    return tree;
}

} // namespace

TEST_F(ExportDialog, AssistiveTechnologyHearsWhatEachPartIsButNeverTheKey)
{
    struct Case {
        const char* name;
        std::function<IdentityExportDialog*()> make;
        QStringList names; // among the controls' names
    };
    const Case cases[] = {
        {"generated", [] { return IdentityExportDialog::forGenerated(keyOne(), nullptr); },
         {"Private key (WIF)", "Copy private key", "QR code of the private key", "Profile ID", "Copy profile ID",
          "Close"}},
        {"imported", [] { return IdentityExportDialog::forImported(Identity::importFromAddress("Cold", keyOne().address), nullptr); },
         {"Profile ID", "Copy profile ID", "QR code of the profile ID", "Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete dialog;
        open(c.make());
        const QList<Exposed> tree = accessibleTree(dialog);
        QStringList controls; // their names
        for (const Exposed& part : tree) {
            for (const QString& text : part.texts) {
                EXPECT_FALSE(text.contains(kKeyWif, Qt::CaseInsensitive)) << "the key as WIF: " << part.name.toStdString();
                EXPECT_FALSE(text.contains(kKeyHex, Qt::CaseInsensitive)) << "the key as hex: " << part.name.toStdString();
            }
            // What a user reaches and hears, as against the panes that hold it.
            const bool control = part.role == QAccessible::PushButton || part.role == QAccessible::StaticText
                || part.role == QAccessible::Graphic;
            if (part.shown && control) {
                EXPECT_FALSE(part.name.isEmpty()) << "a part of role " << part.role << " has no name";
                controls << part.name;
            }
        }
        for (const QString& name : c.names)
            EXPECT_TRUE(controls.contains(name)) << name.toStdString() << " in " << controls.join(" | ").toStdString();
    }
}
