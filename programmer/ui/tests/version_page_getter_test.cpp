// The real page getter against a TLS server on loopback. The server's
// certificate comes from a CA made for the run; only the getter under test
// trusts it, and no test ever turns verification off or reaches the internet.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"
#include "programmer/ui/qt_version_page_getter.h"
#include "programmer/ui/tests/test_tls_certificates.h"

using namespace quenlor;
using namespace std::chrono_literals;

namespace {

// Every proxy variable the getter might read, in both letter cases. The fixture unsets each one
// for the whole test, so the machine's own settings cannot route a request elsewhere, and the
// proxy test sets only the ones it needs.
const char* const kProxyVariables[] = {"http_proxy",  "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                       "all_proxy",   "ALL_PROXY",   "no_proxy",   "NO_PROXY"};

// The body that the Page and NotFound answers send. Its size becomes the Content-Length header,
// and the first test compares the reply body to it byte for byte.
const QByteArray kPage = QByteArray("<html><h2>上位机软件下载</h2><td>VX-Programmer V1.2.3.4</td></html>");

// One HTTPS server on 127.0.0.1 that answers every request the same way.
class TestHttpsServer {
public:
    // What the server does once a request's headers are complete. Each value drives one way the
    // getter must end: an error status, the idle timeout, the total timeout, a declared size over
    // the cap, or a streamed size over the cap.
    enum class Answer {
        Page,           // the page, then close
        NotFound,       // status 404 with a page
        Stall,          // accept the request, send nothing
        Trickle,        // headers, then one byte now and then, without end
        DeclaredHuge,   // a length over the cap in the headers
        Flood,          // a body without a length that does not stop
    };

    // The server presents the given certificate and key on top of the default TLS configuration.
    // Listening on port 0 lets the system pick a free port, which port() reads back, so tests
    // never contend for a fixed one.
    TestHttpsServer(const TlsIdentity& identity, Answer answer) : answer_(answer) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity.certificate);
        tls.setPrivateKey(identity.key);
        server_.setSslConfiguration(tls);
        // Takes connections in a loop because one signal may stand for several queued sockets.
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) serve(socket);
        });
        // Counts sockets whose TLS handshake failed, for example when the client rejects the
        // certificate.
        QObject::connect(&server_, &QSslServer::errorOccurred, &server_,
                         [this](QSslSocket*, QAbstractSocket::SocketError) { ++handshakeFailures; });
        // Tests assert on this before fetching, so that a failed listen is not mistaken for a
        // failure of the getter.
        listening = server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }

    quint16 port() const { return server_.serverPort(); }

    bool listening = false;
    // Every byte read from every client, appended in order of arrival.
    QByteArray request;
    // Set at the first blank line and never cleared, so respond runs at most once per server, even
    // across several connections.
    bool requestComplete = false;
    bool clientGone = false;
    int handshakeFailures = 0;
    // Counts flood bytes queued for writing, 64 KiB at a time.
    qint64 bodySent = 0;

private:
    // 16 MiB is twice the 8 MiB bound the cap test checks, so a getter without a cap still ends
    // that test but fails its check.
    static constexpr qint64 kFloodLimit = 16 * 1024 * 1024;

    void serve(QSslSocket* socket) {
        // Deletion goes through deleteLater because the socket is still emitting this signal when
        // the lambda runs.
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
            clientGone = true;
            socket->deleteLater();
        });
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] {
            request += socket->readAll();
            // The test GET request has no body, so the CRLF CRLF that ends the headers also ends
            // the request.
            if (!requestComplete && request.contains("\r\n\r\n")) {
                requestComplete = true;
                respond(socket);
            }
        });
    }

    void respond(QSslSocket* socket) {
        switch (answer_) {
        case Answer::Page:
        case Answer::NotFound:
            // Both answers share one reply that differs only in its status line. Content-Length
            // and Connection: close tell the client where the body ends.
            socket->write((answer_ == Answer::Page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                          QByteArray("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\n") +
                          "Content-Length: " + QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage);
            socket->disconnectFromHost();
            break;
        // Leaves the connection open and silent, so only the getter's idle timeout can end it.
        case Answer::Stall:
            break;
        case Answer::Trickle: {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // The timer is a child of the socket and so goes away with it. One byte every 20 ms
            // keeps a 30 s idle timeout from firing, which leaves only the total timeout.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(20);
            break;
        }
        case Answer::DeclaredHuge:
            // Declares 3,000,000 bytes, more than the default maxBodySize of 2,097,152, yet sends
            // only the short page. A getter that checks the header can therefore fail before any
            // large body arrives.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\nConnection: close\r\n\r\n" + kPage);
            break;
        case Answer::Flood:
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // A new 64 KiB chunk is queued only when nothing encrypted is left to write, so the
            // server keeps pace with the client's reading. At most 256 chunks are sent before the
            // connection is closed.
            QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, [this, socket] {
                // Stops at a limit only so that a getter without its cap ends the test.
                if (socket->encryptedBytesToWrite() == 0 && bodySent < kFloodLimit) {
                    socket->write(QByteArray(64 * 1024, 'x'));
                    bodySent += 64 * 1024;
                } else if (bodySent >= kFloodLimit) {
                    socket->disconnectFromHost();
                }
            });
            // This first chunk starts the chain, since the next one is queued only after encrypted
            // bytes have been written.
            socket->write(QByteArray(64 * 1024, 'x'));
            bodySent += 64 * 1024;
            break;
        }
    }

    Answer answer_;
    QSslServer server_;
};

class VersionPageGetterTest : public ::testing::Test {
protected:
    VersionPageGetterTest() {
        // Passing nullptr to each ScopedEnv unsets its variable. env_ holds them for the life of
        // the fixture.
        for (const char* name : kProxyVariables) env_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    }

    VersionPageRequest requestFor(const TestHttpsServer& server, const std::string& host = "127.0.0.1") const {
        VersionPageRequest r;
        r.host = host;
        r.port = server.port();
        r.path = "/tools/programmer.html?lang=zh";
        r.idleTimeout = 3s;
        r.totalTimeout = 10s;
        return r;
    }
    // Runs one request to its answer.
    VersionPageReply fetch(VersionPageGetter& getter, const VersionPageRequest& request) {
        std::optional<VersionPageReply> reply;
        int answers = 0;
        getter.Get(request, [&](const VersionPageReply& r) {
            ++answers;
            reply = r;
        });
        // Fails the test if no reply arrives within waitUntil's default time.
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
        // Exactly one answer, also when the connection ends afterwards.
        waitUntil([] { return false; }, 50);
        // The 50 ms wait just above keeps the event loop running, so a second callback caused by
        // the connection closing would be counted here.
        EXPECT_EQ(answers, 1);
        // When no answer came, the caller gets a not-ok reply with the error "no answer". Its
        // checks on ok then fail in the usual way instead of throwing from value().
        return reply.value_or(VersionPageReply{false, {}, "no answer"});
    }

    ThrowawayCa ca;
    // This getter is given the test CA's certificate. The refusal test also builds a getter
    // without it, which relies on system trust.
    QtVersionPageGetter trusting{{ca.certificate()}};

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(VersionPageGetterTest, FetchesAGoodPageWithTheRequestItNeeds) {
    TestHttpsServer server(ca.issueServer("IP:127.0.0.1"), TestHttpsServer::Answer::Page);
    ASSERT_TRUE(server.listening);
    const VersionPageReply reply = fetch(trusting, requestFor(server));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.body, kPage.toStdString());
    EXPECT_TRUE(server.request.startsWith("GET /tools/programmer.html?lang=zh HTTP/1.1\r\n")) << server.request.data();
    // Checks the request line with its path and query, and the exact User-Agent and Content-Type
    // header lines the getter sends.
    EXPECT_TRUE(server.request.contains("\r\nUser-Agent: A WinHTTP Example/1.0\r\n")) << server.request.data();
    EXPECT_TRUE(server.request.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
}

TEST_F(VersionPageGetterTest, RefusesAServerItCannotVerify) {
    struct Case {
        const char* label;
        std::string subjectAltName;
        bool trustTheCa;
    };
    // In the first case the CA is trusted but the certificate names another host. In the second
    // the name matches, but the getter does not know the CA.
    const Case cases[] = {
        {"certificate for another host name", "DNS:other.example", true},
        {"CA only the test knows, system store in use", "IP:127.0.0.1", false},
    };
    for (const auto& c : cases) {
        TestHttpsServer server(ca.issueServer(c.subjectAltName), TestHttpsServer::Answer::Page);
        ASSERT_TRUE(server.listening);
        QtVersionPageGetter systemTrust;
        const VersionPageReply reply = fetch(c.trustTheCa ? trusting : systemTrust, requestFor(server));
        EXPECT_FALSE(reply.ok) << c.label;
        EXPECT_FALSE(server.requestComplete) << c.label;  // no request went out unverified
    }
}

TEST_F(VersionPageGetterTest, TimesOutWithoutDataAndInAll) {
    struct Case {
        const char* label;
        TestHttpsServer::Answer answer;
        std::chrono::milliseconds idle;
        std::chrono::milliseconds total;
    };
    // Stall must end through the 2 s idle timeout. In Trickle a byte every 20 ms keeps the idle
    // timer from firing, so the 2 s total timeout ends it.
    const Case cases[] = {
        // The time that runs out leaves the request time to reach the server
        // on a busy machine; the end comes well before the other time.
        {"stalled: no data for the idle time", TestHttpsServer::Answer::Stall, 2s, 30s},
        {"trickling: the whole time runs out", TestHttpsServer::Answer::Trickle, 30s, 2s},
    };
    for (const auto& c : cases) {
        TestHttpsServer server(ca.issueServer("IP:127.0.0.1"), c.answer);
        VersionPageRequest request = requestFor(server);
        request.idleTimeout = c.idle;
        request.totalTimeout = c.total;
        QElapsedTimer clock;
        clock.start();
        const VersionPageReply reply = fetch(trusting, request);
        EXPECT_FALSE(reply.ok) << c.label;
        EXPECT_TRUE(server.requestComplete) << c.label;
        // Ending well before 10 s, and far before the 30 s of the other timeout, shows that the
        // intended timer ended the request.
        EXPECT_LT(clock.elapsed(), 10000) << c.label;
        // The getter must also close the connection, not only report the failure.
        EXPECT_TRUE(waitUntil([&] { return server.clientGone; })) << c.label;
    }
}

TEST_F(VersionPageGetterTest, AnErrorStatusOrABodyOverTheCapFails) {
    const TestHttpsServer::Answer answers[] = {TestHttpsServer::Answer::NotFound,
                                               TestHttpsServer::Answer::DeclaredHuge,
                                               TestHttpsServer::Answer::Flood};
    for (const auto answer : answers) {
        TestHttpsServer server(ca.issueServer("IP:127.0.0.1"), answer);
        const VersionPageReply reply = fetch(trusting, requestFor(server));
        EXPECT_FALSE(reply.ok) << static_cast<int>(answer);
        // A failed reply carries no part of the body.
        EXPECT_TRUE(reply.body.empty());
        // The flood stopped soon after the cap, far below its own limit.
        EXPECT_TRUE(waitUntil([&] { return server.clientGone; })) << static_cast<int>(answer);
        // For NotFound and DeclaredHuge, bodySent stays 0. For Flood, it shows the getter closed
        // the connection before 8 MiB, half of the server's own limit.
        EXPECT_LT(server.bodySent, 8 * 1024 * 1024);
    }
}

TEST_F(VersionPageGetterTest, AnAbortedRequestNeverAnswers) {
    TestHttpsServer server(ca.issueServer("IP:127.0.0.1"), TestHttpsServer::Answer::Stall);
    int answers = 0;
    trusting.Get(requestFor(server), [&](const VersionPageReply&) { ++answers; });
    // Aborts only after the server has the whole request, so Abort hits a request that is in
    // flight.
    ASSERT_TRUE(waitUntil([&] { return server.requestComplete; }));
    trusting.Abort();
    EXPECT_TRUE(waitUntil([&] { return server.clientGone; }));
    // The extra 200 ms gives any late callback time to run before the count is checked.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(answers, 0);
}

TEST_F(VersionPageGetterTest, AnInvalidAddressFailsLaterWithoutARequest) {
    VersionPageRequest request;
    request.host = "bad host/x";
    bool answeredAtOnce = false;
    std::optional<VersionPageReply> reply;
    trusting.Get(request, [&](const VersionPageReply& r) { reply = r; });
    // Read straight after Get returns. The interface requires done to run later on the event loop,
    // even for an address that fails at once.
    answeredAtOnce = reply.has_value();
    EXPECT_FALSE(answeredAtOnce);
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_FALSE(reply->ok);
}

TEST_F(VersionPageGetterTest, GoesThroughTheProxyTheEnvironmentNames) {
    struct Case {
        const char* label;
        const char* variable;
        const char* noProxy;
        bool viaProxy;
    };
    const Case cases[] = {
        {"https_proxy", "https_proxy", nullptr, true},
        {"ALL_PROXY", "ALL_PROXY", nullptr, true},
        {"host listed in no_proxy", "https_proxy", "example.test,127.0.0.1", false},
    };
    for (const auto& c : cases) {
        TestHttpsServer server(ca.issueServer("IP:127.0.0.1"), TestHttpsServer::Answer::Page);
        QTcpServer proxy;
        ASSERT_TRUE(proxy.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QByteArray proxied;
        // A bare TCP proxy. It records what it receives and hangs up at the end of the headers, so
        // any request sent through it fails.
        QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            QTcpSocket* socket = proxy.nextPendingConnection();
            QObject::connect(socket, &QIODevice::readyRead, socket, [&, socket] {
                proxied += socket->readAll();
                if (proxied.contains("\r\n\r\n")) socket->disconnectFromHost();  // refuses to tunnel
            });
        });
        ScopedEnv viaProxy(c.variable, "http://127.0.0.1:" + std::to_string(proxy.serverPort()));
        ScopedEnv noProxy("no_proxy", c.noProxy);
        const VersionPageReply reply = fetch(trusting, requestFor(server));
        EXPECT_EQ(reply.ok, !c.viaProxy) << c.label << ": " << reply.error;
        // A tunnelled request starts with CONNECT, the host and port, then a space before the HTTP
        // version.
        EXPECT_EQ(proxied.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(server.port()) + " "), c.viaProxy)
            << c.label << ": " << proxied.data();
        EXPECT_EQ(server.requestComplete, !c.viaProxy) << c.label;
    }
}

}  // namespace
