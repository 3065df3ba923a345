// The services dialog that the settings dialog's "Services..." opens: Weather Underground's
// rapid updates and CA file; for each service beside it a switch, its two credentials as
// that service names them (the secret masked), its own interval where it has one and its CA
// file; then what the history keeps and sends again. OK checks and saves them all in one replacement of the settings file, and the
// relay takes them at once. Modeless; deletes itself when closed.
#pragma once

#include <QDialog>
#include <vector>

#include "relay.h"

class QCheckBox;
class QLineEdit;

class FormServices : public QDialog {
    Q_OBJECT
  public:
    explicit FormServices(relay::Relay& relay, QWidget* parent = nullptr);

  signals:
    // The services' settings were saved and the relay has them.
    void saved();

  private:
    struct ServiceBoxes {
        const upload_services::Description* service;
        QCheckBox* on;  // nullptr for the service always on
        // One per question of the row, in its order; nullptr for one the settings dialog asks.
        std::vector<QLineEdit*> answers;
    };
    void CommandOKClick();
    // Why the boxes cannot be saved, in words for a message; "" when they can.
    QString Refusal() const;

    relay::Relay& relay_;
    std::vector<ServiceBoxes> boxes_;
    std::vector<QLineEdit*> storeBoxes_;  // one per kStoreQuestions
    std::vector<QLineEdit*> webBoxes_;    // one per web_questions::kWebQuestions
    QCheckBox* rapidFire_ = nullptr;
};
