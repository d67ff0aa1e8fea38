// SHA-256 (FIPS 180-4), for the key under which the history stores a
// result's identity: a fixed 64 hex digits, whatever the identity's length,
// that no two results share by chance.
#pragma once

#include <string>
#include <string_view>

namespace quendrix {

// The digest of `bytes` in lower-case hex.
std::string sha256_hex(std::string_view bytes);

}  // namespace quendrix
