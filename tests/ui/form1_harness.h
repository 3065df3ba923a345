// What the main-window tests share: a clock they set, a temporary program folder with its
// settings file, the real relay and the real window over it.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "clock.h"
#include "form1.h"
#include "profile_files.h"
#include "relay.h"

namespace form1_test {

// UTC and local time read the same, so the station time turns into the date unshifted.
class FakeClock : public wall_clock::Clock {
  public:
    wall_clock::TimeOfDay UtcTimeOfDay() override { return {12, 0, 0}; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return {12, 0, 0}; }
    std::int64_t NowUtcSeconds() override { return 1273488000; }
};

// Settings-file content: section -> key -> value, written in that order.
using SettingsContent = std::map<std::string, std::map<std::string, std::string>>;

// Complete settings with an interval long enough that no due tick falls inside a test.
inline SettingsContent CompleteSettings(const QString& stationFolder) {
    return {{"WUnderground", {{"ID", "ITEST42"}, {"PASSWORD", "Zq9sec&ret"}}},
            {"Morvent",
             {{"Pos_Top", "3000"},
              {"Pos_Left", "1500"},
              {"TInterval", "9999"},
              {"Pathcurrdat", stationFolder.toStdString()}}}};
}

class Harness {
  public:
    // demo: the relay is a dry run, as under --demo.
    explicit Harness(bool demo = false) {
        places_.programFolder = (dir_.path() + "/program").toStdString();
        places_.baseName = "morvent";
        places_.keyFolder = (dir_.path() + "/key").toStdString();
        places_.stateFolder = (dir_.path() + "/state").toStdString();  // the history store
        QDir().mkpath(QString::fromStdString(places_.programFolder));
        QDir().mkpath(stationFolder());
        // The reply file goes to the current directory.
        previousCurrent_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        relay_ = std::make_unique<relay::Relay>(places_, clock_);
        relay_->setDryRun(demo);
        form_ = std::make_unique<Form1>(*relay_);
    }
    ~Harness() {
        form_.reset();
        relay_.reset();
        QDir::setCurrent(previousCurrent_);
    }

    Form1& form() { return *form_; }
    relay::Relay& relay() { return *relay_; }
    const profile_files::Places& places() const { return places_; }
    QString folder() const { return dir_.path(); }
    QString stationFolder() const { return dir_.path() + "/station"; }

    void WriteSettings(const SettingsContent& content) {
        std::string text;
        for (const auto& [section, keys] : content) {
            text += "[" + section + "]\n";
            for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
        }
        WriteFile(QString::fromStdString(profile_files::SettingsFilePath(places_)), text);
    }
    void WriteCurrdat(const std::string& bytes) {
        WriteFile(stationFolder() + "/currdat.lst", bytes);
    }
    std::string Setting(const char* section, const char* key) const {
        return profile_files::ReadCfg(places_, section, key);
    }
    bool SettingsFileExists() const {
        return QFile::exists(QString::fromStdString(profile_files::SettingsFilePath(places_)));
    }

    template <typename W>
    W* Find(const char* name) {
        return form_->findChild<W*>(QString::fromLatin1(name));
    }

  private:
    static void WriteFile(const QString& path, const std::string& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    QTemporaryDir dir_;
    profile_files::Places places_;
    FakeClock clock_;
    QString previousCurrent_;
    std::unique_ptr<relay::Relay> relay_;
    std::unique_ptr<Form1> form_;
};

// Every text a widget of the window shows, for looking for what must never be there.
QStringList AllShownTexts(QWidget& window);

int RunForm1Tests(int argc, char** argv);
int RunTrayIconTests(int argc, char** argv);

}  // namespace form1_test
