// OpenUrl over TLS against a real HTTPS server on 127.0.0.1 with certificates the test
// makes: a trusted one succeeds, an unknown one fails like a missing server, a CA file adds
// its authority and one that cannot be read sends nothing.
#include <gtest/gtest.h>

#include "services/upload_services.h"
#include "transport/http_request.h"
#include "test_http_server.h"
#include "upload_test_helpers.h"

using http_request::HttpRequest;
using upload_outcome::Kind;
using test_support::TestHttpServer;
using test_support::TlsCredentials;
using upload_test::Recorder;
using upload_test::WaitForCount;

namespace {

class Https : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        trusted = new TlsCredentials(test_support::MakeSelfSignedCertificate());
        stranger = new TlsCredentials(test_support::MakeSelfSignedCertificate());
    }
    static void TearDownTestSuite() {
        delete trusted;
        delete stranger;
    }
    void SetUp() override {
        ASSERT_TRUE(trusted->ok()) << trusted->error.toStdString();
        ASSERT_TRUE(stranger->ok()) << stranger->error.toStdString();
        request.addTrustedCertificates({trusted->certificate});
        request.setTimeout(std::chrono::milliseconds(10000));
    }
    // Runs one request to url; false when it did not end in time.
    bool Send(const QString& url) {
        QSignalSpy ended(&request, &HttpRequest::ended);
        request.OpenUrl(url, folder.filePath("replylog.txt"));
        return WaitForCount(ended, 1);
    }

    static TlsCredentials* trusted;
    static TlsCredentials* stranger;
    QTemporaryDir folder;
    HttpRequest request{upload_services::Describe(upload_services::Service::WUnderground).judge};
    Recorder recorder{request};
};

TlsCredentials* Https::trusted = nullptr;
TlsCredentials* Https::stranger = nullptr;

TEST_F(Https, TrustedCertificateSucceeds) {
    TestHttpServer server;
    ASSERT_TRUE(server.listenTls(*trusted));
    ASSERT_TRUE(Send(server.url("/weatherstation/updateweatherstation.php?ID=S")));
    EXPECT_EQ(recorder.events.value(5), "ended: eraser");
    EXPECT_EQ(recorder.outcomes.at(0).kind, Kind::Accepted);
    EXPECT_TRUE(recorder.outcomes.at(0).answered);
    EXPECT_EQ(recorder.outcomes.at(0).httpStatus, 200);
    EXPECT_EQ(recorder.outcomes.at(0).transfer, "HTTP 200");
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(folder.filePath("replylog.txt"), &written));
    EXPECT_EQ(written, "success\n");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/weatherstation/updateweatherstation.php?ID=S");
}

TEST_F(Https, UntrustedCertificateIsErreurUrl) {
    TestHttpServer server;
    ASSERT_TRUE(server.listenTls(*stranger));
    ASSERT_TRUE(Send(server.url("/x")));
    // The handshake failed: nothing was opened.
    EXPECT_EQ(recorder.events,
              QStringList({"progress: 1", "ended: eraser"}));
    // A certificate no retry mends: failing, not tried again.
    EXPECT_EQ(recorder.outcomes.at(0).kind, Kind::Failing);
    EXPECT_EQ(recorder.outcomes.at(0).reason, "certificate or TLS error");
    EXPECT_FALSE(recorder.outcomes.at(0).retry);
    EXPECT_FALSE(recorder.outcomes.at(0).answered);
    EXPECT_FALSE(QFile::exists(folder.filePath("replylog.txt")));
    EXPECT_TRUE(server.requests().isEmpty());
}

// A CA file that cannot be read ends the request unsent: never one without the checking
// asked for, and never tried again.
TEST_F(Https, CaFileThatCannotBeReadSendsNothing) {
    TestHttpServer server;
    ASSERT_TRUE(server.listenTls(*trusted));
    const QString path = folder.filePath("no-such-ca.pem");
    request.setCaFile(path);
    ASSERT_TRUE(Send(server.url("/x?PASSWORD=secret-pw")));
    EXPECT_EQ(recorder.events, QStringList({"progress: 1", "ended: eraser"}));
    EXPECT_EQ(recorder.outcomes.at(0).kind, Kind::Failing);
    EXPECT_EQ(recorder.outcomes.at(0).reason,
              "CA file " + path + " cannot be read: No such file or directory");
    EXPECT_FALSE(recorder.outcomes.at(0).retry);
    EXPECT_FALSE(recorder.outcomes.at(0).error.contains("secret-pw"));
    EXPECT_FALSE(QFile::exists(folder.filePath("replylog.txt")));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The file's authority is trusted beside those already trusted.
TEST_F(Https, CaFileAddsItsAuthority) {
    TestHttpServer server;
    ASSERT_TRUE(server.listenTls(*stranger));
    const QString path = folder.filePath("ca.pem");
    ASSERT_TRUE(upload_test::WriteWhole(path, stranger->certificate.toPem()));
    request.setCaFile(path);
    ASSERT_TRUE(Send(server.url("/weatherstation/updateweatherstation.php?ID=S")));
    EXPECT_EQ(recorder.outcomes.at(0).kind, Kind::Accepted);
    TestHttpServer first;
    ASSERT_TRUE(first.listenTls(*trusted));
    ASSERT_TRUE(Send(first.url("/weatherstation/updateweatherstation.php?ID=S")));
    EXPECT_EQ(recorder.outcomes.at(1).kind, Kind::Accepted);
}

TEST_F(Https, NoDowngradeToPlainHttp) {
    TestHttpServer plain;
    ASSERT_TRUE(plain.listen());
    TestHttpServer server;
    ASSERT_TRUE(server.listenTls(*trusted));
    test_support::Answer moved;
    moved.status = 301;
    moved.body = "moved";
    moved.headers = {{"Location", plain.url("/plain").toUtf8()}};
    server.setAnswer(moved);
    ASSERT_TRUE(Send(server.url("/secure")));
    EXPECT_TRUE(plain.requests().isEmpty());
    // The server's whole answer, a redirect not followed: not retried.
    EXPECT_TRUE(recorder.outcomes.at(0).answered);
    EXPECT_EQ(recorder.outcomes.at(0).httpStatus, 301);
    EXPECT_EQ(recorder.outcomes.at(0).kind, Kind::Failing);
    EXPECT_EQ(recorder.outcomes.at(0).reason, "HTTP 301");
    EXPECT_FALSE(recorder.outcomes.at(0).retry);
}

}  // namespace
