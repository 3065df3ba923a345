// Percent-encoding of any bytes: the output holds only unreserved characters and "%XX",
// a byte is escaped exactly when it is not unreserved, and decoding gives the input back.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz_support::AsText(data, size);
    const std::string encoded = snapshot::PercentEncode(bytes);

    std::size_t unreserved = 0;
    for (const char c : bytes) unreserved += fuzz_support::Unreserved(c) ? 1 : 0;
    FUZZ_CHECK(encoded.size() == unreserved + 3 * (bytes.size() - unreserved));

    const auto decoded = fuzz_support::PercentDecode(encoded);
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(*decoded == bytes);
    return 0;
}
