#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace IntToBytes {

// The low `size` bytes of the value's two's complement, little-endian. Only 1, 2, 4
// and 8 are accepted; any other size throws MinerError "Invalid size: {size}".
QByteArray toBytes(qint64 value, int size);

// The same, appended to `out` without a temporary; the size must already be valid.
inline void appendLittleEndian(QByteArray& out, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace IntToBytes
