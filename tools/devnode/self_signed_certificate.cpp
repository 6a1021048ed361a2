/*
 * Makes a P-256 key and a certificate signed with that same key in OpenSSL, then passes both to Qt
 * as PEM text. generate() runs the whole path, and require() turns a failed step into MinerError,
 * so a half-made certificate is not returned. The finished object supplies the server's TLS
 * configuration and writes out the certificate.
 */
#include "self_signed_certificate.h"

#include "utils/miner_error.h"

#include <QSaveFile>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Counted from now, not from the backdated start, so the certificate spans 30 days and one hour in
// all.
constexpr long kValiditySeconds = 30L * 24 * 60 * 60;
// Allows for a client clock slightly behind ours.
constexpr long kBackdateSeconds = 60L * 60;

// The free function is a template argument, so the deleter stores nothing. unique_ptr skips it for
// null, so a failed allocation needs no special care.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter<BIGNUM, BN_free>>;
using ExtensionPtr =
    std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION, X509_EXTENSION_free>>;

void require(bool ok, const char* step)
{
    if (!ok)
        throw MinerError(QStringLiteral("Cannot make the TLS certificate: %1 failed")
                             .arg(QLatin1StringView(step)));
}

// Every start issues under the same name, and issuer plus serial identifies a certificate, so a
// fixed serial would make different certificates look like one.
void setRandomSerial(X509* cert)
{
    const BignumPtr serial(BN_new());
    require(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1,
            "serial number");
    // X509_get_serialNumber returns the certificate's own integer, which is filled in place and
    // must not be freed.
    require(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr,
            "serial number");
}

void addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate because it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so `extension` still frees its own object; -1 appends at the
    // end.
    require(extension && X509_add_ext(cert, extension.get(), -1) == 1, value);
}

CertPtr makeCertificate(EVP_PKEY* key)
{
    CertPtr cert(X509_new());
    require(cert && X509_set_version(cert.get(), X509_VERSION_3) == 1, "X509_new");
    setRandomSerial(cert.get());
    require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBackdateSeconds)
                && X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds),
            "validity");
    require(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
    // This pointer belongs to the certificate: adding an entry edits the subject directly, and
    // nothing here frees it.
    X509_NAME* name = X509_get_subject_name(cert.get());
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("localhost"), -1,
                                       -1, 0) == 1,
            "subject name");
    // Copies the name, so the subject must be complete by now; a self-signed certificate needs the
    // two to match.
    require(X509_set_issuer_name(cert.get(), name) == 1, "issuer name");
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    // Clients match the host they dialled against this list, and an IP address does not match a
    // DNS entry, so both forms are listed.
    addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    // Must come last, since the signature covers all the fields set above. It returns the
    // signature's length, or 0 on failure.
    require(X509_sign(cert.get(), key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

template <typename Writer>
QByteArray pem(Writer write)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()) == 1, "PEM encoding");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the BIO's buffer, so the bytes are copied before the BIO is freed on
    // return.
    return QByteArray(data, qsizetype(size));
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(QSslCertificate certificate, QSslKey key)
    : _certificate(std::move(certificate)), _key(std::move(key))
{
}

SelfSignedCertificate SelfSignedCertificate::generate()
{
    const KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EC P-256 key generation");
    const CertPtr cert = makeCertificate(key.get());
    const QByteArray certPem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    const QByteArray keyPem = pem([&](BIO* bio) {
        // The null cipher leaves the PEM unencrypted, so QSslKey can load it without a passphrase.
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    SelfSignedCertificate result(QSslCertificate(certPem, QSsl::Pem),
                                 QSslKey(keyPem, QSsl::Ec, QSsl::Pem));
    // Qt's constructors report unusable PEM by giving null objects rather than throwing.
    require(!result._certificate.isNull() && !result._key.isNull(), "loading into Qt");
    return result;
}

QSslConfiguration SelfSignedCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(_certificate);
    configuration.setPrivateKey(_key);
    // The server does not ask clients for certificates.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

void SelfSignedCertificate::writeCertificatePem(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed write
    // leaves an earlier certificate in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(_certificate.toPem()) < 0 || !file.commit())
        throw MinerError(QStringLiteral("Cannot write the certificate to %1: %2")
                             .arg(path, file.errorString()));
}
