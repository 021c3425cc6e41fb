/*
 * Tests the sealing of the settings text, from the libsodium primitives up to whole sealed files.
 * The first two tests call libsodium directly, so a failure there points at the library and not at
 * savecrypt. The others rely on one layout: a four-letter marker, a version byte, a 24-byte nonce,
 * a 16-byte tag and then the ciphertext, 45 bytes more than the text. decrypt returns 0 on
 * success, 1 for empty input and 2 for whatever else it refuses.
 */
#include "settings/savecrypt.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace {

// Takes two digits at a time, so "5051" gives the bytes 0x50 and 0x51. An odd last digit is
// dropped.
std::string unhex(const std::string& h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Points into the string's own buffer, so the string must outlive the use of the pointer.
const unsigned char* u(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// draft-irtf-cfrg-xchacha-03, A.3.1: the cipher the sealing is built on.
TEST(Savecrypt, PublishedXChaChaPolyVector) {
    // sodium_init returns 1 when the library is already initialised, as it may be after another
    // test, so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    const std::string plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.";
    const std::string ad = unhex("50515253c0c1c2c3c4c5c6c7");
    std::string key, nonce;
    // The key bytes run from 0x80 to 0x9f and the nonce bytes from 0x40 to 0x57, as in the
    // published vector.
    for (int i = 0; i < 32; ++i) key += static_cast<char>(0x80 + i);
    for (int i = 0; i < 24; ++i) nonce += static_cast<char>(0x40 + i);
    const std::string want_cipher = unhex(
        "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f"
        "4eda7e39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f"
        "76b2383565d3fff921f9664c97637da9768812f615c68b13b52e");
    const std::string want_tag = unhex("c0875924c1c7987947deafd8780acf49");

    std::string cipher(plain.size(), '\0'), tag(16, '\0');
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
        reinterpret_cast<unsigned char*>(cipher.data()),
        reinterpret_cast<unsigned char*>(tag.data()), nullptr, u(plain), plain.size(), u(ad),
        ad.size(), nullptr, u(nonce), u(key));
    EXPECT_EQ(cipher, want_cipher);
    EXPECT_EQ(tag, want_tag);

    std::string back(plain.size(), '\0');
    // Decrypts the published ciphertext and tag, not the ones computed above, so each direction is
    // checked on its own.
    EXPECT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
                  reinterpret_cast<unsigned char*>(back.data()), nullptr, u(want_cipher),
                  want_cipher.size(), u(want_tag), u(ad), ad.size(), u(nonce), u(key)),
              0);
    EXPECT_EQ(back, plain);
}

// The key derivation: unkeyed BLAKE2b with a 32-byte output (value checked against Python's
// hashlib).
TEST(Savecrypt, Blake2b256OfEmptyInput) {
    unsigned char h[32];
    crypto_generichash(h, sizeof h, nullptr, 0, nullptr, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 32),
              unhex("0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"));
}

TEST(Savecrypt, RoundTripAndLayout) {
    std::string big(100000, '\0');
    // 131 is odd, so each run of 256 positions contains every byte value once, zero included.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131);
    for (const std::string& plain :
         {std::string(), std::string("x"), std::string("a\0b\n", 4), big}) {
        std::string sealed = savecrypt::encrypt(plain);
        ASSERT_EQ(sealed.size(), plain.size() + 45);
        EXPECT_EQ(sealed.substr(0, 5), std::string("ORVQ\x01"));
        // The old content shows that decrypt replaces the output and does not append to it. A null
        // output pointer, as below, checks the seal without returning the text.
        std::string back = "stale";
        EXPECT_EQ(savecrypt::decrypt(sealed, &back), 0);
        EXPECT_EQ(back, plain);
        EXPECT_EQ(savecrypt::decrypt(sealed, nullptr), 0);
    }
}

TEST(Savecrypt, EveryChangedMissingOrAddedByteIsDetected) {
    const std::string plain = "params=1,0.5\npreset=b:preset_studio\n";
    const std::string sealed = savecrypt::encrypt(plain);
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        // Flips the lowest bit, the highest bit and the whole byte at each position, so marker,
        // version, nonce, tag and ciphertext are all covered.
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            std::string bad = sealed;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            std::string out = "stale";
            EXPECT_EQ(savecrypt::decrypt(bad, &out), 2) << "byte " << i;
            // A refused input must also clear the output, so a caller that overlooks the return
            // code finds no old text there.
            EXPECT_EQ(out, "") << "byte " << i;
        }
        std::string removed = sealed;
        removed.erase(i, 1);
        EXPECT_EQ(savecrypt::decrypt(removed, nullptr), 2) << "removed " << i;
        // Cutting at 0 leaves an empty input, which has its own code 1; each longer piece counts
        // as damaged.
        EXPECT_EQ(savecrypt::decrypt(sealed.substr(0, i), nullptr), i == 0 ? 1 : 2) << "cut " << i;
    }
    EXPECT_EQ(savecrypt::decrypt(sealed + "x", nullptr), 2);
    EXPECT_EQ(savecrypt::decrypt(std::string("x") + sealed, nullptr), 2);
}

TEST(Savecrypt, NonSealedInputs) {
    std::string out = "stale";
    EXPECT_EQ(savecrypt::decrypt("", &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(savecrypt::decrypt("params=1,0.5,0.5\npreset=b:preset_studio\ntheme=dark\n", &out),
              2);
    // 44 bytes is one less than a sealed empty text. With one more byte the length and marker fit,
    // and the tag has to cause the refusal.
    std::string short_one = "ORVQ\x01" + std::string(39, 'z');
    ASSERT_EQ(short_one.size(), 44u);
    EXPECT_EQ(savecrypt::decrypt(short_one, &out), 2);
    EXPECT_EQ(savecrypt::decrypt(short_one + "z", &out), 2);
    std::string other_version = savecrypt::encrypt("abc");
    // Byte 4 is the version. The rest of the file is intact, so the change from 1 to 2 alone must
    // get it refused.
    other_version[4] = 2;
    EXPECT_EQ(savecrypt::decrypt(other_version, &out), 2);
}

TEST(Savecrypt, EachSealingUsesAFreshNonce) {
    std::string a = savecrypt::encrypt("same text");
    std::string b = savecrypt::encrypt("same text");
    EXPECT_EQ(a.substr(0, 5), b.substr(0, 5));
    // The slices follow the layout: nonce at 5, tag at 29, ciphertext from 45. Under one key, a
    // repeated nonce would turn equal texts into equal ciphertexts.
    EXPECT_NE(a.substr(5, 24), b.substr(5, 24));
    EXPECT_NE(a.substr(29, 16), b.substr(29, 16));
    EXPECT_NE(a.substr(45), b.substr(45));
}

TEST(Savecrypt, LooksSealed) {
    EXPECT_FALSE(savecrypt::looks_sealed("ORVQ" + std::string(40, '\x01')));
    // Marker and minimum length are enough here: version 9 passes although decrypt would refuse
    // it. A true result therefore doesn't mean that the file can be opened.
    EXPECT_TRUE(savecrypt::looks_sealed("ORVQ" + std::string(41, '\x09')));
    EXPECT_FALSE(savecrypt::looks_sealed("ORVX" + std::string(41, '\x01')));
    EXPECT_TRUE(savecrypt::looks_sealed(savecrypt::encrypt("")));
}

// Sealed by an earlier build: a change of the key constants would lock every user out of their
// settings.
TEST(Savecrypt, OpensAFileOfAnEarlierBuild) {
    // Keep these bytes as they are. A sample sealed afresh by the current encrypt would still open
    // after a key change and prove nothing.
    const std::string sealed = unhex(
        "4f52565101a671554acb3b35ee8d1d74d1edae26023b5d7a5be49c5f80b8559c4d8675a9fcecbb96711cfbd3e1"
        "eebd857b5894f0657b8fa24f1a4e7db06788ae6577b79797");
    std::string plain;
    ASSERT_EQ(savecrypt::decrypt(sealed, &plain), 0);
    EXPECT_EQ(plain, "theme=light\nlanguage=de\n");
}

}  // namespace
