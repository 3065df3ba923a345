#include "transport/http_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "transport/log_text.h"

namespace http_request {

namespace {

constexpr qint64 kReadChunk = 2048;
constexpr int kDefaultDeadlineMs = 60000;
// What a URL shows in any text: scheme, host and path. The query carries the password,
// and a '#' in the host setting turns the query into a fragment.
constexpr QUrl::FormattingOptions kShownParts =
    QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment;
const QByteArray kUserAgent = QByteArrayLiteral("Morvent/1.02");

// The system's proxy settings (http_proxy, https_proxy, no_proxy) for every manager.
void UseSystemProxiesOnce() {
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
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

// An error with the URL it concerns; query and fragment (and so the password) left out
// everywhere, and safe for a log line (Qt's texts quote the server's reason phrase).
QString ErrorText(const QUrl& url, QString text) {
    const QString shown = url.toDisplayString(kShownParts);
    for (const QString& form :
         {url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded()),
          url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
          url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)})
        if (!form.isEmpty() && form != shown) text.replace(form, shown);
    const QString query = url.query(QUrl::FullyEncoded);
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    for (const QString& secret : {query, fragment, url.query(), url.fragment()})
        if (secret.size() >= 4) text.replace(secret, QStringLiteral("..."));
    return log_text::ForLog(shown + QStringLiteral(": ") + text);
}

// A closed connection can end a reply "without error" before its declared length has
// arrived; the body then broke off all the same.
bool ShorterThanDeclared(const QNetworkReply& reply, qint64 received) {
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    return declared.isValid() && received < declared.toLongLong();
}

// A body in another encoding than the plain one asked for: none we can read.
bool EncodedBody(const QNetworkReply& reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity";
}

// True when the file at path holds exactly body (read without blocking on odd files).
bool HoldsExactly(const QByteArray& path, const QByteArray& body) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    QByteArray held(body.size() + 1, Qt::Uninitialized);
    qsizetype at = 0;
    while (at < held.size()) {
        const ssize_t n = ::read(fd, held.data() + at, static_cast<size_t>(held.size() - at));
        if (n > 0)
            at += n;
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return at == body.size() && std::memcmp(held.constData(), body.constData(), at) == 0;
}

// Makes the file at path hold exactly body, with the time of this answer as its
// modification time. The service's answer rarely changes, so a file that already holds it
// only has its time stamp renewed (a script watching the file's age sees uploads go on).
// Otherwise the body is written beside it and
// renamed into place, so no half-written answer ever shows; the old file is unlinked
// first, because on ext4 a rename over an existing file forces the new data to disk
// (1.6 ms here, against 50 us). Plain system calls and no fsync: a reply log needs
// atomicity, not durability, and must cost little next to the request. Created 0666 for
// the umask to trim. Empty on success, else the reason.
QString ReplaceReplyFile(const QString& path, const QByteArray& body) {
    const QByteArray target = QFile::encodeName(path);
    if (HoldsExactly(target, body)) {
        if (::utimensat(AT_FDCWD, target.constData(), nullptr, 0) == 0) return {};
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = folder + '.' + name + '.' +
               QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    int failure = 0;
    for (qsizetype at = 0; at < body.size() && failure == 0;) {
        const ssize_t n = ::write(fd, body.constData() + at, static_cast<size_t>(body.size() - at));
        if (n > 0)
            at += n;
        else if (errno != EINTR)
            failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) {
        ::unlink(target.constData());  // a failure here shows in the rename's
        if (::rename(temp.constData(), target.constData()) != 0) failure = errno;
    }
    if (failure == 0) return {};
    ::unlink(temp.constData());
    return QString::fromLocal8Bit(std::strerror(failure));
}

// " - <what>: <path>: <reason>", appended to the status words.
QString FileNote(const char* what, const QString& path, const QString& error) {
    return QStringLiteral(" - %1: %2: %3").arg(QLatin1String(what), path, error);
}

// The certificates of the CA file at path, or why there are none ("" with some).
QString ReadCaFile(const QString& path, QList<QSslCertificate>* certificates) {
    // A bundle of every authority there is stays well under this.
    constexpr qint64 kMaxCaFileBytes = 4 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    const QByteArray data = file.read(kMaxCaFileBytes + 1);
    if (file.error() != QFileDevice::NoError) return file.errorString();
    if (data.size() > kMaxCaFileBytes)
        return QStringLiteral("longer than %1 bytes").arg(kMaxCaFileBytes);
    *certificates = QSslCertificate::fromData(data, QSsl::Pem);
    if (certificates->isEmpty()) *certificates = QSslCertificate::fromData(data, QSsl::Der);
    if (certificates->isEmpty()) return QStringLiteral("it holds no certificate");
    return {};
}

}  // namespace

HttpRequest::HttpRequest(Judge judge, QObject* parent) : Transport(parent), judge_(judge) {
    UseSystemProxiesOnce();
    deadline_.setSingleShot(true);
    deadlineMs_ = kDefaultDeadlineMs;
    plain_.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    plain_.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    plain_.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::NoLessSafeRedirectPolicy);
    plain_.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    // The answers are a word or two: nothing to gain from compression, and a compressed
    // answer cut short would reach us as an empty "OK".
    plain_.setRawHeader("Accept-Encoding", "identity");
    connect(&deadline_, &QTimer::timeout, this, &HttpRequest::onDeadline);
}

HttpRequest::~HttpRequest() { abort(); }

void HttpRequest::setTimeout(std::chrono::milliseconds timeout) {
    timeout_ = timeout;
    // One armed for the old time-out would fire too late for a shorter one.
    deadline_.stop();
}

void HttpRequest::setDeadline(std::chrono::milliseconds deadline) {
    deadlineMs_ = static_cast<int>(deadline.count());
    // One armed for the old deadline would fire too late for the new.
    deadline_.stop();
}

void HttpRequest::addTrustedCertificates(const QList<QSslCertificate>& certificates) {
    extraCertificates_ += certificates;
}

void HttpRequest::setCaFile(const QString& path) { caFile_ = path; }

bool HttpRequest::busy() const { return busy_; }

void HttpRequest::OpenUrl(const QString& url, const QString& filePath) {
    if (busy_) return;
    busy_ = true;
    sentSeen_ = false;
    headersSeen_ = false;
    deadlinePassed_ = false;
    bodyTooLong_ = false;
    body_.clear();
    filePath_ = filePath;

    // The words "open internet OK" wait until a connection is open (onSent).
    emit progress(upload_transport::ProgressStep::OneThird);

    const QUrl target(url, QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (url.isEmpty() || !target.isValid() || target.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https")) {
        // Reported on the next turn of the event loop, like every other ending.
        HttpAnswer answer;
        answer.error = QNetworkReply::ProtocolUnknownError;
        // The query carries the password: never part of an error text.
        answer.errorText = QStringLiteral("not an http or https URL: \"%1\"")
                               .arg(log_text::ForLog(target.toDisplayString(kShownParts)));
        QTimer::singleShot(0, this, [this, answer, generation = generation_] {
            if (generation == generation_) endWithoutAnswer(answer);
        });
        return;
    }

    QList<QSslCertificate> trusted = extraCertificates_;
    if (scheme == u"https" && !caFile_.isEmpty()) {
        QList<QSslCertificate> fromFile;
        if (const QString why = ReadCaFile(caFile_, &fromFile); !why.isEmpty()) {
            // Never sent without the authority asked for: the password would go to a
            // server that no one checked, or be refused by one the file would accept.
            const QString said = QStringLiteral("CA file %1 cannot be read: %2").arg(caFile_, why);
            const QString reason = log_text::ForLog(said);
            upload_outcome::Outcome outcome =
                upload_outcome::Make(upload_outcome::Kind::Failing, reason);
            outcome.retry = false;  // the file stays as it is until someone mends it
            outcome.error = ErrorText(target, said);
            outcome.transfer = QStringLiteral("not sent: ") + reason;
            QTimer::singleShot(0, this, [this, outcome, generation = generation_] {
                if (generation == generation_) endUnanswered(outcome);
            });
            return;
        }
        trusted += fromFile;
    }

    QNetworkRequest request = plain_;
    request.setUrl(target);
    if (scheme == u"https" && !trusted.isEmpty()) {
        // The system's CAs plus ours; peers are verified as always.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }

    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    // Qt's own buffer holds no more than the answer we keep.
    reply->setReadBufferSize(kMaxBodyBytes);
    started_.start();
    progress_.start();
    if (!deadline_.isActive())
        deadline_.start(static_cast<int>(std::min(LeftOfDeadline(), LeftOfTimeout())));
    connect(reply, &QNetworkReply::requestSent, this, &HttpRequest::onSent);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpRequest::onHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &HttpRequest::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpRequest::onFinished);
}

void HttpRequest::abort() {
    ++generation_;
    // An abandoned request has no answer, so no reply file either.
    if (busy_ && !filePath_.isEmpty()) ::unlink(QFile::encodeName(filePath_).constData());
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        release(reply);
        reply->abort();
    }
    busy_ = false;
}

void HttpRequest::release(QNetworkReply* reply) {
    // Qt keeps the state of a connection that will not be used again for two minutes;
    // with one new connection per cycle (retries, short intervals) that adds up to
    // megabytes a day. A connection the server keeps open is left for the next cycle.
    const bool closing = reply->error() != QNetworkReply::NoError ||
                         reply->rawHeader("Connection").toLower().contains("close");
    reply->disconnect(this);
    reply->deleteLater();
    if (closing && manager_) manager_->clearConnectionCache();
}

qint64 HttpRequest::LeftOfDeadline() const { return deadlineMs_ - started_.elapsed(); }

qint64 HttpRequest::LeftOfTimeout() const {
    // No time-out set: only the deadline ends a request.
    if (timeout_.count() <= 0) return LeftOfDeadline();
    return timeout_.count() - progress_.elapsed();
}

void HttpRequest::onSent() {
    progress_.start();
    if (sentSeen_) return;  // a followed redirect sends again
    sentSeen_ = true;
    emit step(upload_transport::Step::Connected);
}

void HttpRequest::onDeadline() {
    if (!reply_) return;
    // Armed by an earlier request, or before the running one's last progress: time is left.
    const qint64 deadlineLeft = LeftOfDeadline();
    const qint64 timeoutLeft = LeftOfTimeout();
    if (deadlineLeft > 0 && timeoutLeft > 0) {
        deadline_.start(static_cast<int>(std::min(deadlineLeft, timeoutLeft)));
        return;
    }
    deadlinePassed_ = deadlineLeft <= 0;
    // Ends through onFinished as an operation cancelled: a time-out.
    reply_->abort();
}

void HttpRequest::onHeaders() {
    if (!reply_) return;
    progress_.start();
    if (headersSeen_) return;
    const QVariant code = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid()) return;
    const int status = code.toInt();
    // A redirect that is being followed is not the answer yet.
    if (status >= 300 && status < 400 &&
        reply_->header(QNetworkRequest::LocationHeader).isValid() && !reply_->isFinished())
        return;
    onSent();
    headersSeen_ = true;
    emit step(upload_transport::Step::Answering);
    emit progress(upload_transport::ProgressStep::TwoThirds);
}

void HttpRequest::onReadyRead() {
    if (!reply_ || bodyTooLong_) return;
    onHeaders();  // progress too
    while (reply_->bytesAvailable() > 0) {
        const qint64 room = kMaxBodyBytes - body_.size();
        if (room == 0) {
            // More than we keep: abandoned here, judged as a broken answer.
            bodyTooLong_ = true;
            reply_->abort();
            return;
        }
        // Read straight into the body: no buffer of its own per chunk.
        const qsizetype at = body_.size();
        const qint64 want = qMin(kReadChunk, room);
        body_.resize(at + want);
        const qint64 got = reply_->read(body_.data() + at, want);
        body_.resize(at + qMax<qint64>(got, 0));
        if (got <= 0) break;
    }
}

void HttpRequest::onFinished() {
    if (!reply_) return;
    onReadyRead();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;

    HttpAnswer answer;
    answer.error = reply->error();
    answer.tooLong = bodyTooLong_;
    if (bodyTooLong_) {
        answer.errorText = ErrorText(
            reply->url(), QStringLiteral("answer longer than %1 bytes").arg(kMaxBodyBytes));
    } else if (deadlinePassed_) {
        answer.error = QNetworkReply::TimeoutError;
        answer.errorText = ErrorText(
            reply->url(), QStringLiteral("time-out after %1 s: no whole answer in that time")
                              .arg(deadlineMs_ / 1000.0));
    } else if (answer.error == QNetworkReply::OperationCanceledError) {
        // The time-out without progress cancels the reply; Qt's words would say "canceled".
        answer.errorText = ErrorText(
            reply->url(), QStringLiteral("time-out after %1 s without progress")
                              .arg(static_cast<double>(timeout_.count()) / 1000.0));
    } else if (answer.error != QNetworkReply::NoError) {
        answer.errorText = ErrorText(reply->url(), reply->errorString());
    }
    // abort() disconnects before cancelling, so a cancel seen here is a time-out (without
    // progress, or past the deadline), unless the body ran too long.
    answer.timedOut = !bodyTooLong_ && (answer.error == QNetworkReply::OperationCanceledError ||
                                        answer.error == QNetworkReply::TimeoutError);
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.status = code.isValid() ? code.toInt() : 0;
    const bool encoded = EncodedBody(*reply);
    const bool shorter =
        answer.error == QNetworkReply::NoError && ShorterThanDeclared(*reply, body_.size());
    const bool cutShort = bodyTooLong_ || encoded || shorter;
    // A body that broke off always says why, also where Qt saw no error.
    if (answer.errorText.isEmpty() && encoded)
        answer.errorText = ErrorText(
            reply->url(), QStringLiteral("answer in an encoding not asked for: ") +
                              QString::fromLatin1(reply->rawHeader("Content-Encoding").trimmed()));
    else if (answer.errorText.isEmpty() && shorter)
        answer.errorText =
            ErrorText(reply->url(), QStringLiteral("answer shorter than its declared length"));
    // An error Qt derives from the status is still the server's whole answer; beside a 2xx
    // status any error means the body did not arrive whole.
    const bool twoHundreds = answer.status >= 200 && answer.status < 300;
    const bool wholeAnswer = answer.error == QNetworkReply::NoError ||
                             (IsStatusError(answer.error) && !twoHundreds);
    release(reply);

    if (!code.isValid()) {
        endWithoutAnswer(answer);
        return;
    }
    if (!headersSeen_) {
        onSent();
        headersSeen_ = true;
        emit step(upload_transport::Step::Answering);
        emit progress(upload_transport::ProgressStep::TwoThirds);
    }
    if (wholeAnswer && !cutShort) {
        answer.kind = HttpAnswer::Kind::Answered;
        // The whole answer arrived, whatever its status: the bar fills either way.
        emit progress(upload_transport::ProgressStep::Full);
    } else {
        answer.kind = HttpAnswer::Kind::BrokenBody;
        emit showWindowRequested();
    }
    endWithBody(answer);
}

QString HttpRequest::WriteReplyFile(const QString& path, const QByteArray& body) {
    const QByteArray target = QFile::encodeName(path);
    struct stat st {};
    // The same answer as the one this request wrote last, and the file still as it left
    // it: only the time stamp is renewed, without reading the file back.
    const bool unchanged = written_.path == target && written_.body == body &&
                           ::stat(target.constData(), &st) == 0 && st.st_dev == written_.device &&
                           st.st_ino == written_.inode && st.st_size == body.size() &&
                           st.st_mtim.tv_sec == written_.modified.tv_sec &&
                           st.st_mtim.tv_nsec == written_.modified.tv_nsec;
    QString error;
    if (unchanged) {
        timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[1]);
        times[0].tv_nsec = UTIME_OMIT;
        times[0].tv_sec = 0;
        if (::utimensat(AT_FDCWD, target.constData(), times, 0) == 0) {
            written_.modified = times[1];
            return {};
        }
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        error = ReplaceReplyFile(path, body);
    }
    written_ = {};
    if (error.isEmpty() && ::stat(target.constData(), &st) == 0)
        written_ = {target, body, st.st_dev, st.st_ino, st.st_mtim};
    return error;
}

upload_outcome::Outcome HttpRequest::Judged(const HttpAnswer& answer) const {
    upload_outcome::Outcome outcome = judge_(answer);
    outcome.answered = answer.kind != HttpAnswer::Kind::NoAnswer;
    outcome.answer = answer.body;
    if (outcome.answered) outcome.httpStatus = answer.status;
    // A whole answer is the server's, whatever Qt says of its status.
    outcome.error = answer.kind == HttpAnswer::Kind::Answered ? QString() : answer.errorText;
    return outcome;
}

void HttpRequest::endWithBody(HttpAnswer answer) {
    answer.body = std::move(body_);
    body_ = QByteArray();
    upload_outcome::Outcome outcome = Judged(answer);
    outcome.filePath = filePath_;
    // A request without a reply file (a missed observation sent again) writes none.
    outcome.fileError = filePath_.isEmpty() ? QString() : WriteReplyFile(filePath_, answer.body);
    outcome.fileWritten = outcome.fileError.isEmpty();
    // What a whole answer means is the service's to say, with this appended; a broken one
    // is said here.
    if (!outcome.fileWritten)
        outcome.fileNote = FileNote("reply file not written", filePath_, outcome.fileError);
    busy_ = false;
    // Without the file written the bar stays until the next request's eraser clears it.
    emit ended(outcome, outcome.fileWritten);
}

void HttpRequest::endWithoutAnswer(HttpAnswer answer) {
    answer.kind = HttpAnswer::Kind::NoAnswer;
    answer.status = 0;
    endUnanswered(Judged(answer));
}

void HttpRequest::endUnanswered(upload_outcome::Outcome outcome) {
    deadline_.stop();
    outcome.filePath = filePath_;
    // No answer came: no reply file either (an earlier answer must not pass for this one).
    if (!filePath_.isEmpty() && ::unlink(QFile::encodeName(filePath_).constData()) != 0 &&
        errno != ENOENT) {
        outcome.fileError = QString::fromLocal8Bit(std::strerror(errno));
        outcome.fileNote = FileNote("old reply file not deleted", filePath_, outcome.fileError);
    }
    busy_ = false;
    emit ended(outcome, true);
}

}  // namespace http_request
