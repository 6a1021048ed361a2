#pragma once

#include <QByteArray>
#include <QString>

// HTTP Basic authentication against one user name and password. Without a user name
// every request is let in, as a node without authentication would.
class BasicAuth {
public:
    BasicAuth(const QString& user, const QString& password);

    bool enabled() const { return !_expected.isEmpty(); }
    // `authorization` is the raw value of the request's Authorization header.
    bool accepts(const QByteArray& authorization) const;

private:
    QByteArray _expected; // "user:password" as UTF-8, empty when disabled
};
