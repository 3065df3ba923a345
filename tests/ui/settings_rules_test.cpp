// One rule per setting: the services dialog (offscreen), `morvent --configure` (the real
// program, its answers on a pipe) and the check before each send (the service's cycle) take
// the same values and refuse the same values, each naming the field in the same words.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "configure_script.h"
#include "form_services.h"
#include "form_setting.h"
#include "ini_file.h"
#include "profile_files.h"
#include "relay.h"
#include "services/upload_services.h"
#include "settings_keys.h"

namespace {

namespace keys = settings_keys;
using upload_services::Service;

class FixedClock : public wall_clock::Clock {
  public:
    wall_clock::TimeOfDay UtcTimeOfDay() override { return {12, 0, 0}; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return {14, 0, 0}; }
    std::int64_t NowUtcSeconds() override { return 1'700'000'000; }
};

std::string Str(const QString& text) { return text.toStdString(); }

// Where each row is in kServices, as the relay holds its cycles.
std::size_t IndexOf(Service service) {
    for (std::size_t i = 0; i < upload_services::kServices.size(); ++i)
        if (upload_services::kServices[i].service == service) return i;
    return 0;
}

}  // namespace

Q_DECLARE_METATYPE(Service)
Q_DECLARE_METATYPE(const settings_keys::Key*)

class SettingsRulesTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void dialogConfigureAndSendAgree_data();
    void dialogConfigureAndSendAgree();
    void theMainIntervalHasOneRule_data();
    void theMainIntervalHasOneRule();

  private:
    std::string SettingsFile() const { return Str(dir_->path() + "/morvent.cfg"); }
    profile_files::Places Places() const {
        return {Str(dir_->path()), "morvent", Str(dir_->path() + "/data/morvent"),
                Str(dir_->path() + "/morvent.cfg")};
    }
    // Every service set up with values its rules take; then value at key, written as it is.
    void WriteSettings(const settings_keys::Key* key, const std::string& value);
    // Why the cycle of service holds a send back, from the file as it is.
    std::string SendProblem(Service service);
    // What the dialog says at OK with value typed into key's box; "" when it saved.
    QString DialogRefusal(Service service, const settings_keys::Key& key, const QString& value);
    // What --configure prints when value is typed at key's question, and its exit status.
    std::pair<QString, int> Configure(Service service, const settings_keys::Key& key,
                                      const std::string& value, bool refused);

    std::unique_ptr<QTemporaryDir> dir_;
    FixedClock clock_;
    std::string configuredFrom_;  // the settings file --configure started with
};

void SettingsRulesTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void SettingsRulesTest::cleanup() { dir_.reset(); }

void SettingsRulesTest::WriteSettings(const settings_keys::Key* key, const std::string& value) {
    QFile::remove(QString::fromStdString(SettingsFile()));
    std::vector<profile_files::CfgEntry> entries{{keys::ID, "KRULES1"},
                                                 {keys::PASSWORD, "pw-rules"},
                                                 {keys::TInterval, "10"},
                                                 {keys::Pathcurrdat, CAPTURE_FIXTURES_DIR},
                                                 {keys::AutoSending, "0"},
                                                 {keys::PwsweatherID, "PWS1"},
                                                 {keys::PwsweatherPASSWORD, "pws-pw"},
                                                 {keys::WowSiteId, "site-1"},
                                                 {keys::WowAuthenticationKey, "24680"},
                                                 {keys::CwopCallSign, "CW1234"},
                                                 {keys::CwopLatitude, "51.5"},
                                                 {keys::CwopLongitude, "-0.1"},
                                                 {keys::MqttBroker, "127.0.0.1:1883"}};
    QVERIFY(profile_files::WriteCfgAll(Places(), entries).ok);
    // As a hand edit would: even what no dialog would write.
    if (key) QVERIFY(ini::WriteProfileString(SettingsFile(), key->section, key->name, value).ok);
}

std::string SettingsRulesTest::SendProblem(Service service) {
    relay::Relay relay(Places(), clock_);
    relay.LoadSettings();
    return relay.services()[IndexOf(service)]->settingsProblem();
}

QString SettingsRulesTest::DialogRefusal(Service service, const settings_keys::Key& key,
                                         const QString& value) {
    WriteSettings(nullptr, {});
    relay::Relay relay(Places(), clock_);
    relay.LoadSettings();
    QPointer<FormServices> dialog = new FormServices(relay);
    dialog->show();
    const upload_services::Description& row = upload_services::Describe(service);
    const upload_services::Question* question = upload_services::QuestionOf(row, key);
    auto* box = dialog->findChild<QLineEdit*>(QLatin1String(row.id.section) +
                                              QLatin1String(question->object));
    auto* on = dialog->findChild<QCheckBox*>(QLatin1String(row.id.section) + "Enabled");
    // The service always on has no switch.
    if (!box || (!on && !row.alwaysOn)) {
        delete dialog.data();
        return QStringLiteral("no box");
    }
    if (on) on->setChecked(true);
    box->setText(value);
    dialog->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
    QString refusal;
    for (auto* shown : dialog
                           ? dialog->findChildren<QMessageBox*>(QStringLiteral("ServicesRefused"))
                           : QList<QMessageBox*>{})
        if (shown->isVisible()) refusal = shown->text();
    delete dialog.data();
    return refusal;
}

std::pair<QString, int> SettingsRulesTest::Configure(Service service, const settings_keys::Key& key,
                                                     const std::string& value, bool refused) {
    WriteSettings(nullptr, {});
    configuredFrom_ = ini::ReadFileBytes(SettingsFile()).value_or("");
    configure_script::Script script;
    script.EveryService("y").Service(service, "y").Answer(key, value);
    // A refused answer is asked again: the input ends there.
    if (refused) script.EndAfter(key);
    QProcess program;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), dir_->path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_->path() + "/data");
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MORVENT_BIN),
                  QStringList{QStringLiteral("--configure"), QStringLiteral("--config"),
                              QString::fromStdString(SettingsFile())});
    if (!program.waitForStarted()) return {QStringLiteral("not started"), -1};
    program.write(QByteArray::fromStdString(script.Input()));
    program.closeWriteChannel();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return {QStringLiteral("did not end"), -1};
    }
    return {QString::fromUtf8(program.readAllStandardOutput()), program.exitCode()};
}

void SettingsRulesTest::dialogConfigureAndSendAgree_data() {
    QTest::addColumn<Service>("service");
    QTest::addColumn<const settings_keys::Key*>("key");
    QTest::addColumn<QString>("value");
    // What the refusal says; empty: all three take the value.
    QTest::addColumn<QString>("words");
    const auto row = [](const char* name, Service service, const settings_keys::Key& key,
                        const QString& value, const char* words) {
        QTest::newRow(name) << service << &key << value << QString::fromLatin1(words);
    };
    row("a broker", Service::Mqtt, keys::MqttBroker, "broker.example:8883", "");
    row("a broker with a scheme", Service::Mqtt, keys::MqttBroker, "mqtt://broker.example",
        "is not a host name or address with an optional :port");
    row("a broker with a path", Service::Mqtt, keys::MqttBroker, "broker.example/ws",
        "is not a host name or address with an optional :port");
    row("a broker with a port too large", Service::Mqtt, keys::MqttBroker, "broker.example:70000",
        "is not a host name or address with an optional :port");
    // Below the service's floor: taken, and sent no faster than the floor.
    row("a short interval", Service::WOW, keys::WowInterval, "1", "");
    row("an interval past four characters", Service::PWSweather, keys::PwsweatherInterval, "0.125",
        "the interval must be a number of minutes from 0 to 9999");
    row("an interval in letters", Service::Cwop, keys::CwopInterval, "ten",
        "the interval must be a number of minutes from 0 to 9999");
    // What the file holds is read at each send; here only that it is a file.
    row("a CA file", Service::PWSweather, keys::PwsweatherCaFile,
        QStringLiteral(CAPTURE_FIXTURES_DIR "/currdat.lst"), "");
    row("a CA file that is not there", Service::WOW, keys::WowCaFile,
        "/nonexistent/ca.pem", "the CA file /nonexistent/ca.pem does not exist");
    row("Weather Underground's CA file", Service::WUnderground, keys::WuCaFile,
        "/nonexistent/wu-ca.pem", "the CA file /nonexistent/wu-ca.pem does not exist");
    row("the broker's CA file", Service::Mqtt, keys::MqttCaFile,
        QStringLiteral(CAPTURE_FIXTURES_DIR "/currdat.lst"), "");
    row("the broker's CA file not there", Service::Mqtt, keys::MqttCaFile, "/nonexistent/mq.pem",
        "the CA file /nonexistent/mq.pem does not exist");
    row("a folder as CA file", Service::PWSweather, keys::PwsweatherCaFile,
        QStringLiteral(CAPTURE_FIXTURES_DIR), "is not a file");
    row("a call sign", Service::Cwop, keys::CwopCallSign, "CW9876", "");
    row("a bad call sign", Service::Cwop, keys::CwopCallSign, "CW1 pass 1",
        "a call sign is a CWOP number");
    row("a latitude off the globe", Service::Cwop, keys::CwopLatitude, "95",
        "a latitude is degrees from -90 to 90");
    row("a longitude off the globe", Service::Cwop, keys::CwopLongitude, "-181",
        "a longitude is degrees from -180 to 180");
    row("a bad topic", Service::Mqtt, keys::MqttTopic, "home/#", "a topic is levels");
    row("a bad discovery prefix", Service::Mqtt, keys::MqttDiscoveryPrefix, "ha/+",
        "a topic is levels");
    row("a bad scheme", Service::Mqtt, keys::MqttScheme, "tcp",
        "the scheme is mqtt, or mqtts for TLS");
    row("a value too long", Service::PWSweather, keys::PwsweatherID, QString(300, u'K'),
        "is 300 bytes long; at most 254 bytes can be stored and read back whole");
}

void SettingsRulesTest::dialogConfigureAndSendAgree() {
    QFETCH(Service, service);
    QFETCH(const settings_keys::Key*, key);
    QFETCH(QString, value);
    QFETCH(QString, words);
    const upload_services::Description& row = upload_services::Describe(service);
    const upload_services::Question* question = upload_services::QuestionOf(row, *key);
    QVERIFY(question);
    const bool refused = !words.isEmpty();

    // The send: the service's cycle, from the file holding the value.
    WriteSettings(key, Str(value));
    const QString send = QString::fromStdString(SendProblem(service));
    if (!refused) {
        QCOMPARE(send, QString());
    } else {
        QVERIFY2(send.contains(words), qPrintable(send));
        // Named by its key, as the file holds it.
        QVERIFY2(send.startsWith(QString::fromStdString(upload_services::KeyName(*key))),
                 qPrintable(send));
    }

    // The dialog: the same sentence, after the field as the dialog names it.
    const QString dialog = DialogRefusal(service, *key, value);
    if (!refused) {
        QCOMPARE(dialog, QString());
        QCOMPARE(ini::FindValue(ini::ReadFileBytes(SettingsFile()).value_or(""), key->section,
                                key->name),
                 Str(value));
    } else {
        QCOMPARE(dialog, QStringLiteral("%1, %2: %3.")
                             .arg(QLatin1String(row.title), QLatin1String(question->words), send));
    }

    // --configure: the same sentence, at the question that asks the field.
    const auto [output, status] = Configure(service, *key, Str(value), refused);
    const QString prompt = QString::fromStdString(configure_script::Script::Prompt(row, *question));
    if (!refused) {
        QCOMPARE(status, 0);
        QVERIFY2(!output.contains(QStringLiteral("Not stored")), qPrintable(output));
        QCOMPARE(profile_files::ReadCfg(Places(), *key), Str(value));
    } else {
        QCOMPARE(status, 1);
        const qsizetype asked = output.lastIndexOf(prompt);
        const qsizetype told = output.indexOf(QStringLiteral("Not stored: ") + send + u'.');
        QVERIFY2(asked >= 0 && told > 0, qPrintable(output));
        // Told after the question was asked, and the question asked again.
        QVERIFY2(output.indexOf(prompt) < told && told < asked, qPrintable(output));
        // The input ended at the question asked again: nothing written.
        QCOMPARE(ini::ReadFileBytes(SettingsFile()).value_or(""), configuredFrom_);
    }
}

void SettingsRulesTest::theMainIntervalHasOneRule_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");
    // What a send does with it from a hand edit: replaced by 60 minutes (the settings
    // dialog opens), or used as the timer reads it.
    QTest::addColumn<bool>("replaced");
    QTest::newRow("minutes") << "15" << false << false;
    QTest::newRow("half a minute") << "0.5" << false << false;
    QTest::newRow("past four characters") << "0.125" << true << false;
    QTest::newRow("letters") << "often" << true << true;
    QTest::newRow("past 9999") << "10000" << true << true;
}

// Weather Underground's interval, asked by the settings dialog and --configure: both refuse
// what its row's rule refuses, in its words. A send never refuses one from a hand edit: it
// uses what the timer can read and replaces the rest by 60 minutes.
void SettingsRulesTest::theMainIntervalHasOneRule() {
    QFETCH(QString, value);
    QFETCH(bool, refused);
    QFETCH(bool, replaced);
    const upload_services::Description& row = upload_services::Describe(Service::WUnderground);
    const upload_services::Question* question = upload_services::QuestionOf(row, keys::TInterval);
    QVERIFY(question);
    const QString why = QString::fromStdString(upload_services::Check(*question, Str(value)));
    QCOMPARE(!why.isEmpty(), refused);

    WriteSettings(&keys::TInterval, Str(value));
    {
        relay::Relay relay(Places(), clock_);
        QCOMPARE(relay.LoadSettings().openSettingsDialog, replaced);
        QCOMPARE(relay.services()[IndexOf(Service::WUnderground)]->settingsProblem(),
                 std::string());
    }

    WriteSettings(nullptr, {});
    relay::Relay relay(Places(), clock_);
    relay.LoadSettings();
    QPointer<FormSetting> dialog = new FormSetting(relay);
    dialog->show();
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("Textinterval"));
    QVERIFY(box);
    box->setMaxLength(32767);
    box->setText(value);
    dialog->findChild<QPushButton*>(QStringLiteral("CommandOK"))->click();
    QString shown;
    for (auto* message : dialog->findChildren<QMessageBox*>(QStringLiteral("IntervalRefused")))
        if (message->isVisible()) shown = message->text();
    delete dialog.data();
    QCOMPARE(shown, refused ? why + u'.' : QString());

    const auto [output, status] =
        Configure(Service::WUnderground, keys::TInterval, Str(value), refused);
    QCOMPARE(status, refused ? 1 : 0);
    QCOMPARE(output.contains(QStringLiteral("Not stored: ") + why + u'.'), refused);
    if (!refused) QCOMPARE(profile_files::ReadCfg(Places(), keys::TInterval), Str(value));
}

QTEST_MAIN(SettingsRulesTest)
#include "settings_rules_test.moc"
