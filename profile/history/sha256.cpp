// SHA-256 as FIPS 180-4 defines it, on bytes in memory.
#include "profile/history/sha256.hpp"

#include <array>
#include <bit>
#include <cstdint>

namespace quendrix {
namespace {

// Entry i is added in round i of `compress`, so the order of the table is as much a part of the
// digest as its values.
constexpr std::array<std::uint32_t, 64> ROUND_CONSTANTS = {
    0x428a2f98U, 0x71374491U, 0xb5c0fbcfU, 0xe9b5dba5U, 0x3956c25bU, 0x59f111f1U, 0x923f82a4U, 0xab1c5ed5U,
    0xd807aa98U, 0x12835b01U, 0x243185beU, 0x550c7dc3U, 0x72be5d74U, 0x80deb1feU, 0x9bdc06a7U, 0xc19bf174U,
    0xe49b69c1U, 0xefbe4786U, 0x0fc19dc6U, 0x240ca1ccU, 0x2de92c6fU, 0x4a7484aaU, 0x5cb0a9dcU, 0x76f988daU,
    0x983e5152U, 0xa831c66dU, 0xb00327c8U, 0xbf597fc7U, 0xc6e00bf3U, 0xd5a79147U, 0x06ca6351U, 0x14292967U,
    0x27b70a85U, 0x2e1b2138U, 0x4d2c6dfcU, 0x53380d13U, 0x650a7354U, 0x766a0abbU, 0x81c2c92eU, 0x92722c85U,
    0xa2bfe8a1U, 0xa81a664bU, 0xc24b8b70U, 0xc76c51a3U, 0xd192e819U, 0xd6990624U, 0xf40e3585U, 0x106aa070U,
    0x19a4c116U, 0x1e376c08U, 0x2748774cU, 0x34b0bcb5U, 0x391c0cb3U, 0x4ed8aa4aU, 0x5b9cca4fU, 0x682e6ff3U,
    0x748f82eeU, 0x78a5636fU, 0x84c87814U, 0x8cc70208U, 0x90befffaU, 0xa4506cebU, 0xbef9a3f7U, 0xc67178f2U};

using State = std::array<std::uint32_t, 8>;

// Folds one block into `state`. The sums are meant to wrap at 32 bits, which unsigned arithmetic
// does; a wider type would change the digest.
void compress(State& state, const std::array<unsigned char, 64>& block) {
  std::array<std::uint32_t, 64> words{};
  for (std::size_t i = 0; i < 16; ++i) {
    // Each byte is widened before its shift: an unsigned char would be promoted to int, where a
    // byte of 0x80 or more shifted by 24 does not fit.
    words[i] = (std::uint32_t{block[4 * i]} << 24U) | (std::uint32_t{block[4 * i + 1]} << 16U) |
               (std::uint32_t{block[4 * i + 2]} << 8U) | std::uint32_t{block[4 * i + 3]};
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        std::rotr(words[i - 15], 7) ^ std::rotr(words[i - 15], 18) ^ (words[i - 15] >> 3U);
    const std::uint32_t s1 =
        std::rotr(words[i - 2], 17) ^ std::rotr(words[i - 2], 19) ^ (words[i - 2] >> 10U);
    words[i] = words[i - 16] + s0 + words[i - 7] + s1;
  }
  State v = state;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = std::rotr(v[4], 6) ^ std::rotr(v[4], 11) ^ std::rotr(v[4], 25);
    const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + choice + ROUND_CONSTANTS[i] + words[i];
    const std::uint32_t s0 = std::rotr(v[0], 2) ^ std::rotr(v[0], 13) ^ std::rotr(v[0], 22);
    const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    const std::uint32_t t2 = s0 + majority;
    // The right side is built whole from the old `v` before it is assigned, so no word is read
    // after its change.
    v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (std::size_t i = 0; i < 8; ++i) {
    state[i] += v[i];
  }
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  State state = {0x6a09e667U, 0xbb67ae85U, 0x3c6ef372U, 0xa54ff53aU,
                 0x510e527fU, 0x9b05688cU, 0x1f83d9abU, 0x5be0cd19U};
  std::array<unsigned char, 64> block{};
  std::size_t filled = 0;
  const auto put = [&](unsigned char byte) {
    block[filled++] = byte;
    if (filled == block.size()) {
      compress(state, block);
      filled = 0;
    }
  };
  for (const char c : bytes) {
    put(static_cast<unsigned char>(c));
  }
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8U;
  // The padding: 0x80, zeros up to place 56, then the length in bits in eight bytes, highest
  // first. Three bytes of input take 52 zeros and the length 24, in one block. With 56 bytes the
  // 0x80 leaves 57 filled, so the zeros finish that block and run to place 56 of a second. The
  // last length byte fills the block, and `put` compresses it.
  put(0x80U);
  while (filled != 56) {
    put(0);
  }
  for (int shift = 56; shift >= 0; shift -= 8) {
    put(static_cast<unsigned char>(bits >> static_cast<unsigned>(shift)));
  }
  constexpr std::string_view DIGITS = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const std::uint32_t word : state) {
    // Highest digit first with leading zeros kept, so a word of 0xa gives 0000000a and the eight
    // words give 64 digits.
    for (int shift = 28; shift >= 0; shift -= 4) {
      hex += DIGITS[(word >> static_cast<unsigned>(shift)) & 0xFU];
    }
  }
  return hex;
}

}  // namespace quendrix
