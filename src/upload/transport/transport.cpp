#include "transport/transport.h"

#include "transport/http_request.h"

namespace upload_transport {

void Transport::EndWithoutReplyFile(const upload_outcome::Outcome& outcome) {
    emit progress(http_request::ProgressStep::Full);
    if (!outcome.answered)
        emit status(QStringLiteral("Erreur URL at ") + http_request::StatusDateTime());
    emit ended(outcome, true);
}

}  // namespace upload_transport
