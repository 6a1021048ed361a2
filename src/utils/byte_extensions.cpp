/*
 * Checks the width before handing over to appendLittleEndian, which does not; -2 in two bytes
 * becomes FE FF.
 */
#include "utils/byte_extensions.h"

#include "utils/miner_error.h"

namespace IntToBytes {

QByteArray toBytes(qint64 value, int size)
{
    if (size != 1 && size != 2 && size != 4 && size != 8)
        throw MinerError(QStringLiteral("Invalid size: %1").arg(size));
    QByteArray out;
    out.reserve(size);
    appendLittleEndian(out, quint64(value), size);
    return out;
}

} // namespace IntToBytes
