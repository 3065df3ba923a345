// The services as data and the exact request each one gets for the same values.
#include "services/aprs_packet.h"
#include "services/mqtt_messages.h"
#include "services/units.h"
#include "services/upload_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>
#include <string>

namespace {

using upload_services::ComposeServiceRequest;
using upload_services::Describe;
using upload_services::Service;
using upload_services::UploadTarget;

snapshot::Values SampleValues() {
    snapshot::Values v;
    v.stationTime = "3482476800";
    v.dateutc = "2010-05-10 10:40:00";
    v.service = {"247.5", "7.0", "54", "70.7", "0.01", "0.17", "29.98", "53.4"};
    return v;
}

const std::string kValues =
    "&dateutc=2010-05-10%2010%3A40%3A00&winddir=247.5&windspeedmph=7.0&humidity=54"
    "&tempf=70.7&rainin=0.01&dailyrainin=0.17&baromin=29.98&dewptf=53.4"
    "&softwaretype=Morvent_1.02";

struct RequestCase {
    const char* name;
    Service service;
    upload_services::UploadTarget target;
    bool masked;
    std::optional<int> rapidSeconds;
    std::string expected;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ExactRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ExactRequest, Composed) {
    const RequestCase& c = GetParam();
    EXPECT_EQ(ComposeServiceRequest(Describe(c.service), c.target, SampleValues(), c.masked,
                                    c.rapidSeconds),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Services, ExactRequest,
    ::testing::Values(
        RequestCase{
            "Pwsweather",
            Service::PWSweather,
            {"https", "pwsupdate.pwsweather.com", "MYPWS1", "pa ss&1"},
            false,
            std::nullopt,
            "https://pwsupdate.pwsweather.com/api/v1/submitwx?ID=MYPWS1&PASSWORD=pa%20ss%261" +
                kValues + "&action=updateraw"},
        RequestCase{"PwsweatherMasked",
                    Service::PWSweather,
                    {"https", "pwsupdate.pwsweather.com", "MYPWS1", "pa ss&1"},
                    true,
                    std::nullopt,
                    "https://pwsupdate.pwsweather.com/api/v1/submitwx?ID=MYPWS1&PASSWORD=*******" +
                        kValues + "&action=updateraw"},
        RequestCase{"Wow",
                    Service::WOW,
                    {"https", "wow.metoffice.gov.uk", "a1b2-c3", "123456"},
                    false,
                    std::nullopt,
                    "https://wow.metoffice.gov.uk/automaticreading?siteid=a1b2-c3"
                    "&siteAuthenticationKey=123456" +
                        kValues},
        RequestCase{"WowMaskedOverPlainHttpToALocalServer",
                    Service::WOW,
                    {"HTTP", "127.0.0.1:8080", "site 7", "123456"},
                    true,
                    std::nullopt,
                    "http://127.0.0.1:8080/automaticreading?siteid=site%207"
                    "&siteAuthenticationKey=******" +
                        kValues},
        RequestCase{"WundergroundRapid",
                    Service::WUnderground,
                    {"https", "rtupdate.wunderground.com", "IGARDEN12", "s3cret"},
                    false,
                    30,
                    "https://rtupdate.wunderground.com/weatherstation/updateweatherstation.php"
                    "?ID=IGARDEN12&PASSWORD=s3cret" +
                        kValues + "&action=updateraw&realtime=1&rtfreq=30"},
        RequestCase{"AnyOtherSchemeStaysHttps",
                    Service::PWSweather,
                    {"htp", "pwsupdate.pwsweather.com", "P", "x"},
                    false,
                    std::nullopt,
                    "https://pwsupdate.pwsweather.com/api/v1/submitwx?ID=P&PASSWORD=x" + kValues +
                        "&action=updateraw"}),
    [](const auto& info) { return std::string(info.param.name); });

// Weather Underground's request as the service has always had it: fifteen pieces, the
// password masked with one '*' per byte.
TEST(ServiceRequest, WundergroundFifteenPiecesAndMaskedForm) {
    const UploadTarget target{"http", "127.0.0.1:8080", "IX 1", "p&w"};
    const std::string start =
        "http://127.0.0.1:8080/weatherstation/updateweatherstation.php?ID=IX%201&PASSWORD=";
    const std::string tail = kValues + "&action=updateraw";
    const auto& wu = Describe(Service::WUnderground);
    EXPECT_EQ(ComposeServiceRequest(wu, target, SampleValues(), false), start + "p%26w" + tail);
    EXPECT_EQ(ComposeServiceRequest(wu, target, SampleValues(), true), start + "***" + tail);
    EXPECT_EQ(ComposeServiceRequest(wu, {"https", "h", "", ""}, SampleValues(), false),
              "https://h/weatherstation/updateweatherstation.php?ID=&PASSWORD=" + tail);
}

TEST(ServiceRequest, OnlyExplicitHttpGoesInTheClear) {
    for (const auto& [scheme, expected] :
         std::vector<std::pair<std::string, std::string>>{{"http", "http://h/"},
                                                          {"HTTP", "http://h/"},
                                                          {"https", "https://h/"},
                                                          {"", "https://h/"},
                                                          {"htp", "https://h/"},
                                                          {"ftp", "https://h/"}}) {
        for (const auto& service : upload_services::kServices) {
            if (service.transport != upload_services::Transport::Http) continue;
            EXPECT_EQ(ComposeServiceRequest(service, {scheme, "h", "", ""}, {}, false)
                          .rfind(expected, 0),
                      0u)
                << scheme << " " << service.name;
        }
    }
}

// What the station wrote, as a service can read it.
TEST(NumberForRequest, PlainNumbersOnlyWithAFullStop) {
    const struct {
        const char* text;
        std::optional<std::string> sent;
    } cases[] = {
        {"29.92", "29.92"},   {"29,92", "29.92"}, {" 12,5 ", "12.5"},   {"-3,0", "-3.0"},
        {"+1", "+1"},         {"0", "0"},         {"247.5", "247.5"},   {".5", ".5"},
        {"", std::nullopt},   {"---", std::nullopt}, {"-", std::nullopt}, {",5", std::nullopt},
        {"5,", std::nullopt}, {"5.", std::nullopt}, {"1,234.5", std::nullopt},
        {"1.2.3", std::nullopt}, {"12 5", std::nullopt}, {"nan", std::nullopt},
        {"1e3", std::nullopt},   {"N/A", std::nullopt},  {"1&PASSWORD=x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(upload_services::NumberForRequest(c.text), c.sent) << "'" << c.text << "'";
}

// WeatherCloud's request: its units, in tenths where it wants them, the observation's own
// UTC date and time, the key masked one '*' per character.
TEST(ServiceRequest, WeathercloudTakesMetricTenthsInPathSegments) {
    const auto& weathercloud = Describe(Service::Weathercloud);
    const std::string tail =
        "/date/20100510/time/1040/temp/215/hum/54/bar/10152/wdir/248/wspd/31/dew/119/rain/43"
        "/rainrate/3/software/Morvent_1.02";
    EXPECT_EQ(ComposeServiceRequest(weathercloud, {"http", "127.0.0.1:8", "d1", "k/ey"},
                                    SampleValues(), false),
              "http://127.0.0.1:8/v01/set/wid/d1/key/k%2Fey" + tail);
    EXPECT_EQ(ComposeServiceRequest(weathercloud, {"https", "api.weathercloud.net", "d1", "kéy"},
                                    SampleValues(), true),
              "https://api.weathercloud.net/v01/set/wid/d1/key/***" + tail);
}

TEST(Units, ConvertAndScaleAsEachServiceReads) {
    using units::Unit;
    struct Case {
        const char* text;
        Unit from, to;
        int scale;
        std::optional<std::string> whole;
    };
    const Case cases[] = {
        {"70.7", Unit::Fahrenheit, Unit::Celsius, 10, "215"},
        {"32", Unit::Fahrenheit, Unit::Celsius, 10, "0"},
        {"-40", Unit::Fahrenheit, Unit::Celsius, 1, "-40"},
        {"14", Unit::Fahrenheit, Unit::Celsius, 10, "-100"},
        {"21.5", Unit::Celsius, Unit::Fahrenheit, 10, "707"},
        {"10", Unit::MilesPerHour, Unit::MetresPerSecond, 10, "45"},
        {"10", Unit::MilesPerHour, Unit::KilometresPerHour, 10, "161"},
        {"36", Unit::KilometresPerHour, Unit::MetresPerSecond, 1, "10"},
        {"29.92", Unit::InchesOfMercury, Unit::Hectopascals, 10, "10132"},
        {"1", Unit::Inches, Unit::Millimetres, 10, "254"},
        {"0,5", Unit::Inches, Unit::Millimetres, 100, "1270"},  // a decimal comma
        {"247.5", Unit::Degrees, Unit::Degrees, 1, "248"},       // half away from zero
        {"-0.04", Unit::Celsius, Unit::Celsius, 10, "0"},        // never "-0"
        {"---", Unit::Fahrenheit, Unit::Celsius, 10, std::nullopt},
        {"", Unit::Inches, Unit::Millimetres, 10, std::nullopt},
        {"5", Unit::Inches, Unit::Celsius, 10, std::nullopt},  // different kinds
    };
    for (const Case& c : cases) EXPECT_EQ(units::Whole(c.text, c.from, c.to, c.scale), c.whole) << c.text;
    EXPECT_NEAR(*units::Convert("29.92", Unit::InchesOfMercury, Unit::Hectopascals), 1013.21, 0.01);
}

// A value the station did not give is left out, for every service; the credentials,
// dateutc, softwaretype and action stay, and the fields sent keep their order.
TEST(ServiceRequest, ValuesNoServiceCanReadAreLeftOut) {
    snapshot::Values values = SampleValues();
    values.service = {"---", "7,0", "", "70.7", "n/a", "0.17", "29,98", "1&PASSWORD=x"};
    values.service[1].push_back('\0');  // not a number either
    values.service[3] = "70,7";
    for (const auto& service : upload_services::kServices) {
        if (service.transport != upload_services::Transport::Http) continue;  // tested below
        const std::string request =
            ComposeServiceRequest(service, {"https", "h", "I", "p"}, values, false);
        if (service.compose != upload_services::ComposeQuery) {
            // WeatherCloud's path form: the same values left out.
            EXPECT_EQ(request, "https://h/v01/set/wid/I/key/p/date/20100510/time/1040/temp/215"
                               "/bar/10152/rain/43/software/Morvent_1.02");
            continue;
        }
        const std::string expected = std::string("https://h") + service.path + "?" +
                                     service.idParameter + "=I&" + service.secretParameter +
                                     "=p&dateutc=2010-05-10%2010%3A40%3A00&tempf=70.7"
                                     "&dailyrainin=0.17&baromin=29.98&softwaretype=Morvent_1.02" +
                                     (service.actionUpdateraw ? "&action=updateraw" : "");
        EXPECT_EQ(request, expected);
    }
}

TEST(ServiceDescriptions, OneEachWithItsOwnKeysAndReplyFile) {
    ASSERT_EQ(upload_services::kServices.size(), 8u);
    EXPECT_EQ(upload_services::kServices.front().service, Service::WUnderground);
    std::set<std::string> names, tags, sections;
    const auto isProtected = [](const settings_keys::Key& k) {
        for (const auto& key : settings_keys::kProtectedKeys)
            if (std::string(key.section) == k.section && std::string(key.name) == k.name)
                return true;
        return false;
    };
    for (const auto& d : upload_services::kServices) {
        EXPECT_EQ(&Describe(d.service), &d);
        names.insert(d.name);
        tags.insert(d.replyTag);
        // All keys of one service share one section (Morvent's host keys aside, which
        // Weather Underground has always had).
        if (d.secret) {
            EXPECT_STREQ(d.id.section, d.secret->section);
        }
        if (d.scheme) {
            EXPECT_STREQ(d.host.section, d.scheme->section);
        }
        if (d.transport == upload_services::Transport::Http) {
            EXPECT_STRNE(d.host.defaultValue, "");
            ASSERT_NE(d.scheme, nullptr);
            EXPECT_STREQ(d.scheme->defaultValue, "https");
        }
        sections.insert(d.id.section);
        // What is typed unseen is stored protected, and the secret is asked unseen.
        bool secretAsked = d.secret == nullptr;
        for (std::size_t i = 0; i < upload_services::QuestionCount(d); ++i) {
            const auto& question = d.questions[i];
            EXPECT_EQ(question.hidden, isProtected(*question.key)) << d.name << question.words;
            secretAsked |= question.key == d.secret;
            if (!d.alwaysOn) {
                EXPECT_STREQ(question.key->section, d.enabledSwitch->section);
            }
        }
        EXPECT_TRUE(secretAsked) << d.name;
        if (d.secret) {
            EXPECT_TRUE(isProtected(*d.secret)) << d.name;
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"WU", "PWSweather", "WOW", "Windy", "AWEKAS",
                                            "WeatherCloud", "CWOP", "MQTT"}));
    // Only the window's own service is always on; each HTTP one has its judge, the others
    // read their protocols' answers and have none.
    for (const auto& d : upload_services::kServices) {
        EXPECT_EQ(d.alwaysOn, d.service == Service::WUnderground) << d.name;
        EXPECT_EQ(d.judge != nullptr, d.transport == upload_services::Transport::Http) << d.name;
    }
    EXPECT_EQ(tags, (std::set<std::string>{"", "-pwsweather", "-wow", "-windy", "-awekas",
                                           "-weathercloud", "-cwop", "-mqtt"}));
    EXPECT_EQ(sections, (std::set<std::string>{"WUnderground", "PWSweather", "WOW", "Windy",
                                               "AWEKAS", "WeatherCloud", "CWOP", "MQTT"}));
    EXPECT_STREQ(Describe(Service::Windy).host.defaultValue, "stations.windy.com");
    EXPECT_STREQ(Describe(Service::Awekas).host.defaultValue, "ws.awekas.at");
    EXPECT_STREQ(Describe(Service::PWSweather).host.defaultValue, "pwsupdate.pwsweather.com");
    EXPECT_STREQ(Describe(Service::WOW).host.defaultValue, "wow.metoffice.gov.uk");
    EXPECT_STREQ(Describe(Service::Cwop).host.defaultValue, "cwop.aprs.net:14580");
    EXPECT_STREQ(Describe(Service::Mqtt).host.defaultValue, "");
}

// Answers in question order; a service takes part when each required one is set.
TEST(ServiceEnabled, OthersOnlyWithTheirRequiredSettings) {
    using V = std::vector<std::string>;
    for (const Service service : {Service::PWSweather, Service::WOW}) {
        const auto& d = Describe(service);
        EXPECT_TRUE(upload_services::Enabled(d, V{"ID", "secret", ""}));
        EXPECT_FALSE(upload_services::Enabled(d, V{"ID", "", "5"}));
        EXPECT_FALSE(upload_services::Enabled(d, V{"", "secret"}));
        EXPECT_FALSE(upload_services::Enabled(d, V{}));
    }
    EXPECT_TRUE(upload_services::Enabled(Describe(Service::WUnderground), V{}));
    // CWOP: call sign, latitude and longitude; the interval may be empty.
    const auto& cwop = Describe(Service::Cwop);
    EXPECT_TRUE(upload_services::Enabled(cwop, V{"CW1234", "51.5", "-0.1", ""}));
    EXPECT_FALSE(upload_services::Enabled(cwop, V{"CW1234", "51.5", "", ""}));
    // MQTT: a broker is enough (the topic has a default; user and password may be empty).
    const auto& mqtt = Describe(Service::Mqtt);
    EXPECT_TRUE(upload_services::Enabled(mqtt, V{"127.0.0.1", "mqtt", "", "", "t/w", "", "ha", ""}));
    EXPECT_FALSE(upload_services::Enabled(mqtt, V{"", "mqtt", "u", "p", "t/w", "", "ha", ""}));
    // The switch: "0" turns a service off and keeps its settings; anything else, or none,
    // leaves it to them.
    const auto& pws = Describe(Service::PWSweather);
    EXPECT_FALSE(upload_services::Enabled(pws, V{"ID", "secret"}, "0"));
    EXPECT_FALSE(upload_services::Enabled(pws, V{"ID", "secret"}, " 0 "));
    EXPECT_TRUE(upload_services::Enabled(pws, V{"ID", "secret"}, "1"));
    EXPECT_FALSE(upload_services::Enabled(pws, V{"", "secret"}, "1"));
    EXPECT_TRUE(upload_services::Enabled(Describe(Service::WUnderground), V{}, "0"));
}

// The first of the answers (in question order) that its question's rule refuses.
std::string FirstRefusal(const upload_services::Description& service,
                         const std::vector<std::string>& answers) {
    for (std::size_t i = 0; i < upload_services::QuestionCount(service) && i < answers.size(); ++i)
        if (std::string why = upload_services::Check(service.questions[i], answers[i]);
            !why.empty())
            return why;
    return {};
}

// A value a question refuses holds the service back, named by its key.
TEST(ServiceEnabled, RefusedValuesAreNamed) {
    using V = std::vector<std::string>;
    EXPECT_EQ(FirstRefusal(Describe(Service::Cwop), V{"CW1234", "51.5", "-0.1", ""}), "");
    EXPECT_NE(FirstRefusal(Describe(Service::Cwop), V{"CW1234", "95", "-0.1", ""})
                  .find("CWOP/Latitude: "),
              std::string::npos);
    EXPECT_NE(FirstRefusal(Describe(Service::Cwop), V{"CW1 pass 1", "51", "0", ""})
                  .find("CWOP/ID: "),
              std::string::npos);
    EXPECT_NE(FirstRefusal(Describe(Service::Mqtt), V{"h", "mqtt", "", "", "a/#", "", "ha", ""})
                  .find("MQTT/Topic: "),
              std::string::npos);
    EXPECT_NE(FirstRefusal(Describe(Service::Mqtt), V{"mqtt://h", "mqtt", "", "", "t", "", "ha"})
                  .find("MQTT/Broker: "),
              std::string::npos);
    EXPECT_NE(FirstRefusal(Describe(Service::WOW), V{"a", "b", "ten"}).find("WOW/TInterval: "),
              std::string::npos);
    EXPECT_EQ(upload_services::RequiredWords(Describe(Service::WOW)),
              "the WOW site ID and the WOW authentication key");
    // After a refusal: who the station is to the service, not where it is.
    EXPECT_EQ(upload_services::CredentialWords(Describe(Service::Mqtt)),
              "the MQTT user and the MQTT password");
    EXPECT_EQ(upload_services::CredentialWords(Describe(Service::Cwop)),
              "the CWOP call sign or CW number and the APRS-IS passcode (amateur call signs "
              "only)");
}

// What the file holds, held before each send to the rules of the row's settings, asked or
// not; the first refused is named by its key.
struct SettingsCase {
    const char* name;
    Service service;
    std::string file;  // settings-file text before a complete Weather Underground's
    const char* refused;  // the start of the refusal; "" when none
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class RowSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(RowSettings, AreHeldToTheRowsRules) {
    const SettingsCase& c = GetParam();
    const profile_files::CfgText file(c.file +
                                      "[WUnderground]\nID=KTEST1\nPASSWORD=pw\n"
                                      "[Morvent]\nPathcurrdat=/data\nTInterval=10\n");
    const std::string why = upload_services::SettingsProblem(Describe(c.service), file);
    if (*c.refused == '\0') {
        EXPECT_EQ(why, "");
    } else {
        EXPECT_TRUE(why.starts_with(c.refused)) << why;
    }
}

const std::string kLong(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Files, RowSettings,
    testing::Values(
        SettingsCase{"Complete", Service::WUnderground, "", ""},
        SettingsCase{"HostWithAPath", Service::WUnderground,
                     "[Morvent]\nUploadHost=example.com/collect\n",
                     "Morvent/UploadHost: \"example.com/collect\" is not a host name"},
        SettingsCase{"RapidHostWithAUser", Service::WUnderground,
                     "[Morvent]\nRapidFireHost=me@rtupdate.wunderground.com\n",
                     "Morvent/RapidFireHost: "},
        // Replaced by 60 minutes and told at the start, not refused at each send.
        SettingsCase{"MainIntervalUnusable", Service::WUnderground,
                     "[Morvent]\nTInterval=often\n", ""},
        SettingsCase{"MainIntervalTooLong", Service::WUnderground,
                     "[Morvent]\nTInterval=" + kLong + "\n",
                     "Morvent/TInterval is 300 bytes long; at most 254"},
        SettingsCase{"FolderTooLong", Service::WUnderground,
                     "[Morvent]\nPathcurrdat=" + kLong + "\n",
                     "Morvent/Pathcurrdat is 300 bytes long; at most 254"},
        SettingsCase{"OwnHost", Service::PWSweather, "[PWSweather]\nUploadHost=a b\n",
                     "PWSweather/UploadHost: "},
        SettingsCase{"SchemeTooLong", Service::PWSweather,
                     "[PWSweather]\nUploadScheme=" + kLong + "\n",
                     "PWSweather/UploadScheme is 300 bytes long"},
        SettingsCase{"SecretTooLong", Service::PWSweather, "[PWSweather]\nPASSWORD=" + kLong + "\n",
                     "PWSweather/PASSWORD is 300 bytes long"},
        SettingsCase{"OwnIntervalPastFourCharacters", Service::PWSweather,
                     "[PWSweather]\nTInterval=0.125\n",
                     "PWSweather/TInterval: the interval must be"},
        // Below the floor: sent at the floor's pace.
        SettingsCase{"OwnIntervalBelowTheFloor", Service::WOW, "[WOW]\nTInterval=1\n", ""},
        SettingsCase{"AprsServerWithoutAPort", Service::Cwop, "[CWOP]\nUploadHost=cwop.aprs.net:\n",
                     "CWOP/UploadHost: "},
        SettingsCase{"CallSign", Service::Cwop, "[CWOP]\nID=CW 1\n", "CWOP/ID: a call sign"},
        SettingsCase{"Broker", Service::Mqtt, "[MQTT]\nBroker=mqtt://h\n", "MQTT/Broker: "},
        SettingsCase{"TopicEmptyIsTheDefault", Service::Mqtt, "[MQTT]\nBroker=h\nTopic=\n", ""},
        SettingsCase{"Topic", Service::Mqtt, "[MQTT]\nBroker=h\nTopic=a/+\n", "MQTT/Topic: "}),
    [](const auto& info) { return std::string(info.param.name); });

// A value typed is held to the same rule: its length first, then its check, named by its key.
TEST(RowSettings, OneAnswerIsCheckedAsTheFileIs) {
    const auto& cwop = Describe(Service::Cwop);
    const upload_services::Question* latitude =
        upload_services::QuestionOf(cwop, settings_keys::CwopLatitude);
    ASSERT_NE(latitude, nullptr);
    EXPECT_EQ(upload_services::Check(*latitude, "51.5"), "");
    EXPECT_EQ(upload_services::Check(*latitude, ""), "");  // whether one is needed: `required`
    EXPECT_TRUE(upload_services::Check(*latitude, "95").starts_with("CWOP/Latitude: a latitude"));
    EXPECT_TRUE(upload_services::Check(*latitude, kLong).starts_with("CWOP/Latitude is 300 bytes"));
    EXPECT_EQ(upload_services::QuestionOf(cwop, settings_keys::MqttBroker), nullptr);
}

// What the window's own service needs before it sends: not its interval, which is replaced.
TEST(RowSettings, TheWindowsServiceNeedsItsCredentialsAndFolder) {
    const auto& wu = Describe(Service::WUnderground);
    using Keys = std::vector<const settings_keys::Key*>;
    EXPECT_EQ(upload_services::Missing(wu, {}),
              (Keys{&settings_keys::ID, &settings_keys::PASSWORD, &settings_keys::Pathcurrdat}));
    EXPECT_EQ(upload_services::Missing(wu, {"K1", "pw", "", "/data"}), Keys{});
    EXPECT_EQ(upload_services::Missing(wu, {"K1", "", "10", "/data"}),
              Keys{&settings_keys::PASSWORD});
}

// The masked password: one '*' per character, as the user typed it.
TEST(ServiceRequest, TheMaskHasOneStarPerCharacter) {
    const auto& wu = Describe(Service::WUnderground);
    const std::string masked = ComposeServiceRequest(
        wu, {"https", "h", "I", "p\xC3\xA4ssw\xC3\xB6rd"}, SampleValues(), true);
    EXPECT_NE(masked.find("&PASSWORD=********&"), std::string::npos) << masked;
    EXPECT_EQ(upload_services::Characters("\xE2\x82\xAC" "1"), 2u);
}

}  // namespace

namespace {

using upload_services::Describe;
using upload_services::Service;

// CWOP's packet: position, wind, temperature, rain, humidity and pressure in APRS units,
// then the software; the rain of the last 24 hours under "p", never "P" (since midnight).
TEST(AprsPacket, WeatherReportAsCwopReadsIt) {
    EXPECT_EQ(aprs_packet::WeatherPacket("cw1234", "49.0583333", "-72.0291667", SampleValues()),
              "CW1234>APRS,TCPIP*:@101040z4903.50N/07201.75W_248/007g...t071r001p017h54b10152"
              "eMorvent-1.02");

    struct Case {
        const char* name;
        std::array<std::string, 8> values;  // winddir, mph, humidity, °F, rain h, 24 h, inHg, dew
        std::string weather;                // what follows the position
    };
    const Case cases[] = {
        {"frost and a full sky", {"0", "0", "100", "-5", "0", "0", "30.12", ""},
         "000/000g...t-05r000p000h00b10200"},
        {"nothing given", {"", "---", "", "", "", "", "", ""}, ".../...g...t..."},
        {"decimal commas", {"90", "12,4", "7", "101,6", "1,5", "2", "29,5", "40"},
         "090/012g...t102r150p200h07b09990"},
        {"too much rain for the field", {"90", "1", "50", "50", "10.5", "9.99", "", ""},
         "090/001g...t050p999h50"},
    };
    for (const Case& c : cases) {
        snapshot::Values values = SampleValues();
        values.service = c.values;
        const std::optional<std::string> packet =
            aprs_packet::WeatherPacket("CW1", "-33.8688", "151.2093", values);
        ASSERT_TRUE(packet) << c.name;
        EXPECT_EQ(*packet, "CW1>APRS,TCPIP*:@101040z3352.13S/15112.56E_" + c.weather +
                               "eMorvent-1.02")
            << c.name;
        EXPECT_EQ(packet->find('P', packet->find('_')), std::string::npos) << c.name;
    }
    // 59.9999 minutes round up into the next degree.
    EXPECT_EQ(aprs_packet::Latitude("10.999999"), "1100.00N");
    EXPECT_EQ(aprs_packet::Longitude("-0,0015"), "00000.09W");
}

// The file's further entries: the gust in mph, sunshine as "L" (under 1000 W/m²) or "l" (the
// thousand left out); the pressure from the file's hPa, not from its rounded inches.
TEST(AprsPacket, GustSunshineAndThePressureInHectopascals) {
    struct Case {
        const char* name;
        const char* gustMph;
        const char* solar;
        const char* hpa;
        std::string weather;
    };
    const Case cases[] = {
        {"all given", "11.6", "456", "1013.7", "248/007g012t071r001p017h54b10137L456"},
        {"bright", "", "1234", "", "248/007g...t071r001p017h54b10152l234"},
        {"none of them", "---", "---", "---", "248/007g...t071r001p017h54b10152"},
        {"sunshine past the field", "40", "2000", "999.9", "248/007g040t071r001p017h54b09999"},
    };
    for (const Case& c : cases) {
        snapshot::Values values = SampleValues();
        values.further[4] = c.gustMph;
        values.further[15] = c.solar;
        values.metric[5] = c.hpa;
        EXPECT_EQ(aprs_packet::WeatherPacket("CW1", "0", "0", values),
                  "CW1>APRS,TCPIP*:@101040z0000.00N/00000.00E_" + c.weather + "eMorvent-1.02")
            << c.name;
    }
}

TEST(AprsPacket, CallSignsOfBothKindsAndNothingElse) {
    struct Case {
        const char* callSign;
        bool accepted;
        bool cwopNumber;
    };
    const Case cases[] = {
        {"CW1234", true, true},    {"cw1234", true, true},     {"DW9999", true, true},
        {"EW1-1", true, true},     {"CW12345", true, true},    {"k1abc-13", true, false},
        {"VE3XYZ", true, false},   {"2E0ABC", true, false},    {"G4ABC-1", true, false},
        {"4X1AB", true, false},    {"E51ABC", true, false},    {"CW5R", true, false},
        {"W1AW-A", true, false},   {"", false, false},         {"AB", false, false},
        {"CW 1234", false, true},  {"CW1234\r\nuser X", false, false},
        {"TOOLONGCALL", false, false}, {"CW1234-", false, true}, {"CW1-123", false, true},
        {"CW1>APRS", false, false}, {"CW1,TCPIP", false, false}, {"K1", false, false},
        {"KABC", false, false},    {"K1ABCDE", false, false},  {"K1A2", false, false},
        {"12ABC", false, false},   {"CWABC", false, false},    {"FW1234", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aprs_packet::CallSignProblem(c.callSign).empty(), c.accepted) << c.callSign;
        if (c.accepted) {
            EXPECT_EQ(aprs_packet::IsCwopNumber(c.callSign), c.cwopNumber) << c.callSign;
        }
    }
    for (const char* bad : {"", "91", "-90.5", "north", "1e2"})
        EXPECT_NE(aprs_packet::LatitudeProblem(bad), "") << bad;
    EXPECT_EQ(aprs_packet::LongitudeProblem("-179.99"), "");
    EXPECT_NE(aprs_packet::LongitudeProblem("180.5"), "");
    EXPECT_FALSE(aprs_packet::WeatherPacket("CW1 X", "1", "1", SampleValues()));
    snapshot::Values undated = SampleValues();
    undated.dateutc.clear();
    EXPECT_FALSE(aprs_packet::WeatherPacket("CW1", "1", "1", undated));
}

// An amateur logs in with the passcode, a CW number with -1 whatever is set; a passcode
// that is not digits would change the login line, so nothing logs in with it.
TEST(AprsPacket, LoginWithThePasscodeOnlyForAmateurs) {
    struct Case {
        const char* callSign;
        const char* passcode;
        std::optional<std::string> login;
    };
    const Case cases[] = {
        {"cw1234", "", "user CW1234 pass -1 vers Morvent 1.02"},
        {"CW1234", "12345", "user CW1234 pass -1 vers Morvent 1.02"},
        {"k1abc-13", "12345", "user K1ABC-13 pass 12345 vers Morvent 1.02"},
        {"K1ABC", "7", "user K1ABC pass 7 vers Morvent 1.02"},
        {"K1ABC", "", "user K1ABC pass -1 vers Morvent 1.02"},
        {"K1ABC", "12a45", std::nullopt},
        {"K1ABC", "1 2", std::nullopt},
        {"K1ABC", "-1", std::nullopt},
        {"K1ABC", "123456", std::nullopt},
        {"K1ABC", "12\r\nuser", std::nullopt},
        {"CW1 X", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aprs_packet::LoginLine(c.callSign, c.passcode), c.login)
            << c.callSign << " " << c.passcode;
    EXPECT_EQ(aprs_packet::PasscodeProblem("32767"), "");
    EXPECT_NE(aprs_packet::PasscodeProblem(""), "");
    EXPECT_NE(aprs_packet::PasscodeProblem("１２"), "");
}

// CWOP takes current observations only: its row holds older ones back.
TEST(AprsPacket, NothingOlderThanTenMinutesGoesToCwop) {
    EXPECT_EQ(upload_services::Describe(upload_services::Service::Cwop).maxAgeSeconds, 600);
    for (const upload_services::Description& row : upload_services::kServices)
        if (row.service != upload_services::Service::Cwop) EXPECT_EQ(row.maxAgeSeconds, 0) << row.name;
}

// The request CWOP's transport reads: the server, the login line, the packet; an amateur's
// passcode is masked where the request is shown.
TEST(ServiceRequest, CwopIsTheServerTheLoginAndThePacket) {
    upload_services::UploadTarget target{"", "127.0.0.1:14580", "CW7", "", {"51.5", "-0.1", ""}};
    const auto& cwop = Describe(Service::Cwop);
    const std::string packet =
        "CW7>APRS,TCPIP*:@101040z5130.00N/00006.00W_248/007g...t071r001p017h54b10152"
        "eMorvent-1.02";
    EXPECT_EQ(ComposeServiceRequest(cwop, target, SampleValues(), false),
              "aprs://127.0.0.1:14580\nuser CW7 pass -1 vers Morvent 1.02\n" + packet);
    target.id = "G4ABC";
    target.password = "12345";
    const std::string own = "G4ABC" + packet.substr(3);
    EXPECT_EQ(ComposeServiceRequest(cwop, target, SampleValues(), false),
              "aprs://127.0.0.1:14580\nuser G4ABC pass 12345 vers Morvent 1.02\n" + own);
    EXPECT_EQ(ComposeServiceRequest(cwop, target, SampleValues(), true),
              "aprs://127.0.0.1:14580\nuser G4ABC pass ***** vers Morvent 1.02\n" + own);
    target.password = "12 45";
    EXPECT_EQ(ComposeServiceRequest(cwop, target, SampleValues(), false), "");
}

TEST(MqttMessages, StateInMetricUnitsAndOneDiscoveryMessagePerValue) {
    EXPECT_EQ(mqtt_messages::StateMessage(SampleValues()),
              "{\"dew_point\":11.9,\"humidity\":54,\"pressure\":1015.2,\"rain_24h\":4.3,"
              "\"rain_hour\":0.3,\"temperature\":21.5,\"time\":\"2010-05-10T10:40:00Z\","
              "\"wind_direction\":248,\"wind_speed\":11.3}");
    const std::vector<std::string> all =
        mqtt_messages::DiscoveryMessages("home/weather", "homeassistant", SampleValues(), 900);
    // Online, eight values, and the old "rain_today" emptied.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.front(), "home/weather/availability online");
    EXPECT_EQ(all.back(), "homeassistant/sensor/home_weather/rain_today/config ");
    const std::string& temperature = all[1];
    EXPECT_EQ(temperature.rfind("homeassistant/sensor/home_weather/temperature/config {", 0), 0u)
        << temperature;
    for (const char* part :
         {"\"device_class\":\"temperature\"", "\"unit_of_measurement\":\"\u00b0C\"",
          "\"state_topic\":\"home/weather\"", "\"value_template\":\"{{ value_json.temperature }}\"",
          "\"unique_id\":\"home_weather_temperature\"", "\"identifiers\":[\"home_weather\"]",
          "\"expire_after\":900", "\"availability_topic\":\"home/weather/availability\"",
          "\"payload_available\":\"online\"", "\"payload_not_available\":\"offline\""})
        EXPECT_NE(temperature.find(part), std::string::npos) << part;
    const auto config = [&all](const std::string& key) {
        for (const std::string& message : all)
            if (message.find("/" + key + "/config {") != std::string::npos) return message;
        return std::string();
    };
    // A rolling 24 hours falls as old rain leaves it: a measurement, not a running total.
    EXPECT_NE(config("rain_24h").find("\"state_class\":\"measurement\""), std::string::npos);
    EXPECT_NE(config("rain_hour").find("\"state_class\":\"measurement\""), std::string::npos);
    EXPECT_NE(config("wind_direction").find("\"device_class\":\"wind_direction\""),
              std::string::npos);
    EXPECT_NE(config("wind_direction").find("\"state_class\":\"measurement_angle\""),
              std::string::npos);
    // Only the values the station gave, in the state and in discovery.
    snapshot::Values some = SampleValues();
    some.service = {"", "", "", "50", "", "", "", ""};
    EXPECT_EQ(mqtt_messages::StateMessage(some),
              "{\"temperature\":10,\"time\":\"2010-05-10T10:40:00Z\"}");
    EXPECT_EQ(mqtt_messages::DiscoveryMessages("t", "ha", some, 900).size(), 3u);
}

// Every value of the real file has its entity: indoor ones, gust, the running rain total
// (the one total_increasing), absolute pressure, wind chill, heat index, UV and sunshine.
TEST(MqttMessages, EveryValueOfTheFileHasItsEntity) {
    snapshot::Values values = SampleValues();
    values.metric = {"WSW", "11.2", "21.5", "0.3", "4.2", "1015.2", "11.9"};
    values.further = {"21.4", "70.5", "48", "18.7", "11.6", "3.1", "612.9", "24.13",
                      "1003.4", "29.63", "9.5", "49.1", "21.5", "70.7", "3.2", "456"};
    EXPECT_EQ(mqtt_messages::StateMessage(values),
              "{\"absolute_pressure\":1003.4,\"dew_point\":11.9,\"heat_index\":21.5,"
              "\"humidity\":54,\"indoor_humidity\":48,\"indoor_temperature\":21.4,"
              "\"pressure\":1015.2,\"rain_24h\":4.2,\"rain_hour\":0.3,\"rain_total\":612.9,"
              "\"solar_radiation\":456,\"temperature\":21.5,\"time\":\"2010-05-10T10:40:00Z\","
              "\"uv_index\":3.2,\"wind_chill\":9.5,\"wind_direction\":248,\"wind_gust\":18.7,"
              "\"wind_speed\":11.2}");
    const std::vector<std::string> all =
        mqtt_messages::DiscoveryMessages("w", "ha", values, 900);
    EXPECT_EQ(all.size(), 17u + 2u);
    std::set<std::string> totals;
    for (const std::string& message : all)
        if (message.find("total_increasing") != std::string::npos)
            totals.insert(message.substr(0, message.find(' ')));
    EXPECT_EQ(totals, (std::set<std::string>{"ha/sensor/w/rain_total/config"}));
}

TEST(MqttMessages, ValuesExpireAfterThreeSends) {
    EXPECT_EQ(mqtt_messages::ExpireAfterSeconds(0), 10800);
    EXPECT_EQ(mqtt_messages::ExpireAfterSeconds(10), 1800);
    EXPECT_EQ(mqtt_messages::ExpireAfterSeconds(0.5), 300);
    EXPECT_EQ(mqtt_messages::ExpireAfterSeconds(60), 10800);
    EXPECT_EQ(mqtt_messages::ExpireAfterSeconds(-3), 10800);
    EXPECT_EQ(mqtt_messages::AvailabilityTopic("a/b"), "a/b/availability");
}

// Each service in its own units: the metric ones from the file's metric entries, the others
// the file's own imperial texts. The file says 0.4 mm and 0.7 mm of rain and 1013.7 hPa; its
// inches (0.02, 0.03) and inches of mercury (29.93) are those rounded, and converted back
// they would be 0.5 mm, 0.8 mm and 1013.5 hPa.
TEST(ServiceRequest, MetricServicesGetTheFilesMetricValues) {
    snapshot::Values values = SampleValues();
    values.service = {"247.5", "7.0", "54", "70.7", "0.03", "0.02", "29.93", "53.4"};
    values.metric = {"WSW", "11.2", "21.5", "0.7", "0.4", "1013.7", "11.9"};
    struct Case {
        Service service;
        std::vector<std::string> sent;
        std::vector<std::string> notSent;
    };
    const std::vector<std::string> imperial{"&rainin=0.03&", "&dailyrainin=0.02&",
                                            "&baromin=29.93&"};
    const Case cases[] = {
        {Service::WUnderground, imperial, {}},
        {Service::PWSweather, imperial, {}},
        {Service::WOW, imperial, {}},
        {Service::Windy, imperial, {}},
        {Service::Awekas, imperial, {}},
        {Service::Weathercloud,
         {"/bar/10137/", "/rain/4/", "/rainrate/7/", "/temp/215/"},
         {"/rain/5/", "/rainrate/8/", "/bar/10135/"}},
        {Service::Cwop, {"r003p002", "b10137"}, {"b10135"}},
        {Service::Mqtt,
         {"\"rain_24h\":0.4,", "\"rain_hour\":0.7,", "\"pressure\":1013.7,"},
         {"\"rain_24h\":0.5", "\"rain_hour\":0.8"}},
    };
    for (const Case& c : cases) {
        const auto& service = Describe(c.service);
        UploadTarget target{"https", "h", "CW1", "p", {"0", "0", ""}};
        if (c.service == Service::Cwop) target.password.clear();  // a CW number has none
        if (c.service == Service::Mqtt) target = {"mqtt", "h", "t", "", {"", "ha", ""}};
        const std::string request = ComposeServiceRequest(service, target, values, false);
        for (const std::string& part : c.sent)
            EXPECT_NE(request.find(part), std::string::npos) << service.name << ": " << part;
        for (const std::string& part : c.notSent)
            EXPECT_EQ(request.find(part), std::string::npos) << service.name << ": " << part;
    }
}

TEST(Units, EachQuantityFromTheEntryInTheWantedUnitsFirst) {
    using units::Quantity;
    using units::Unit;
    snapshot::Values values = SampleValues();
    values.metric = {"WSW", "11.6", "21.4", "0.7", "0.4", "1013.7", "11.9"};
    values.further[5] = "3.3";
    struct Case {
        Quantity quantity;
        Unit to;
        std::optional<double> reading;
    };
    const Case cases[] = {
        {Quantity::WindSpeed, Unit::MetresPerSecond, 3.3},  // the file's m/s
        {Quantity::WindSpeed, Unit::KilometresPerHour, 11.6},
        {Quantity::WindSpeed, Unit::MilesPerHour, 7.0},
        {Quantity::RainLast24Hours, Unit::Millimetres, 0.4},
        {Quantity::RainLast24Hours, Unit::Inches, 0.17},
        {Quantity::Temperature, Unit::Celsius, 21.4},
        {Quantity::Temperature, Unit::Fahrenheit, 70.7},
        {Quantity::WindGust, Unit::KilometresPerHour, std::nullopt},  // the file has none
        {Quantity::IndoorHumidity, Unit::Percent, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> reading = units::Reading(values, c.quantity, c.to);
        ASSERT_EQ(reading.has_value(), c.reading.has_value()) << static_cast<int>(c.quantity);
        if (c.reading) {
            EXPECT_NEAR(*reading, *c.reading, 1e-9) << static_cast<int>(c.quantity);
        }
    }
    // An entry that holds no number gives way to the other, converted.
    values.metric[4] = "---";
    EXPECT_NEAR(*units::Reading(values, Quantity::RainLast24Hours, Unit::Millimetres), 4.318,
                1e-9);
    // m/s from km/h (metric) before mph.
    values.further[5].clear();
    EXPECT_NEAR(*units::Reading(values, Quantity::WindSpeed, Unit::MetresPerSecond), 11.6 / 3.6,
                1e-9);
}

TEST(MqttMessages, TopicsAndSchemesThatCannotBeUsedAreRefused) {
    for (const char* good : {"morvent/weather", "a", "home/garden/station-1"})
        EXPECT_EQ(mqtt_messages::TopicProblem(good), "") << good;
    for (const char* bad : {"", "/a", "a/", "a//b", "a/+/b", "a/#", "a b", "a\nb"})
        EXPECT_NE(mqtt_messages::TopicProblem(bad), "") << bad;
    EXPECT_EQ(mqtt_messages::SchemeProblem("MQTTS"), "");
    EXPECT_NE(mqtt_messages::SchemeProblem("https"), "");
}

// The broker's address carries the password for the transport; the shown form masks it.
TEST(ServiceRequest, MqttAddressThenTheStateThenDiscovery) {
    upload_services::UploadTarget target{"mqtts", "broker:8883", "home/weather", "p@ss",
                                         {"me", "ha", "/etc/my ca.pem"}};
    const auto& mqtt = Describe(Service::Mqtt);
    const std::string sent = ComposeServiceRequest(mqtt, target, SampleValues(), false);
    const std::string shown = ComposeServiceRequest(mqtt, target, SampleValues(), true);
    EXPECT_EQ(sent.substr(0, sent.find('\n')),
              "mqtts://me:p%40ss@broker:8883?cafile=%2Fetc%2Fmy%20ca.pem"
              "&will=home%2Fweather%2Favailability");
    EXPECT_EQ(shown.substr(0, shown.find('\n')),
              "mqtts://me:****@broker:8883?cafile=%2Fetc%2Fmy%20ca.pem"
              "&will=home%2Fweather%2Favailability");
    EXPECT_EQ(shown.find("p@ss"), std::string::npos);
    const std::string second = sent.substr(sent.find('\n') + 1);
    EXPECT_EQ(second.rfind("home/weather {\"dew_point\":11.9", 0), 0u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 11);
    // Not known how often it sends: the values stay current three hours.
    EXPECT_NE(sent.find("\"expire_after\":10800"), std::string::npos);
    target.sendsEveryMinutes = 10;
    EXPECT_NE(ComposeServiceRequest(mqtt, target, SampleValues(), false).find(
                  "\"expire_after\":1800"),
              std::string::npos);
    target.scheme = "mqtt";
    target.password.clear();
    target.more[0].clear();
    const std::string plain = ComposeServiceRequest(mqtt, target, SampleValues(), false);
    EXPECT_EQ(plain.substr(0, plain.find('\n')), "mqtt://broker:8883?will=home%2Fweather%2Favailability");
}

}  // namespace
