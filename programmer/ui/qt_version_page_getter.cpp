/*
 * Fetches one page over HTTPS with Qt Network and reports the result at most once through the
 * caller's `Done`, never after `Abort`. `Get` builds the URL and TLS settings, makes a fresh
 * manager with the proxy the environment names, and connects the reply's signals through `handle`.
 * `onData` restarts the idle timer and enforces the body cap, and `onFinished` checks the error
 * and the status. `fail` and `finish` hand the answer over after `drop` has reset all request
 * state. `generation_` voids deferred answers of earlier requests, and `handling_` delays deleting
 * the manager while one of its reply's signals is running.
 */
#include "programmer/ui/qt_version_page_getter.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include "platform/own_texts.h"

namespace quenlor {

namespace {

// The proxy the environment names for an https request to `host`, read as
// curl and most Unix tools read it; no proxy when there is none or `host` is
// listed in no_proxy.
QNetworkProxy environmentProxy(const QString& host) {
    // Returns the trimmed value of the first variable in `names` that is set and not blank, so the
    // lowercase name wins when both are set; returns an empty QString when none is.
    auto firstSet = [](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const QString value = qEnvironmentVariable(name).trimmed();
            if (!value.isEmpty()) return value;
        }
        return QString();
    };
    const QString target = host.toLower();
    for (QString entry : firstSet({"no_proxy", "NO_PROXY"}).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*")) return QNetworkProxy::NoProxy;
        // Without its leading dot, an entry matches the host itself and any subdomain: "corp.net"
        // matches "a.corp.net" through the suffix ".corp.net", but not "xcorp.net".
        if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
        if (!entry.isEmpty() && (target == entry || target.endsWith(QLatin1Char('.') + entry)))
            return QNetworkProxy::NoProxy;
    }
    // https_proxy is preferred to all_proxy.
    QString value = firstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    if (value.isEmpty()) return QNetworkProxy::NoProxy;
    if (!value.contains(QLatin1String("://"))) value.prepend(QLatin1String("http://"));
    const QUrl url(value);
    if (!url.isValid() || url.host().isEmpty()) return QNetworkProxy::NoProxy;
    // Any scheme beginning with "socks" is treated as SOCKS5; every other scheme is treated as an
    // HTTP proxy.
    const bool socks = url.scheme().startsWith(QLatin1String("socks"));
    return QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, url.host(), url.port(1080),
                         url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
}

// The https URL of the page, or an invalid one when the settings do not name
// a host and a path that form one.
QUrl pageUrl(const VersionPageRequest& request) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromStdString(request.host), QUrl::StrictMode);
    url.setPort(request.port);
    QString path = QString::fromStdString(request.path);
    QString query;
    // Splits off the query that the settings may put in the path, e.g. "/ver.php?id=3" becomes
    // path "/ver.php" and query "id=3"; otherwise the '?' would stay part of the path.
    if (const qsizetype q = path.indexOf(QLatin1Char('?')); q >= 0) {
        query = path.mid(q + 1);
        path.truncate(q);
        url.setQuery(query);
    }
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    url.setPath(path);
    // A default QUrl is invalid, which sends `Get` down its no-address branch.
    if (url.host().isEmpty()) return {};
    return url;
}

}  // namespace

QtVersionPageGetter::QtVersionPageGetter(QList<QSslCertificate> caCertificates) : ca_(std::move(caCertificates)) {
    idle_.setSingleShot(true);
    total_.setSingleShot(true);
    // The timers are single-shot, and each time-out ends the request through `fail`.
    QObject::connect(&idle_, &QTimer::timeout, &idle_, [this] { fail(ownText(IDS_VERSION_PAGE_IDLE)); });
    QObject::connect(&total_, &QTimer::timeout, &total_, [this] { fail(ownText(IDS_VERSION_PAGE_TOO_LONG)); });
}

// No callback runs for a request cut off by destruction.
QtVersionPageGetter::~QtVersionPageGetter() { Abort(); }

void QtVersionPageGetter::Get(const VersionPageRequest& request, Done done) {
    // Aborting first drops an earlier request's callback uncalled and bumps the generation.
    Abort();
    done_ = std::move(done);
    maxBody_ = request.maxBodySize;
    const QUrl url = pageUrl(request);
    if (!url.isValid()) {
        // The answer still comes later, as every answer does.
        const uint64_t generation = generation_;
        QTimer::singleShot(0, &idle_, [this, generation] {
            if (generation == generation_) fail(ownText(IDS_VERSION_PAGE_NO_ADDRESS));
        });
        return;
    }

    QNetworkRequest get(url);
    get.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    get.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // When certificates were given, they replace the system store.
    if (!ca_.isEmpty()) tls.setCaCertificates(ca_);
    get.setSslConfiguration(tls);

    manager_ = new QNetworkAccessManager;
    manager_->setProxy(environmentProxy(url.host()));
    reply_ = manager_->get(get);
    // Each handler runs inside `handle`, so `drop` knows when it is inside a reply signal. The
    // metaDataChanged handler lets the Content-Length check run before any body arrives.
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] { handle([this] { onData(); }); });
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { handle([this] { onData(); }); });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { handle([this] { onFinished(); }); });
    // Every `onData` restarts the idle timer, while the total timer covers the whole request.
    idle_.start(request.idleTimeout);
    total_.start(request.totalTimeout);
}

void QtVersionPageGetter::Abort() {
    done_ = nullptr;
    drop();
}

void QtVersionPageGetter::drop() {
    ++generation_;
    idle_.stop();
    total_.stop();
    body_.clear();
    // `reply_` is cleared and disconnected before the abort, so the signals the abort raises reach
    // no handler.
    if (QNetworkReply* reply = reply_) {
        reply_.clear();
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
    }
    // The reply goes with its manager. Inside one of the reply's own signals
    // it may only go later.
    if (QNetworkAccessManager* manager = manager_) {
        manager_.clear();
        // The manager owns the reply, so deleting it inside one of the reply's signals would
        // destroy the object that is emitting; `deleteLater` waits for the event loop.
        if (handling_ > 0) manager->deleteLater();
        else delete manager;
    }
}

void QtVersionPageGetter::handle(const std::function<void()>& step) {
    ++handling_;
    step();
    --handling_;
}

void QtVersionPageGetter::onData() {
    // A signal that arrives after `drop` finds `reply_` empty.
    if (!reply_) return;
    idle_.start();
    // A declared length over the cap ends the request before any of it comes.
    const QVariant declared = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toULongLong() > maxBody_) {
        fail(ownText(IDS_VERSION_PAGE_TOO_LARGE, {std::to_string(maxBody_)}));
        return;
    }
    body_ += reply_->readAll();
    // With a cap of 4096, a body of 4097 bytes fails here; `fail` clears `reply_`.
    if (static_cast<size_t>(body_.size()) > maxBody_)
        fail(ownText(IDS_VERSION_PAGE_TOO_LARGE, {std::to_string(maxBody_)}));
}

void QtVersionPageGetter::onFinished() {
    if (!reply_) return;
    if (reply_->error() != QNetworkReply::NoError) {
        fail(reply_->errorString().toStdString());
        return;
    }
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status attribute reads as 0 and fails too.
    if (status < 200 || status > 299) {
        fail(ownText(IDS_VERSION_PAGE_HTTP_STATUS, {std::to_string(status)}));
        return;
    }
    // Reads the last bytes and checks the cap once more.
    onData();
    if (!reply_) return;  // over the cap
    VersionPageReply answer;
    answer.ok = true;
    // The body is copied before `finish` calls `drop`, which clears `body_`.
    answer.body.assign(body_.constData(), static_cast<size_t>(body_.size()));
    finish(std::move(answer));
}

void QtVersionPageGetter::fail(const std::string& error) {
    VersionPageReply answer;
    answer.error = error;
    finish(std::move(answer));
}

void QtVersionPageGetter::finish(VersionPageReply answer) {
    // The callback is taken and the state dropped before the call, so the callback can start a new
    // `Get` without `drop` wiping it afterwards.
    Done done = std::move(done_);
    done_ = nullptr;
    drop();
    if (done) done(answer);
}

}  // namespace quenlor
