// Sealing of whole byte strings: XChaCha20-Poly1305 with a key derived from built-in constants.
// Layout: "ORVQ", version 1, 24-byte nonce, 16-byte tag, cipher text as long as the plain text.
#pragma once

#include <cstddef>
#include <string>

namespace savecrypt {

constexpr std::size_t kHeaderSize = 45;

std::string encrypt(const std::string& plain);
// 0 opened, 1 empty input, 2 not sealed or not authentic. `plain` (if given) is emptied first and
// filled only on 0.
int decrypt(const std::string& sealed, std::string* plain);
// At least 45 bytes beginning with the magic; the version is not looked at.
bool looks_sealed(const std::string& text);

}  // namespace savecrypt
