// The services as data and the exact request each one gets for the same values.
#include "units.h"
#include "upload_services.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(upload_services::kServices.size(), 6u);
    EXPECT_EQ(upload_services::kServices.front().service, Service::WUnderground);
    std::set<std::string> names, tags, sections;
    for (const auto& d : upload_services::kServices) {
        EXPECT_EQ(&Describe(d.service), &d);
        names.insert(d.name);
        tags.insert(d.replyTag);
        // Host, scheme and credentials of one service share one section (Morvent's host
        // keys aside, which Weather Underground has always had).
        EXPECT_STREQ(d.id.section, d.secret.section);
        EXPECT_STREQ(d.host.section, d.scheme.section);
        EXPECT_STRNE(d.host.defaultValue, "");
        EXPECT_STREQ(d.scheme.defaultValue, "https");
        sections.insert(d.id.section);
        bool isProtected = false;
        for (const auto& key : settings_keys::kProtectedKeys)
            isProtected |= std::string(key.section) == d.secret.section &&
                           std::string(key.name) == d.secret.name;
        EXPECT_TRUE(isProtected) << d.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"WU", "PWSweather", "WOW", "Windy", "AWEKAS",
                                            "WeatherCloud"}));
    // Only the window's own service is always on; each has its judge and its words.
    for (const auto& d : upload_services::kServices) {
        EXPECT_EQ(d.alwaysOn, d.service == Service::WUnderground) << d.name;
        EXPECT_NE(d.judge, nullptr);
        EXPECT_NE(d.words, nullptr);
    }
    EXPECT_EQ(tags, (std::set<std::string>{"", "-pwsweather", "-wow", "-windy", "-awekas",
                                           "-weathercloud"}));
    EXPECT_EQ(sections, (std::set<std::string>{"WUnderground", "PWSweather", "WOW", "Windy",
                                               "AWEKAS", "WeatherCloud"}));
    EXPECT_STREQ(Describe(Service::Windy).host.defaultValue, "stations.windy.com");
    EXPECT_STREQ(Describe(Service::Awekas).host.defaultValue, "ws.awekas.at");
    EXPECT_STREQ(Describe(Service::PWSweather).host.defaultValue, "pwsupdate.pwsweather.com");
    EXPECT_STREQ(Describe(Service::WOW).host.defaultValue, "wow.metoffice.gov.uk");
}

TEST(ServiceEnabled, OthersOnlyWithBothCredentials) {
    for (const Service service : {Service::PWSweather, Service::WOW}) {
        const auto& d = Describe(service);
        EXPECT_TRUE(upload_services::Enabled(d, "ID", "secret"));
        EXPECT_FALSE(upload_services::Enabled(d, "ID", ""));
        EXPECT_FALSE(upload_services::Enabled(d, "", "secret"));
        EXPECT_FALSE(upload_services::Enabled(d, "", ""));
    }
    EXPECT_TRUE(upload_services::Enabled(Describe(Service::WUnderground), "", ""));
    // The switch: "0" turns a service off and keeps its credentials; anything else, or
    // none, leaves it to them.
    const auto& pws = Describe(Service::PWSweather);
    EXPECT_FALSE(upload_services::Enabled(pws, "ID", "secret", "0"));
    EXPECT_FALSE(upload_services::Enabled(pws, "ID", "secret", " 0 "));
    EXPECT_TRUE(upload_services::Enabled(pws, "ID", "secret", "1"));
    EXPECT_FALSE(upload_services::Enabled(pws, "", "secret", "1"));
    EXPECT_TRUE(upload_services::Enabled(Describe(Service::WUnderground), "", "", "0"));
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
