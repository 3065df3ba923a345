// What the status page's data takes from the relay: no secret in any text it passes on,
// the station's values in a person's units, station times and outcomes.
#include "relay_feed.h"

#include <gtest/gtest.h>

namespace {

TEST(WebSecrets, EveryFormOfASecretIsMasked) {
    const std::vector<std::string> secrets{"Hunter2-Garden", "p w&d", "731946"};
    const std::pair<const char*, const char*> cases[] = {
        {"PASSWORD=Hunter2-Garden", "PASSWORD=***"},
        {"PASSWORD=Hunter2%2DGarden&x", "PASSWORD=***&x"},
        {"PASSWORD=%48unter2%2dGarden", "PASSWORD=***"},
        {"key p+w%26d and p w&d", "key *** and ***"},
        {"siteAuthenticationKey=731946731946", "siteAuthenticationKey=******"},
        {"Hunter2-Garde", "Hunter2-Garde"},
        {"Hunter2%2", "Hunter2%2"},
        {"success", "success"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(relay_feed::WithoutSecrets(text, secrets), masked) << text;
    EXPECT_EQ(relay_feed::WithoutSecrets("Hunter2-Garden", {}), "Hunter2-Garden");
}

TEST(WebValues, InAPersonsUnitsAndLeftOutWhenNotGiven) {
    snapshot::Values values;
    values.service = {"247.5", "7", "54", "70.7", "0.01", "0.17", "29,98", "---"};
    const std::vector<web_feed::StationValue> out = relay_feed::ValuesOf(values);
    const auto find = [&out](const char* key) {
        for (const auto& value : out)
            if (std::string(value.key) == key) return value.value;
        return std::optional<double>(-1e9);
    };
    EXPECT_NEAR(*find("temperature"), 21.5, 0.01);
    EXPECT_NEAR(*find("wind_speed"), 11.27, 0.01);
    EXPECT_NEAR(*find("pressure"), 1015.2, 0.1);
    EXPECT_NEAR(*find("rain_today"), 4.32, 0.01);
    EXPECT_EQ(*find("humidity"), 54);
    EXPECT_FALSE(find("dew_point").has_value());
}

TEST(WebTimes, StationTimesAndOutcomes) {
    EXPECT_EQ(relay_feed::StationSeconds("2013-02-27 08:12:37"), 1361952757);
    EXPECT_EQ(relay_feed::StationSeconds(""), std::nullopt);
    EXPECT_EQ(relay_feed::StationSeconds("2013-02-30 08:12:37"), std::nullopt);
    using upload_outcome::Kind;
    upload_outcome::Outcome passing = upload_outcome::Make(Kind::Failing);
    passing.retry = true;
    EXPECT_EQ(relay_feed::OutcomeIndex(upload_outcome::Make(Kind::Accepted)), 0u);
    EXPECT_EQ(relay_feed::OutcomeIndex(upload_outcome::Make(Kind::Refused)), 1u);
    EXPECT_EQ(relay_feed::OutcomeIndex(passing), 2u);
    // A failure no retry mends is "other", as the history stores it.
    EXPECT_EQ(relay_feed::OutcomeIndex(upload_outcome::Make(Kind::Failing)), 3u);
}

}  // namespace
