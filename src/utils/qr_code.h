#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The modules of a QR code for a text: a square of dark and light cells, without the
// quiet zone (the one who draws it leaves that margin).
class QrCode {
public:
    // Error correction M: room for a damaged print, still small for keys and IDs.
    // Fails (MinerError) when the text does not fit any QR code.
    static QrCode encode(const QString& text);

    int size() const { return _size; }
    bool isDark(int x, int y) const { return _dark[std::size_t(y) * std::size_t(_size) + std::size_t(x)]; }

private:
    int _size = 0;
    std::vector<bool> _dark;
};
