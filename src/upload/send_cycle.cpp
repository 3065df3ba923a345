#include "send_cycle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "display_text.h"

namespace send_cycle {

namespace {

// The first characters of the answer, never cutting a surrogate pair in two.
QString FirstCharacters(const QString& text) {
    QString first = text.left(kShortReplyLength);
    if (first.size() == kShortReplyLength && first.back().isHighSurrogate())
        first = text.left(kShortReplyLength + 1);
    return first;
}

}  // namespace

QString ReplyFilePath(const std::string& baseName, const std::string& folder) {
    const QString in = folder.empty() ? QDir::currentPath() : QString::fromStdString(folder);
    return in + u'/' + QString::fromStdString(baseName) + QStringLiteral("log.txt");
}

SendCycle::SendCycle(std::string baseName, std::string folder, QObject* parent)
    : QObject(parent), baseName_(std::move(baseName)), folder_(std::move(folder)) {
    connect(&request_, &http_request::HttpRequest::ended, this, &SendCycle::onEnded);
}

bool SendCycle::Envoi(const std::string& sendingString) {
    if (busy()) return false;
    emit replyShown(kBlankReply, kBlankReply);
    // Taken once, so the request's end addresses this cycle's file even if the current
    // directory changes while it runs. The request replaces the file with the answer, or
    // deletes it when none comes.
    replyPath_ = ReplyFilePath(baseName_, folder_);
    // A state folder of the user's that a first run has not made yet: the user's only.
    if (const QString folder = QString::fromStdString(folder_);
        !folder.isEmpty() && !QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    request_.OpenUrl(QString::fromStdString(sendingString), replyPath_);
    return true;
}

void SendCycle::onEnded(const http_request::RequestOutcome& outcome) {
    // The answer this cycle received, from memory: a reply file that could not be
    // replaced may still hold an older answer, which must never pass for this one.
    if (outcome.kind != http_request::RequestOutcome::Kind::NoAnswer) {
        const QByteArray& bytes = outcome.body;
        const QString full = QString::fromStdString(
            display_text::ToDisplayUtf8(std::string_view(bytes.constData(), bytes.size())));
        emit replyShown(full, FirstCharacters(full));
    }
    emit finished(outcome);
}

}  // namespace send_cycle
