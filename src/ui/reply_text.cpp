#include "reply_text.h"

#include <QTextCursor>
#include <QTextDocument>

namespace reply_text {

namespace {

// Where the box starts a new line: a line feed, a carriage return not followed by one,
// or a paragraph separator.
bool EndsLine(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == u'\r') return i + 1 == text.size() || text.at(i + 1) != u'\n';
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

}  // namespace

QString WithLongLinesBroken(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / kLongestShownLine);
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (EndsLine(text, i)) {
            lineLength = 0;
        } else if (text.at(i) != u'\r' && lineLength++ == kLongestShownLine) {
            out += u'\n';
            lineLength = 1;
        }
        out += text.at(i);
    }
    return out;
}

QStringList Slices(const QString& text) {
    QStringList slices;
    qsizetype start = 0;
    int lines = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!EndsLine(text, i) || ++lines < kLinesPerSlice) continue;
        slices << text.mid(start, i + 1 - start);
        start = i + 1;
        lines = 0;
    }
    if (start < text.size() || slices.isEmpty()) slices << text.mid(start);
    return slices;
}

SlicedShow::SlicedShow(QPlainTextEdit* box) : QObject(box), box_(box) {
    // A read-only box needs no undo history, which would double the memory of each text.
    box->document()->setUndoRedoEnabled(false);
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &SlicedShow::Next);
}

void SlicedShow::Show(const QString& text) {
    timer_.stop();
    pending_ = Slices(WithLongLinesBroken(text));
    if (!box_) return;
    box_->setPlainText(pending_.takeFirst());
    if (!pending_.isEmpty()) timer_.start();
}

void SlicedShow::Next() {
    if (!box_ || pending_.isEmpty()) return;
    // At the end of the document, away from the box's own cursor: the view stays at the top.
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(pending_.takeFirst());
    if (!pending_.isEmpty()) timer_.start();
}

}  // namespace reply_text
