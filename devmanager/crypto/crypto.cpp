/*
 * Wraps OpenSSL and the system random source for the server's secrets. Random bytes from
 * /dev/urandom feed the digit codes, UUIDs, passwords, tokens and password salts, while
 * PBKDF2-SHA256, SHA-256, HMAC-SHA1, hex and base32 cover hashing and encoding. Stored password
 * hashes describe themselves, so verifyPassword reads the scheme, iteration count and salt back
 * out of them. Each failed OpenSSL call or failed read of the random source aborts the process.
 */
#include "crypto/crypto.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace devmanager::crypto {
namespace {

// Slow enough to make guessing expensive, fast enough for sign-in and tests.
constexpr int kIterations = 60000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr std::string_view kScheme = "pbkdf2-sha256";

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    std::string out(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(
        password.data(), static_cast<int>(password.size()),
        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
        EVP_sha256(), static_cast<int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
    // A failed derivation aborts instead of returning the zero-filled buffer.
    if (ok != 1) std::abort();
    return out;
}

bool unhex(std::string_view text, std::string& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // Each pair is parsed alone, and the end check rejects a pair such as "0g", where parsing
        // stops after one digit.
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (ec != std::errc() || end != text.data() + i + 2) return false;
        out.push_back(static_cast<char>(value));
    }
    return true;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        // Empty pieces are kept: "a$$b" gives three parts, and an empty text gives one empty part,
        // which verifyPassword rejects by count.
        parts.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

}  // namespace

std::string randomBytes(std::size_t n) {
    std::string out(n, '\0');
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open /dev/urandom");
        std::abort();
    }
    std::size_t got = 0;
    // read may return fewer bytes than asked, so the loop runs until n bytes are in. An
    // interrupted read is retried, while end of file or an error aborts.
    while (got < n) {
        const ssize_t r = ::read(fd, out.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            std::perror("read /dev/urandom");
            std::abort();
        }
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return out;
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0f]);
    }
    return out;
}

std::string randomDigits(int digits) {
    std::string out;
    while (static_cast<int>(out.size()) < digits) {
        // Rejection keeps every digit equally likely.
        for (unsigned char c : randomBytes(16)) {
            // 250 is the largest multiple of 10 below 256, so each digit comes from exactly 25
            // byte values. Bytes 250 to 255 are dropped, and another batch of 16 is read if too
            // few digits remain.
            if (c < 250 && static_cast<int>(out.size()) < digits)
                out.push_back(static_cast<char>('0' + c % 10));
        }
    }
    return out;
}

std::string randomUuid() {
    std::string b = randomBytes(16);
    // Sets the version nibble to 4 and the top two bits of byte 8 to 10, then prints the 32 hex
    // digits as 8-4-4-4-12.
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
    const std::string h = hex(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

std::string randomPassword() {
    static constexpr std::string_view kLetters = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    static constexpr std::string_view kDigits = "23456789";
    static constexpr std::string_view kSigns = "!@#*&$._-";
    auto pick = [](std::string_view set, unsigned char r) { return set[r % set.size()]; };
    const std::string r = randomBytes(16);
    std::string out;
    // Thirteen letters come first, then a digit is appended at the end. A sign inserted at index 4
    // and a digit at index 9 shift the later characters, giving 16 characters with the appended
    // digit last.
    for (int i = 0; i < 13; ++i) out.push_back(pick(kLetters, static_cast<unsigned char>(r[i])));
    // Fixed places for a digit and two signs satisfy every class of the rule.
    out.push_back(pick(kDigits, static_cast<unsigned char>(r[13])));
    out.insert(out.begin() + 4, pick(kSigns, static_cast<unsigned char>(r[14])));
    out.insert(out.begin() + 9, pick(kDigits, static_cast<unsigned char>(r[15])));
    return out;
}

std::string randomToken() { return hex(randomBytes(32)); }

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1) std::abort();
    return hex(std::string_view(reinterpret_cast<const char*>(digest), len));
}

std::string hashPassword(std::string_view password) {
    const std::string salt = randomBytes(kSaltBytes);
    // The stored form is scheme$iterations$salt$hash with a hex salt and hash, so the 16-byte salt
    // gives 32 hex digits and the 32-byte hash gives 64.
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + hex(salt) + "$" +
           hex(pbkdf2(password, salt, kIterations));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    const auto parts = split(stored, '$');
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    int iterations = 0;
    auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // The iteration count comes from the stored string, so hashes made with another count still
    // verify; the upper bound keeps a corrupt record from starting a very long derivation.
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1 ||
        iterations > 10'000'000) {
        return false;
    }
    std::string salt, expected;
    // The expected hash must be exactly 32 bytes, since CRYPTO_memcmp reads that many from both
    // strings.
    if (!unhex(parts[2], salt) || !unhex(parts[3], expected) || expected.size() != kHashBytes) return false;
    const std::string actual = pbkdf2(password, salt, iterations);
    return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}

std::string hmacSha1(std::string_view key, std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len)) {
        std::abort();
    }
    // Returns the raw digest bytes, 20 for SHA-1, not hex.
    return std::string(reinterpret_cast<const char*>(out), len);
}

std::string base32Encode(std::string_view bytes) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            out.push_back(kBase32Alphabet[(buffer >> (bits - 5)) & 0x1f]);
            bits -= 5;
        }
    }
    // Leftover bits are padded with zeros on the right and no '=' is added, so the single byte
    // 0xFF gives "74".
    if (bits > 0) out.push_back(kBase32Alphabet[(buffer << (5 - bits)) & 0x1f]);
    return out;
}

bool base32Decode(std::string_view text, std::string& out) {
    out.clear();
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding and spaces are skipped, and lower case is accepted. Trailing bits that do not
        // fill a byte are dropped, so "74" decodes back to the single byte 0xFF.
        if (c == '=' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto value = kBase32Alphabet.find(c);
        if (value == std::string_view::npos) return false;
        buffer = (buffer << 5) | static_cast<unsigned>(value);
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return true;
}

}  // namespace devmanager::crypto
