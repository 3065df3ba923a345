#include "transport/transport.h"

namespace upload_transport {

void Transport::EndWithoutReplyFile(const upload_outcome::Outcome& outcome) {
    emit progress(ProgressStep::Full);
    emit ended(outcome, true);
}

}  // namespace upload_transport
