#include "utils/qr_code.h"

#include "utils/miner_error.h"

#include <qrencode.h>

#include <memory>

QrCode QrCode::encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0: the smallest symbol the text fits in; 8-bit mode keeps the text exact.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!symbol)
        throw MinerError(QStringLiteral("The text cannot be shown as a QR code (%1 bytes)").arg(utf8.size()));
    QrCode code;
    code._size = symbol->width;
    code._dark.resize(std::size_t(symbol->width) * std::size_t(symbol->width));
    for (std::size_t i = 0; i < code._dark.size(); ++i)
        code._dark[i] = (symbol->data[i] & 1) != 0; // bit 0 is the module's colour
    return code;
}
