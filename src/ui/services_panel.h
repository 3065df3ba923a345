// The services window that the main window's "Services" opens: one line per service that
// is on, with its state and since when in the tray tip's words (a refused one says what to
// check), and the last answer of the line chosen. Made when first opened; it only reads the
// relay's states.
#pragma once

#include <QDialog>

#include "relay.h"

class QListWidget;
class QPlainTextEdit;

class ServicesPanel : public QDialog {
    Q_OBJECT
  public:
    explicit ServicesPanel(relay::Relay& relay, QWidget* parent = nullptr);

  private:
    void Refresh();
    void ShowAnswerOf(int row);

    relay::Relay& relay_;
    QListWidget* lines_ = nullptr;
    QPlainTextEdit* answer_ = nullptr;
    QList<int> serviceOfRow_;  // index into relay_.services()
};
