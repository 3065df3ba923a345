#include "transport/outcome.h"

namespace upload_outcome {

QString KindWords(Kind kind) {
    switch (kind) {
        case Kind::Accepted:
            return QStringLiteral("accepted");
        case Kind::Refused:
            return QStringLiteral("refused");
        case Kind::Failing:
            return QStringLiteral("failing");
        case Kind::NotSent:
            break;
    }
    return QStringLiteral("not sent");
}

Outcome Make(Kind kind, const QString& reason) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.reason = reason;
    return outcome;
}

}  // namespace upload_outcome
