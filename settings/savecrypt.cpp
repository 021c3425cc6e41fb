/*
 * Seals a byte string into a header plus cipher text and opens it again. encrypt and decrypt
 * derive the same fixed key on each call, so a file can be opened after a restart without storing
 * anything beside it. The nonce differs per call and travels in the header with the tag. decrypt
 * hands out plain text only once the tag has matched, and both wipe their copy of the key before
 * returning.
 */
#include "settings/savecrypt.h"

#include <sodium.h>
#include <time.h>

#include <cstdint>
#include <cstring>

namespace savecrypt {
namespace {

constexpr unsigned char kMagic[4] = {'O', 'R', 'V', 'Q'};
constexpr unsigned char kVersion = 1;
constexpr std::size_t kNonceAt = 5;
constexpr std::size_t kTagAt = 29;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
static_assert(kNonceSize == 24 && kTagSize == 16 && kKeySize == 32);
// The offsets follow from the sizes: 4 bytes of magic and 1 of version put the nonce at 5, 5 + 24
// = 29 is the tag, and 29 + 16 = 45 is where the cipher text starts.
static_assert(kTagAt + kTagSize == kHeaderSize);

void ensure_sodium() {
    // Only selects the fastest code paths and opens the random source; idempotent.
    static const int kInit = sodium_init();
    (void)kInit;
}

// Files sealed with other constants do not open: these must never change.
void derive_key(unsigned char key[kKeySize]) {
    static constexpr unsigned char kSeeds[32] = {0x0d, 0xb5, 0x44, 0x1e, 0x63, 0x2b, 0x11, 0x71,
                                                 0xcb, 0x5e, 0x2b, 0xc4, 0x86, 0x49, 0xd4, 0xfa,
                                                 0xae, 0xb3, 0x11, 0x15, 0x0b, 0xb6, 0x09, 0x98,
                                                 0x75, 0xce, 0x08, 0x49, 0x23, 0x2e, 0xca, 0x54};
    static constexpr char kTag[17] = "Orvalune-Sets-v1";
    static_assert(sizeof kTag - 1 == 16);
    unsigned char msg[48];
    std::memcpy(msg, kSeeds, 32);
    std::memcpy(msg + 32, kTag, 16);
    // An unkeyed BLAKE2b hash of the 48 bytes gives the 32-byte key; the order of the two parts
    // counts as much as their content.
    crypto_generichash(key, kKeySize, msg, sizeof msg, nullptr, 0);
    sodium_memzero(msg, sizeof msg);
}

void make_nonce(unsigned char nonce[kNonceSize]) {
    uint32_t words[6];
    for (uint32_t& w : words) w = randombytes_random();
    std::memcpy(nonce, words, kNonceSize);
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns =
        static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    // All files share one key, so a nonce must not come up twice. XOR with the clock leaves the
    // random bytes as random as they were.
    for (int i = 0; i < 8; ++i) nonce[i] ^= static_cast<unsigned char>(ns >> (8 * i));
}

}  // namespace

std::string encrypt(const std::string& plain) {
    ensure_sodium();
    unsigned char key[kKeySize];
    derive_key(key);
    unsigned char nonce[kNonceSize];
    make_nonce(nonce);

    std::string out;
    out.resize(kHeaderSize + plain.size());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(o, kMagic, 4);
    o[4] = kVersion;
    std::memcpy(o + kNonceAt, nonce, kNonceSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
        o + kHeaderSize, o + kTagAt, nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), nullptr, 0, nullptr, nonce, key);
    sodium_memzero(key, sizeof key);
    return out;
}

int decrypt(const std::string& sealed, std::string* plain) {
    if (plain) plain->clear();
    if (sealed.empty()) return 1;
    // Exactly 45 bytes is valid: that is what sealing an empty string gives, and n below is then
    // 0.
    if (sealed.size() < kHeaderSize) return 2;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    if (std::memcmp(in, kMagic, 4) != 0 || in[4] != kVersion) return 2;

    ensure_sodium();
    unsigned char key[kKeySize];
    derive_key(key);
    std::size_t n = sealed.size() - kHeaderSize;
    std::string buf(n, '\0');
    auto* b = reinterpret_cast<unsigned char*>(buf.data());
    int rc = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
        b, nullptr, in + kHeaderSize, n, in + kTagAt, nullptr, 0, in + kNonceAt, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        sodium_memzero(buf.data(), buf.size());
        return 2;
    }
    // Reached only with a matching tag; the working buffer is wiped on both paths.
    if (plain) plain->assign(buf);
    sodium_memzero(buf.data(), buf.size());
    return 0;
}

bool looks_sealed(const std::string& text) {
    return text.size() >= kHeaderSize && std::memcmp(text.data(), kMagic, 4) == 0;
}

}  // namespace savecrypt
