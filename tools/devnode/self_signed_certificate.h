#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// A throw-away certificate for localhost and 127.0.0.1, made fresh at every start so
// that no key is ever stored; clients trust it through the PEM the devnode writes.
class SelfSignedCertificate {
public:
    // Throws MinerError when OpenSSL cannot make the key or the certificate.
    static SelfSignedCertificate generate();

    QSslConfiguration serverConfiguration() const;
    // Writes the certificate alone, never the key. Throws MinerError on failure.
    void writeCertificatePem(const QString& path) const;

private:
    SelfSignedCertificate(QSslCertificate certificate, QSslKey key);

    QSslCertificate _certificate;
    QSslKey _key;
};
