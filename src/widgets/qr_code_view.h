#pragma once

#include "ui/clipboard.h"
#include "utils/qr_code.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// A QR code drawn black on white with whole-pixel modules at any size (so scanners
// read it off the screen) and a quiet zone of four modules around it. Its context
// menu copies the image or saves it as PNG; the image of a secret goes on the
// clipboard as a secret (see Clipboard).
//
// Named parts: the view (the name the caller gives); its menu's actions copyImageAction,
// saveImageAction.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuietModules = 4;

    using Kind = Clipboard::Kind;

    // `fileName` is offered when the image is saved.
    QrCodeView(const QString& text, QString fileName, Kind kind, QWidget* parent = nullptr);

    // Blank (and saying so) while the text is empty.
    void setText(const QString& text);

    // The code with its quiet zone, `modulePixels` to a module; a null image when the
    // text could not be encoded.
    QImage image(int modulePixels = 8) const;
    static QImage render(const QrCode& code, int modulePixels);

    QSize sizeHint() const override { return {220, 220}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void _copyImage();
    QCoro::Task<void> _saveImage();

    std::optional<QrCode> _code;
    QString _fileName;
    Kind _kind;
};
