/*
 * Encodes a text as a QR code, paints it to fit the widget and exports it as a PNG. `setText`
 * holds the result in `_code`, and an empty `_code` drives the blank view, the null image and the
 * missing context menu. Screen and export share `paintModules` but choose their module size
 * separately, so the exported picture does not depend on the widget's size.
 */
#include "widgets/qr_code_view.h"

#include "platform/file_saver.h"
#include "ui/clipboard.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/accessible_factory.h"
#include "widgets/snackbar.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Whole modules only: a fractional module size blurs the edges a scanner looks for.
void paintModules(QPainter& painter, const QrCode& code, QPoint origin, int modulePixels)
{
    // With an origin of (32, 32) and 8 pixels to a module, module (3, 2) fills the square starting
    // at (56, 48).
    for (int y = 0; y < code.size(); ++y)
        for (int x = 0; x < code.size(); ++x)
            if (code.isDark(x, y))
                painter.fillRect(origin.x() + x * modulePixels, origin.y() + y * modulePixels, modulePixels,
                                 modulePixels, Qt::black);
}

} // namespace

QrCodeView::QrCodeView(const QString& text, QString fileName, Kind kind, QWidget* parent)
    : QWidget(parent), _fileName(std::move(fileName)), _kind(kind)
{
    AccessibleFactory::install(); // a picture, by the name the caller gives
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setText(text);
}

void QrCodeView::setText(const QString& text)
{
    // Cleared first, so that a text that fails to encode does not leave the previous code on show.
    _code.reset();
    try {
        _code = QrCode::encode(text);
    } catch (const MinerError&) {
        // An empty or oversized text: the view stays blank and says so.
    }
    update();
}

QImage QrCodeView::render(const QrCode& code, int modulePixels)
{
    // The quiet zone counts on both sides: 21 modules at 8 pixels give (21 + 8) * 8 = 232 pixels.
    const int side = (code.size() + 2 * kQuietModules) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    // A new `QImage` holds uninitialised pixels, and `paintModules` draws just the dark ones.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintModules(painter, code, {kQuietModules * modulePixels, kQuietModules * modulePixels}, modulePixels);
    return image;
}

QImage QrCodeView::image(int modulePixels) const
{
    return _code ? render(*_code, modulePixels) : QImage();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!_code) {
        painter.setPen(QColor(0x75, 0x75, 0x75));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No QR code"));
        return;
    }
    // The quiet zone is counted when choosing the module size but left out of `side`, so centring
    // the bare code leaves at least that margin when it fits. In a 220 by 220 view, 21 modules get
    // 220 / 29 = 7 pixels each, the code is 147 wide and starts at 36, beyond the 28 the zone
    // needs.
    const int modules = _code->size() + 2 * kQuietModules;
    // Integer division keeps modules whole; the floor of 1 stops a small view from painting
    // modules of no size.
    const int modulePixels = std::max(1, std::min(width(), height()) / modules);
    const int side = _code->size() * modulePixels;
    const QPoint origin((width() - side) / 2, (height() - side) / 2);
    paintModules(painter, *_code, origin, modulePixels);
}

void QrCodeView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!_code)
        return;
    // `popup` returns at once, so the menu lives on the heap and deletes itself when closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Copy image"), this, &QrCodeView::_copyImage);
    copy->setObjectName("copyImageAction");
    QAction* save = menu->addAction(QStringLiteral("Save image…"), this,
                                    [this] { startDetached(_saveImage(), QStringLiteral("Saving a QR code")); });
    save->setObjectName("saveImageAction");
    menu->popup(event->globalPos());
}

void QrCodeView::_copyImage()
{
    // Uses the default module size of `image()`. `_kind` goes to both the clipboard and the
    // message so that the two agree.
    Clipboard::putPng(pngOf(image()), _kind);
    Snackbar::showMessage(this, Clipboard::copiedMessage(QStringLiteral("QR code"), _kind), Snackbar::Kind::Success,
                          2000);
}

QCoro::Task<void> QrCodeView::_saveImage()
{
    QPointer<QrCodeView> self(this);
    try {
        // The PNG is made before the wait, so a later `setText` does not change what is saved.
        auto saving = FileSaver::instance().save(pngOf(image()), _fileName, QStringLiteral("image/png"));
        const std::optional<QString> path = co_await std::move(saving);
        // No path means no file to announce, so the view stays silent.
        if (self && path)
            Snackbar::showMessage(this, QStringLiteral("QR code saved"), Snackbar::Kind::Success, 2000);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error saving file: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
}
