// The settings dialog: station ID, password, interval and the currdat.lst folder.
// Modeless; deletes itself when closed.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

#include "folder_chooser.h"
#include "ini_file.h"
#include "relay.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class FormSetting : public QDialog {
    Q_OBJECT
  public:
    using FolderBrowser = folder_chooser::FolderBrowser;

    // Loads: fills the four boxes from relay.settings(); CheckFields runs as they fill.
    explicit FormSetting(relay::Relay& relay, QWidget* parent = nullptr);

    // Replaces the desktop folder chooser that "Path" opens (tests answer it themselves).
    void setFolderBrowser(FolderBrowser browser);

    // The interval as last confirmed with OK and Yes; what was written.
    std::string Tintervalw;

  signals:
    // After OK, whatever the answer (once the values are written when it was Yes).
    void initRequested();

  protected:
    void showEvent(QShowEvent* event) override;
    // Enter and Escape do nothing by themselves here.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildControls();
    void Load();
    void CheckFields();
    void CommandPathClick();
    void CommandOKClick();
    void RestartAnswered(bool yes);
    // A folder typed into TextChemin is taken as if chosen with Path; false (and the user
    // told) when it is empty or no folder.
    bool TakeTypedFolder();
    // After a save: a folder without currdat.lst yet is worth a word, not a stop.
    void TellWhenNoCurrdatYet();
    ini::WriteStatus SaveSettings();

    relay::Relay& relay_;
    FolderBrowser browser_;
    std::string IDw;
    std::string Passwordw;
    // The values as loaded: one the user leaves unchanged is written back as these bytes.
    std::string loadedID_;
    std::string loadedPassword_;
    std::string loadedInterval_;
    // The folder chosen with Path or typed and taken; the running relay's changes only
    // when it is saved (OK, then Yes).
    std::string chosenFolder_;
    bool shownOnce_ = false;

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* TextID = nullptr;
    QLineEdit* TextPass = nullptr;
    QLineEdit* Textinterval = nullptr;
    QPlainTextEdit* TextChemin = nullptr;
    QPushButton* CommandPath = nullptr;
    QPushButton* CommandOK = nullptr;
    QPushButton* CommandCancel = nullptr;
    QPushButton* CommandServices = nullptr;
    QPointer<QDialog> servicesDialog_;
};
