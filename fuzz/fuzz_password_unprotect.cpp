// Unprotecting any stored password text, with a known key in a scratch key folder and with
// no key at all: never a crash; plain text comes back as it is; a protected text gives ""
// without the key. The input is also protected and must come back whole.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "password_protection.h"

namespace {

// A fixed key, so our seed files can hold texts that really decrypt.
std::string KeyFolder() {
    static const std::string folder = [] {
        const std::string keys = fuzz_support::ScratchFolder() + "/keys";
        ::mkdir(keys.c_str(), 0700);
        std::string key(32, '\0');
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(0xA0 + i);
        fuzz_support::WriteWhole(password_protection::KeyFilePath(keys), key, 0600);
        return keys;
    }();
    return folder;
}

std::string NoKeyFolder() { return fuzz_support::ScratchFolder() + "/no-keys"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stored = fuzz_support::AsText(data, size);
    const std::string plain = password_protection::Unprotect(KeyFolder(), stored);
    const std::string withoutKey = password_protection::Unprotect(NoKeyFolder(), stored);
    if (!password_protection::IsProtected(stored)) {
        FUZZ_CHECK(plain == stored);
        FUZZ_CHECK(withoutKey == stored);
    } else {
        FUZZ_CHECK(withoutKey.empty());
        FUZZ_CHECK(plain.size() < stored.size());
    }

    std::string error;
    const auto sealed = password_protection::Protect(KeyFolder(), stored, &error);
    FUZZ_CHECK(sealed.has_value());
    FUZZ_CHECK(password_protection::IsProtected(*sealed));
    FUZZ_CHECK(password_protection::Unprotect(KeyFolder(), *sealed) == stored);
    return 0;
}
