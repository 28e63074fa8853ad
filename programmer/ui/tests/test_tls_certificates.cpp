/*
 * Builds a throwaway P-256 certificate authority in memory with OpenSSL and hands what it issues
 * to Qt as certificate and key objects. makeKey and makeCertificate create keys and X.509 v3
 * certificates. A null issuer gives the self-signed CA with CA:TRUE; otherwise the result is a
 * serverAuth leaf carrying the given subject alternative name and signed by the CA key.
 * ThrowawayCa::Impl keeps the CA key and certificate for the object's lifetime, along with the
 * serial counter that issueServer advances. Each OpenSSL failure becomes a std::runtime_error
 * through check, and PEM text in a memory BIO carries objects across to QSslCertificate and
 * QSslKey.
 */
#include "programmer/ui/tests/test_tls_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <stdexcept>

namespace quenlor {

namespace {

// Deleters let unique_ptr release OpenSSL objects with their own free functions, including when
// check throws halfway through building a certificate.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate set-up failed: ") + what);
}

Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// Values use OpenSSL's configuration syntax. The context links subject and issuer so that "hash"
// and "keyid:always" compute key identifiers from the right certificates. X509_add_ext stores a
// copy, so the local extension is freed afterwards.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Signed by `issuerKey` under `issuer`'s name; self-signed when `issuer` is null.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                     const std::string& subjectAltName) {
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    X509* x = cert.get();
    // The value 2 means X.509 v3, which is required for the extensions added below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // The certificate is valid from one hour before creation to 24 hours after, so it is already
    // valid when a test uses it straight away.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    // A self-signed certificate is its own issuer, so the issuer name repeats its CN and the
    // extension context points back at itself.
    X509* signer = issuer ? issuer : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    addExtension(x, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExtension(x, signer, NID_authority_key_identifier, "keyid:always");
        addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(x, signer, NID_ext_key_usage, "serverAuth");
        // A value OpenSSL cannot parse, such as one without an "IP:" or "DNS:" prefix, makes
        // addExtension throw.
        addExtension(x, signer, NID_subject_alt_name, subjectAltName);
    } else {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // With no issuerKey the certificate signs itself with its own key. X509_sign returns the
    // signature length, so any value above 0 counts as success.
    check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

// The callback writes into a memory BIO, and any return other than 1 counts as failure. The BIO's
// bytes are copied into the QByteArray before BIO_free releases them.
QByteArray pem(const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(bio != nullptr, "PEM buffer");
    if (write(bio) != 1) {
        BIO_free(bio);
        check(false, "PEM");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray out(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return out;
}

QSslCertificate toQt(X509* cert) {
    return QSslCertificate(pem([cert](BIO* b) { return PEM_write_bio_X509(b, cert); }), QSsl::Pem);
}

QSslKey toQt(EVP_PKEY* key) {
    const QByteArray text =
        pem([key](BIO* b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    // The key is declared as elliptic curve to match makeKey's P-256 keys, and the PEM is written
    // unencrypted.
    return QSslKey(text, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
}

}  // namespace

struct ThrowawayCa::Impl {
    Key key = makeKey();
    // Declaration order matters here: key is initialised before cert, so cert's initializer can
    // sign with it.
    Cert cert = makeCertificate(key.get(), "Throwaway test CA", 1, nullptr, nullptr, {});
    // The counter is mutable so the const issueServer can advance it. It starts at 2 because the
    // CA holds serial 1, so certificates from one CA never share a serial.
    mutable long serial = 2;
};

ThrowawayCa::ThrowawayCa() : impl_(std::make_unique<Impl>()) {}
ThrowawayCa::~ThrowawayCa() = default;

QSslCertificate ThrowawayCa::certificate() const { return toQt(impl_->cert.get()); }

TlsIdentity ThrowawayCa::issueServer(const std::string& subjectAltName) const {
    Key key = makeKey();
    Cert cert = makeCertificate(key.get(), "test server", impl_->serial++, impl_->cert.get(), impl_->key.get(),
                                subjectAltName);
    return {toQt(cert.get()), toQt(key.get())};
}

}  // namespace quenlor
