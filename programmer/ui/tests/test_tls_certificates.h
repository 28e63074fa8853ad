#pragma once
// A throwaway certificate authority made at run time, so no key is ever
// committed and nothing expires: it issues server certificates for tests.
#include <QSslCertificate>
#include <QSslKey>
#include <memory>
#include <string>

namespace quenlor {

struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

class ThrowawayCa {
public:
    ThrowawayCa();
    ~ThrowawayCa();
    ThrowawayCa(const ThrowawayCa&) = delete;
    ThrowawayCa& operator=(const ThrowawayCa&) = delete;

    QSslCertificate certificate() const;
    // A server certificate with the given subject alternative name, for
    // example "IP:127.0.0.1" or "DNS:other.example", signed by this CA.
    TlsIdentity issueServer(const std::string& subjectAltName) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quenlor
