// One send cycle: blank the reply displays, delete the reply file, send the request, show
// the answer it received (the request writes it to the reply file).
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "http_request.h"

namespace send_cycle {

// First characters of the answer shown in the short reply box.
inline constexpr int kShortReplyLength = 7;
inline const QString kBlankReply = QStringLiteral("-------");

// The reply file's name: base name + "log.txt", in folder, or in the current directory
// when folder is "".
QString ReplyFilePath(const std::string& baseName, const std::string& folder = {});

class SendCycle : public QObject {
    Q_OBJECT
  public:
    // folder: where the reply file goes ("" = the current directory); made when missing.
    SendCycle(std::string baseName, std::string folder = {}, QObject* parent = nullptr);

    http_request::HttpRequest& request() { return request_; }

    // Starts a cycle with sendingString; false (and nothing done) while one is under way.
    // The answer is shown through replyShown(), then finished() ends the cycle.
    bool Envoi(const std::string& sendingString);
    bool busy() const { return request_.busy(); }

  signals:
    // Both reply displays: the whole answer and its first seven characters.
    void replyShown(const QString& full, const QString& first);
    void finished(const http_request::RequestOutcome& outcome);

  private:
    void onEnded(const http_request::RequestOutcome& outcome);

    std::string baseName_;
    std::string folder_;
    QString replyPath_;
    http_request::HttpRequest request_;
};

}  // namespace send_cycle
