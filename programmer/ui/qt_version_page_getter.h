#pragma once
// The version page over Qt Network: one HTTPS GET with the certificate and
// host name checked, the proxy the environment names, two time-outs and
// a cap on the body.
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "programmer/ui/version_check.h"

class QNetworkReply;

namespace quenlor {

class QtVersionPageGetter final : public VersionPageGetter {
public:
    // A non-empty `caCertificates` is the only trust the requests have, in
    // place of the system's store.
    explicit QtVersionPageGetter(QList<QSslCertificate> caCertificates = {});
    ~QtVersionPageGetter() override;
    QtVersionPageGetter(const QtVersionPageGetter&) = delete;
    QtVersionPageGetter& operator=(const QtVersionPageGetter&) = delete;

    void Get(const VersionPageRequest& request, Done done) override;
    void Abort() override;

    static constexpr const char* kUserAgent = "A WinHTTP Example/1.0";

private:
    // Runs a step for one of the reply's signals.
    void handle(const std::function<void()>& step);
    void onData();
    void onFinished();
    void fail(const std::string& error);
    // Ends the request and hands `reply` to its caller.
    void finish(VersionPageReply reply);
    void drop();

    QList<QSslCertificate> ca_;
    // One manager per request: dropping it closes the connection, which a
    // manager kept for reuse would leave open after an abort.
    QPointer<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    QTimer idle_;
    QTimer total_;
    Done done_;
    QByteArray body_;
    size_t maxBody_ = 0;
    // Tells a deferred answer from the request it belonged to.
    uint64_t generation_ = 0;
    int handling_ = 0;
};

}  // namespace quenlor
