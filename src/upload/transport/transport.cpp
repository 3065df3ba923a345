#include "transport/transport.h"

#include "transport/http_request.h"

namespace upload_transport {

void Transport::EndWithoutReplyFile(const http_request::RequestOutcome& outcome) {
    emit progress(http_request::ProgressStep::Full);
    if (outcome.kind == http_request::RequestOutcome::Kind::NoAnswer)
        emit status(QStringLiteral("Erreur URL at ") + http_request::StatusDateTime());
    emit ended(outcome, true);
}

}  // namespace upload_transport
