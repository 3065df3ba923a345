// The answer in the multi-line reply box without holding the window thread: lines too long
// for a quick layout are broken for display, and a text of many lines goes in slices, one
// per turn of the event loop.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace reply_text {

// Longest line the box lays out in one piece; the text layout of one line grows faster
// than its length (a 64 KiB line took half a second).
inline constexpr qsizetype kLongestShownLine = 1000;
// Lines put into the box per turn of the event loop (a few milliseconds' work).
inline constexpr int kLinesPerSlice = 4096;

// The text with a line break after every kLongestShownLine characters of a longer line.
QString WithLongLinesBroken(const QString& text);

// The text in slices of at most kLinesPerSlice lines; joined they give the text back.
QStringList Slices(const QString& text);

// Shows texts in one QPlainTextEdit, slice by slice; a new text replaces one still going in.
class SlicedShow : public QObject {
  public:
    explicit SlicedShow(QPlainTextEdit* box);
    // The first slice now, the others on the next turns of the event loop.
    void Show(const QString& text);
    // True once the whole of the last text is in the box.
    bool done() const { return pending_.isEmpty(); }

  private:
    void Next();

    QPointer<QPlainTextEdit> box_;
    QStringList pending_;
    QTimer timer_;
};

}  // namespace reply_text
