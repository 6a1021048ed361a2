/*
 * Prepares the expected credentials once in the constructor and compares them with what a
 * request's header decodes to.
 */
#include "basic_auth.h"

BasicAuth::BasicAuth(const QString& user, const QString& password)
{
    if (!user.isEmpty())
        _expected = (user + u':' + password).toUtf8();
}

bool BasicAuth::accepts(const QByteArray& authorization) const
{
    if (!enabled())
        return true;
    const QByteArray value = authorization.trimmed();
    const qsizetype space = value.indexOf(' ');
    // The scheme name is matched in any letter case, and a header without a space is refused.
    if (space < 0 || value.left(space).toLower() != "basic")
        return false;
    // Strict decoding gives no result for malformed Base64, so such a header is refused rather
    // than partly decoded.
    const auto decoded = QByteArray::fromBase64Encoding(value.mid(space + 1).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded && *decoded == _expected;
}
