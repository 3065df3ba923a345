// A one-line text box that keeps what is pasted into it to one line: a copied password or
// station ID usually carries a line break (and blanks) that would go out unseen.
#pragma once

#include <QLineEdit>
#include <QString>

namespace one_line_box {

// Pasted text as one line: line breaks dropped, blanks around it trimmed.
QString PastedAsOneLine(const QString& pasted);

// Ctrl+V, Shift+Insert, the context menu's "Paste", a middle click and a drop all insert
// PastedAsOneLine of what they bring; typing is left as it is.
class OneLineBox : public QLineEdit {
    Q_OBJECT
  public:
    explicit OneLineBox(QWidget* parent = nullptr);

    // Inserts text at the cursor as a paste does.
    void PasteText(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace one_line_box
