// Bytes from the station's files as UTF-8 for display.
#pragma once

#include <string>
#include <string_view>

namespace display_text {

// The bytes themselves when they are valid UTF-8, otherwise read as Windows-1252.
std::string ToDisplayUtf8(std::string_view bytes);

}  // namespace display_text
