// The About box: name and version, and the mail, web-site and donation links.
// Modeless; deletes itself when closed.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class About : public QDialog {
    Q_OBJECT
  public:
    explicit About(QWidget* parent = nullptr);

  protected:
    // The pointer on the window's own background clears both underlines.
    void mouseMoveEvent(QMouseEvent* event) override;
    // Moves over the frames and pictures underline their address; clicks open the links.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();

    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Picture1 = nullptr;
    QFrame* SiteFrame = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* Mail = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* PictureDon = nullptr;
    QPushButton* Command1 = nullptr;
};
