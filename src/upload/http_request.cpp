#include "http_request.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <mutex>

#include "answer_judge.h"

namespace http_request {

namespace {

constexpr qint64 kReadChunk = 2048;
const QByteArray kUserAgent = QByteArrayLiteral("Morvent/1.02");

// The system's proxy settings (http_proxy, https_proxy, no_proxy) for every manager.
void UseSystemProxiesOnce() {
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
}

// A time format without its time zone letters ('t' outside quotes) and their blanks.
QString WithoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out.simplified();
}

// Errors Qt derives from the HTTP status itself: the answer arrived whole.
bool IsStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError)
           // A redirect we refuse to follow is still the server's whole answer.
           || error == QNetworkReply::InsecureRedirectError ||
           error == QNetworkReply::TooManyRedirectsError;
}

// The reply's error with its URL, the query (and so the password) left out everywhere.
QString ErrorText(const QNetworkReply& reply) {
    const QUrl url = reply.url();
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    QString text = reply.errorString();
    for (const QString& form :
         {url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded())})
        if (!form.isEmpty()) text.replace(form, shown);
    return shown + QStringLiteral(": ") + text;
}

// A closed connection can end a reply "without error" before its declared length has
// arrived; the body then broke off all the same. A compressed body's length is not the
// length of what Qt hands us, so only a plain one is compared.
bool ShorterThanDeclared(const QNetworkReply& reply, qint64 received) {
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!declared.isValid() || reply.hasRawHeader("Content-Encoding")) return false;
    return received < declared.toLongLong();
}

// Replaces the file at path with exactly body: written beside it and renamed over it, so
// the old content never shows through. No fsync (QSaveFile's would cost more than the
// request itself): a reply log rewritten at every send needs atomicity, not durability.
bool WriteWhole(const QString& path, const QByteArray& body) {
    const QFileInfo info(path);
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) return false;
    if (temp.write(body) != body.size() || !temp.flush()) return false;
    // The mode of an ordinary new file (0666 less the umask), not the temporary 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(temp.handle(), 0666 & ~mask) != 0) return false;
    if (::rename(QFile::encodeName(temp.fileName()).constData(),
                 QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

// A 2xx answer that is not "success" got through but was not taken: "Erreur WU".
QString AnsweredStatusWords(int httpStatus, const QByteArray& body) {
    if (httpStatus < 200 || httpStatus >= 300)
        return QStringLiteral("Erreur HTTP %1 at ").arg(httpStatus);
    return answer_judge::SaysSuccess(body) ? QStringLiteral("Request OK at ")
                                           : QStringLiteral("Erreur WU at ");
}

}  // namespace

QString StatusDateTime(const QLocale& locale, const QDateTime& moment) {
    return locale.toString(moment.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(moment.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString StatusDateTime() { return StatusDateTime(QLocale::system(), QDateTime::currentDateTime()); }

HttpRequest::HttpRequest(QObject* parent) : QObject(parent) { UseSystemProxiesOnce(); }

HttpRequest::~HttpRequest() { abort(); }

void HttpRequest::setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

void HttpRequest::addTrustedCertificates(const QList<QSslCertificate>& certificates) {
    extraCertificates_ += certificates;
}

bool HttpRequest::busy() const { return busy_; }

void HttpRequest::OpenUrl(const QString& url, const QString& filePath) {
    if (busy_) return;
    busy_ = true;
    headersSeen_ = false;
    body_.clear();
    filePath_ = filePath;

    emit status(QStringLiteral("open internet OK"));
    emit progress(ProgressStep::OneThird);

    const QUrl target(url, QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (url.isEmpty() || !target.isValid() || target.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https")) {
        // Reported on the next turn of the event loop, like every other ending.
        RequestOutcome outcome;
        outcome.error = QNetworkReply::ProtocolUnknownError;
        // The query carries the password: never part of an error text.
        outcome.errorText =
            QStringLiteral("not an http or https URL: \"%1\"")
                .arg(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        QTimer::singleShot(0, this, [this, outcome, generation = generation_] {
            if (generation == generation_) endWithoutAnswer(outcome);
        });
        return;
    }

    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    if (scheme == u"https" && !extraCertificates_.isEmpty()) {
        // The system's CAs plus ours; peers are verified as always.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraCertificates_);
        request.setSslConfiguration(tls);
    }

    QNetworkReply* reply = manager_.get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpRequest::onHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &HttpRequest::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpRequest::onFinished);
}

void HttpRequest::abort() {
    ++generation_;
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    busy_ = false;
}

void HttpRequest::onHeaders() {
    if (headersSeen_ || !reply_) return;
    const QVariant code = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid()) return;
    const int status = code.toInt();
    // A redirect that is being followed is not the answer yet.
    if (status >= 300 && status < 400 &&
        reply_->header(QNetworkRequest::LocationHeader).isValid() && !reply_->isFinished())
        return;
    headersSeen_ = true;
    emit this->status(QStringLiteral("open URL OK"));
    emit progress(ProgressStep::TwoThirds);
}

void HttpRequest::onReadyRead() {
    if (!reply_) return;
    onHeaders();
    while (reply_->bytesAvailable() > 0) {
        const QByteArray chunk = reply_->read(kReadChunk);
        if (chunk.isEmpty()) break;
        body_ += chunk;
    }
}

void HttpRequest::onFinished() {
    if (!reply_) return;
    onReadyRead();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;

    RequestOutcome outcome;
    outcome.error = reply->error();
    if (outcome.error != QNetworkReply::NoError) outcome.errorText = ErrorText(*reply);
    // abort() disconnects before cancelling, so a cancel seen here is the time-out.
    outcome.timedOut = outcome.error == QNetworkReply::OperationCanceledError ||
                       outcome.error == QNetworkReply::TimeoutError;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    outcome.httpStatus = code.isValid() ? code.toInt() : 0;
    const bool cutShort =
        outcome.error == QNetworkReply::NoError && ShorterThanDeclared(*reply, body_.size());
    reply->disconnect(this);
    reply->deleteLater();

    if (!code.isValid()) {
        endWithoutAnswer(outcome);
        return;
    }
    if (!headersSeen_) {
        headersSeen_ = true;
        emit status(QStringLiteral("open URL OK"));
        emit progress(ProgressStep::TwoThirds);
    }
    if ((outcome.error == QNetworkReply::NoError || IsStatusError(outcome.error)) && !cutShort) {
        outcome.kind = RequestOutcome::Kind::Answered;
        // The whole answer arrived, whatever its status: the bar fills either way.
        emit progress(ProgressStep::Full);
        outcome.statusText = AnsweredStatusWords(outcome.httpStatus, body_) + StatusDateTime();
        emit status(outcome.statusText);
    } else {
        outcome.kind = RequestOutcome::Kind::BrokenBody;
        outcome.statusText = QStringLiteral("File Error");
        emit status(outcome.statusText);
        emit showWindowRequested();
    }
    endWithBody(outcome);
}

void HttpRequest::endWithBody(RequestOutcome outcome) {
    outcome.body = body_;
    body_.clear();
    outcome.fileWritten = WriteWhole(filePath_, outcome.body);
    busy_ = false;
    // Without the file written the bar stays until the next request's eraser clears it.
    emit ended(outcome, outcome.fileWritten);
}

void HttpRequest::endWithoutAnswer(RequestOutcome outcome) {
    outcome.kind = RequestOutcome::Kind::NoAnswer;
    outcome.httpStatus = 0;
    outcome.statusText = QStringLiteral("Erreur URL at ") + StatusDateTime();
    emit status(outcome.statusText);
    busy_ = false;
    emit ended(outcome, true);
}

}  // namespace http_request
