// A name server that never answers, for the tests, loaded with LD_PRELOAD: a look-up of a
// name ending in ".hang.invalid" sleeps for a minute and then finds nothing; every other
// name goes to the system's own getaddrinfo.
#include <dlfcn.h>
#include <netdb.h>
#include <time.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char kHangingSuffix[] = ".hang.invalid";
constexpr time_t kHangSeconds = 60;

bool Hangs(const char* node) {
    if (node == nullptr) return false;
    const std::size_t length = std::strlen(node);
    const std::size_t suffix = sizeof kHangingSuffix - 1;
    return length >= suffix && std::strcmp(node + length - suffix, kHangingSuffix) == 0;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node,
                                                                  const char* service,
                                                                  const addrinfo* hints,
                                                                  addrinfo** result) {
    if (Hangs(node)) {
        timespec left{kHangSeconds, 0};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        return EAI_NONAME;
    }
    static const auto next = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (next == nullptr) return EAI_FAIL;
    return next(node, service, hints, result);
}
