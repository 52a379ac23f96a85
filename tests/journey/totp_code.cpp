// Prints the 6-digit TOTP code (RFC 6238: HMAC-SHA-1, 30-second steps) of a
// base32 secret at a given Unix time, as an authenticator app would show it.
//   journey_totp SECRET [UNIX_SECONDS]
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Decodes base32 by shifting 5 bits per character into buffer and emitting the top 8 held bits
// once at least 8 are held. Fewer than 8 leftover bits at the end are dropped. '=' and spaces are
// skipped, and lowercase letters are accepted through toupper. Any other character makes the
// function return false.
bool decodeBase32(const std::string& text, std::vector<unsigned char>& out) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' || c == ' ') continue;
        auto pos = alphabet.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (pos == std::string::npos) return false;
        buffer = (buffer << 5) | static_cast<uint32_t>(pos);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    // A single character holds only 5 bits and yields no byte, so it is refused like bad input.
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SECRET [UNIX_SECONDS]\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> key;
    if (!decodeBase32(argv[1], key)) {
        std::fprintf(stderr, "not a base32 secret: %s\n", argv[1]);
        return 2;
    }
    // atoll gives 0 for non-numeric text. The step is the number of whole 30-second periods, so a
    // time of 59 gives step 1.
    long long now = argc == 3 ? std::atoll(argv[2]) : static_cast<long long>(std::time(nullptr));
    uint64_t step = static_cast<uint64_t>(now) / 30;
    unsigned char counter[8];
    // The step is written big-endian: the lowest byte goes to counter[7].
    for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<unsigned char>(step & 0xff);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter, sizeof counter, mac,
              &macLength)) {
        std::fprintf(stderr, "HMAC failed\n");
        return 2;
    }
    // SHA-1 yields 20 bytes and the offset is 0 to 15, so bytes offset through offset+3 stay
    // within the MAC.
    int offset = mac[macLength - 1] & 0x0f;
    // Masking the top bit keeps the value within 31 bits.
    uint32_t binary = (static_cast<uint32_t>(mac[offset] & 0x7f) << 24) |
                      (static_cast<uint32_t>(mac[offset + 1]) << 16) |
                      (static_cast<uint32_t>(mac[offset + 2]) << 8) | static_cast<uint32_t>(mac[offset + 3]);
    // The value modulo 1000000 is printed zero-padded to six digits.
    std::printf("%06u\n", binary % 1000000);
    return 0;
}
