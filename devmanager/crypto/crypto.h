// Randomness, password hashing and the encodings around them. Random bytes
// come from /dev/urandom; digests and key derivation from OpenSSL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devmanager::crypto {

// n bytes from /dev/urandom; aborts the process when the device cannot be
// read, as nothing secure can be issued without it.
std::string randomBytes(std::size_t n);

std::string hex(std::string_view bytes);
// A uniformly drawn decimal code of the given number of digits.
std::string randomDigits(int digits);
// A random version-4 UUID in its usual text form.
std::string randomUuid();
// A 16-character password that meets the password rule.
std::string randomPassword();
// A session or sign-in token: 32 random bytes in hex.
std::string randomToken();

// Lower-case hex SHA-256 of text. Tokens are kept only in this form.
std::string sha256Hex(std::string_view text);

// PBKDF2-HMAC-SHA256 with a random 16-byte salt, written as
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
std::string hashPassword(std::string_view password);
// Whether password matches a value made by hashPassword; false for any
// malformed value, never an exception.
bool verifyPassword(std::string_view password, std::string_view stored);

// HMAC-SHA1 of message under key (raw bytes in, 20 raw bytes out).
std::string hmacSha1(std::string_view key, std::string_view message);

// RFC 4648 base32 without padding, the form authenticator apps take.
std::string base32Encode(std::string_view bytes);
// Decodes base32 (case-insensitive, padding and spaces ignored); false on
// any other character.
bool base32Decode(std::string_view text, std::string& out);

}  // namespace devmanager::crypto
