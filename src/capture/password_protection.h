// Per-user protection of the stored station password: libsodium secretbox with a random
// 32-byte key in a 0600 file that only the same user can read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace password_protection {

// Marker that starts every protected text.
inline constexpr std::string_view kMarker = "morvent-sb1:";

// The key file inside keyFolder.
std::string KeyFilePath(const std::string& keyFolder);

// The default key folder: $XDG_DATA_HOME/morvent, or ~/.local/share/morvent.
std::string DefaultKeyFolder();

// Why the key file cannot be used ("... can be read by others and is not used; run
// chmod 600 ..."), or "" when it can or does not exist yet.
std::string KeyProblem(const std::string& keyFolder);

// True when the stored text is in protected form.
bool IsProtected(std::string_view stored);

// Protected text for plain (marker + base64 of nonce and ciphertext); creates the key on
// first use. nullopt and *error set when the key cannot be created or read.
std::optional<std::string> Protect(const std::string& keyFolder, std::string_view plain,
                                   std::string* error = nullptr);

// The password: a plain stored text is returned as it is; a protected one is decrypted,
// or "" when it cannot be (no key, another user's key, tampered text).
std::string Unprotect(const std::string& keyFolder, std::string_view stored);

}  // namespace password_protection
