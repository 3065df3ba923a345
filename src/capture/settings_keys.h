// Every settings-file key, defined once: section, key name and default value.
#pragma once

namespace settings_keys {

struct Key {
    const char* section;
    const char* name;
    const char* defaultValue;
};

inline constexpr Key ID{"WUnderground", "ID", ""};
inline constexpr Key PASSWORD{"WUnderground", "PASSWORD", ""};
inline constexpr Key TInterval{"Morvent", "TInterval", ""};
inline constexpr Key Pathcurrdat{"Morvent", "Pathcurrdat", ""};
inline constexpr Key AutoSending{"Morvent", "AutoSending", ""};
inline constexpr Key PosTop{"Morvent", "Pos_Top", ""};
inline constexpr Key PosLeft{"Morvent", "Pos_Left", ""};
// Stale-data guard in minutes; empty or 0 is off.
inline constexpr Key MaxAgeMinutes{"Morvent", "MaxAgeMinutes", ""};
// Host (optionally with ":port") and scheme of the upload endpoint.
inline constexpr Key UploadHost{"Morvent", "UploadHost", "weatherstation.wunderground.com"};
inline constexpr Key UploadScheme{"Morvent", "UploadScheme", "https"};

}  // namespace settings_keys
