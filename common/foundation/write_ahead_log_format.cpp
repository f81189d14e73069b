#include "common/foundation/write_ahead_log_format.h"

#include <array>
#include <mutex>
#include <random>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/core/filesystem.h"
#include "platform/core/staged_writes.h"

namespace journal {
namespace detail {
namespace {

// CRC-32 (the zlib polynomial), eight bytes a step: a save's journal holds tens of kilobytes of
// search-table entries, and a byte a step made the checksum a tenth of the save.
std::uint32_t crc32Tables(std::uint32_t c, const unsigned char* p, std::size_t n) {
  static const auto tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
      for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                  std::uint32_t{p[3]} << 24);
    c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
        tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
  }
  for (; n > 0; --n, ++p) c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
// The same CRC sixteen bytes a step by carry-less multiplication, where the processor has it (the
// checksum was still a twentieth of a save). Four 16-byte lanes are folded forward 64 bytes at a
// time, then into one lane, then 16 bytes at a time; the lane left over has the CRC of all that
// went before, and the table code finishes it and the tail.
__attribute__((target("pclmul,sse2"))) inline __m128i load16(const unsigned char* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}
// x carried forward over the k's distance and added to the bytes there.
__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) std::uint32_t crc32Folded(std::uint32_t c, const unsigned char* p,
                                                                  std::size_t n) {
  if (n < 64) return crc32Tables(c, p, n);
  // x^(4*128+32) and x^(4*128-32) mod P for folding 64 bytes, x^(128+32) and x^(128-32) for 16,
  // bit-reflected as the CRC is.
  const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; n -= 64, p += 64) {
    x0 = fold(x0, by64, load16(p));
    x1 = fold(x1, by64, load16(p + 16));
    x2 = fold(x2, by64, load16(p + 32));
    x3 = fold(x3, by64, load16(p + 48));
  }
  x0 = fold(fold(fold(x0, by16, x1), by16, x2), by16, x3);
  for (; n >= 16; n -= 16, p += 16) x0 = fold(x0, by16, load16(p));
  alignas(16) unsigned char lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x0);
  return crc32Tables(crc32Tables(0, lane, sizeof lane), p, n);
}
#endif

}  // namespace

bool removeSpare(const std::string& journalPath) {
  const int rc = plat::fs().unlink(spareOf(journalPath));
  return rc == plat::kErrNone || rc == plat::kErrFileNotFound;
}

void forgetLengths() { plat::setActiveStage(plat::activeStage()); }

std::uint32_t processSlot() {
  static const std::uint32_t slot = [] {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
  }();
  return slot;
}

bool takePresence(int fd) {
  return plat::fs().setLock(fd, plat::LockType::Read, kPresenceBase + processSlot(), 1) == plat::kErrNone;
}

bool writerThere(int fd, std::uint32_t slot) {
  bool held = false;
  return plat::fs().testLock(fd, kPresenceBase + slot, 1, held) == plat::kErrNone && held;
}

std::uint32_t crcUpdate(std::uint32_t c, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__x86_64__)
  static const bool folding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  if (folding) return crc32Folded(c, p, s.size());
#endif
  return crc32Tables(c, p, s.size());
}

std::uint64_t newGeneration() {
  static std::mutex m;
  static std::random_device device;
  std::lock_guard<std::mutex> lock(m);
  std::uint64_t g = 0;
  while (g == 0) g = (std::uint64_t{device()} << 32) ^ device();
  return g;
}

std::string logHeader(std::uint64_t generation) {
  std::string h(kLogHeader, '\0');
  std::memcpy(h.data(), kLogMagic, sizeof kLogMagic);
  std::memcpy(h.data() + 8, &generation, sizeof generation);
  const std::uint32_t crc = crc32(std::string_view(h).substr(0, kLogHeader - 4));
  std::memcpy(h.data() + kLogHeader - 4, &crc, sizeof crc);
  return h;
}

std::uint64_t logGeneration(std::string_view head) {
  if (head.size() < kLogHeader || std::memcmp(head.data(), kLogMagic, sizeof kLogMagic) != 0) return 0;
  std::uint32_t crc = 0;
  std::memcpy(&crc, head.data() + kLogHeader - 4, sizeof crc);
  if (crc32(head.substr(0, kLogHeader - 4)) != crc) return 0;
  for (std::size_t i = 16; i < kLogHeader - 4; ++i)
    if (head[i] != 0) return 0;
  std::uint64_t g = 0;
  std::memcpy(&g, head.data() + 8, sizeof g);
  return g;
}

void recordHead(char* out, std::uint64_t generation, std::uint32_t seq, std::string_view body) {
  const auto len = static_cast<std::uint32_t>(body.size());
  const std::uint32_t slot = processSlot();
  std::memcpy(out, &generation, 8);
  std::memcpy(out + 8, &seq, 4);
  std::memcpy(out + 12, &len, 4);
  std::memcpy(out + 16, &slot, 4);
  const std::uint32_t crc = recordCrc(std::string_view(out, 20), body);
  std::memcpy(out + 20, &crc, 4);
}


}  // namespace detail

std::uint32_t crc32(std::string_view s) { return detail::crcUpdate(0xFFFFFFFFu, s) ^ 0xFFFFFFFFu; }

}  // namespace journal
