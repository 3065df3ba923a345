#include "password_protection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ini_file.h"
#include "private_folders.h"

namespace password_protection {
namespace {

using KeyBytes = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory however the function that holds it ends (a wipe the compiler
// may not leave out, as sodium_memzero's).
struct SecretKey {
    KeyBytes bytes{};
    ~SecretKey() { ::explicit_bzero(bytes.data(), bytes.size()); }
};

// libsodium, loaded at the first password to protect or to read back: a run whose
// passwords are stored plain (or that reads none) never maps it.
struct Sodium {
    decltype(&::sodium_init) init = nullptr;
    decltype(&::randombytes_buf) random = nullptr;
    decltype(&::sodium_base642bin) base642bin = nullptr;
    decltype(&::sodium_bin2base64) bin2base64 = nullptr;
    decltype(&::crypto_secretbox_easy) secretbox = nullptr;
    decltype(&::crypto_secretbox_open_easy) secretboxOpen = nullptr;
};

template <typename F>
bool Resolve(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(handle, name));
    return function != nullptr;
}

// The library's functions once it is loaded and started; nullptr when it cannot be.
const Sodium* LoadedSodium() {
    static Sodium sodium;
    static bool ready = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = ::dlopen(MORVENT_SODIUM_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        ready = Resolve(handle, "sodium_init", sodium.init) &&
                Resolve(handle, "randombytes_buf", sodium.random) &&
                Resolve(handle, "sodium_base642bin", sodium.base642bin) &&
                Resolve(handle, "sodium_bin2base64", sodium.bin2base64) &&
                Resolve(handle, "crypto_secretbox_easy", sodium.secretbox) &&
                Resolve(handle, "crypto_secretbox_open_easy", sodium.secretboxOpen) &&
                sodium.init() >= 0;
    });
    return ready ? &sodium : nullptr;
}

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

// A key others can read protects nothing: it is refused, with how to mend it.
constexpr int kKeyTooOpen = -1;
constexpr int kKeyNotOurs = -2;

// 0 when the key file is the user's own, readable by no one else, and holds exactly one
// key; kKeyTooOpen, kKeyNotOurs or an errno-style code otherwise.
int ReadKey(const std::string& path, KeyBytes& key) {
    // O_NOFOLLOW makes a symbolic link in place of the key fail, and O_NONBLOCK keeps the open
    // from hanging on a FIFO with no writer. The checks below use the open descriptor, so they
    // concern the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        // Ownership is reported first, since chmod is no help on another user's file.
        return st.st_uid != ::geteuid() ? kKeyNotOurs : kKeyTooOpen;
    }
    std::size_t got = 0;
    int err = 0;
    unsigned char extra = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EINVAL;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // With 33 bytes in the file the loop above is content; only this extra read, which must hit
    // the end, refuses it.
    if (err == 0 && ::read(fd, &extra, 1) != 0) err = EINVAL;  // longer than one key
    ::close(fd);
    return err;
}

// A fresh key in a temporary file, linked into place so that a crash never leaves a
// short key file and a key made at the same time by another process is never replaced.
bool CreateKey(const Sodium& sodium, const std::string& path, std::string* error) {
    SecretKey key;
    sodium.random(key.bytes.data(), key.bytes.size());
    ini::RemoveAbandonedTempFiles(path);  // of a creation that was killed
    std::string temp = ini::TempPattern(path);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    errno = 0;
    const bool written =
        ::fchmod(fd, 0600) == 0 &&  // whatever the umask took away
        ::write(fd, key.bytes.data(), key.bytes.size()) == static_cast<ssize_t>(key.bytes.size()) &&
        ::fsync(fd) == 0;
    int err = written ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) err = errno;
    ::unlink(temp.c_str());
    if (err != 0) {
        SetError(error, "cannot create " + path + ": " + std::strerror(err));
        return false;
    }
    return true;
}

std::optional<std::vector<unsigned char>> DecodeBase64(const Sodium& sodium,
                                                       std::string_view text) {
    std::vector<unsigned char> bin(text.size() / 4 * 3 + 3);
    std::size_t binLen = 0;
    const char* end = nullptr;
    if (sodium.base642bin(bin.data(), bin.size(), text.data(), text.size(), nullptr, &binLen, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bin.resize(binLen);
    return bin;
}

std::string KeyError(const std::string& keyPath, int err) {
    if (err == kKeyTooOpen)
        return "the key file " + keyPath +
               " can be read by others and is not used; run chmod 600 " + keyPath;
    if (err == kKeyNotOurs)
        return "the key file " + keyPath + " belongs to another user and is not used";
    return "cannot read key " + keyPath + ": " + std::strerror(err);
}

}  // namespace

std::string KeyProblem(const std::string& keyFolder) {
    SecretKey key;
    const int err = ReadKey(KeyFilePath(keyFolder), key.bytes);
    return err == 0 || err == ENOENT ? std::string() : KeyError(KeyFilePath(keyFolder), err);
}

std::string KeyFilePath(const std::string& keyFolder) { return keyFolder + "/key"; }

std::string DefaultKeyFolder() {
    // Relative values of XDG_DATA_HOME are to be ignored, by the XDG rules.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/morvent";
    const char* home = std::getenv("HOME");
    std::string homeText = home != nullptr ? home : "";
    if (homeText.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
            homeText = pw->pw_dir;
        }
    }
    return homeText + "/.local/share/morvent";
}

bool IsProtected(std::string_view stored) { return stored.substr(0, kMarker.size()) == kMarker; }

std::optional<std::string> Protect(const std::string& keyFolder, std::string_view plain,
                                   std::string* error) {
    const Sodium* sodium = LoadedSodium();
    if (sodium == nullptr) {
        SetError(error, "cannot protect the password: libsodium failed to start");
        return std::nullopt;
    }
    const std::string keyPath = KeyFilePath(keyFolder);
    SecretKey key;
    int err = ReadKey(keyPath, key.bytes);
    if (err == ENOENT) {
        if (!private_folders::MakePrivateFolders(keyFolder, error) ||
            !CreateKey(*sodium, keyPath, error))
            return std::nullopt;
        err = ReadKey(keyPath, key.bytes);
    }
    if (err != 0) {
        SetError(error, KeyError(keyPath, err));
        return std::nullopt;
    }

    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    sodium->random(nonce, crypto_secretbox_NONCEBYTES);
    sodium->secretbox(nonce + crypto_secretbox_NONCEBYTES,
                      reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                      key.bytes.data());

    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium->bin2base64(text.data(), text.size(), box.data(), box.size(),
                       sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return std::string(kMarker) + text;
}

std::string Unprotect(const std::string& keyFolder, std::string_view stored) {
    if (!IsProtected(stored)) return std::string(stored);
    const Sodium* sodium = LoadedSodium();
    if (sodium == nullptr) return {};
    const auto box = DecodeBase64(*sodium, stored.substr(kMarker.size()));
    constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!box || box->size() < kOverhead) return {};
    SecretKey key;
    if (ReadKey(KeyFilePath(keyFolder), key.bytes) != 0) return {};

    std::string plain(box->size() - kOverhead, '\0');
    const unsigned char* nonce = box->data();
    if (sodium->secretboxOpen(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            box->size() - crypto_secretbox_NONCEBYTES, nonce, key.bytes.data()) != 0) {
        return {};
    }
    return plain;
}

}  // namespace password_protection
