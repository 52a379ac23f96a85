// Verification codes sent by e-mail or SMS, kept in memory only. A new code
// replaces any pending code of the destination; a used, expired or too often
// missed code is gone. Nothing is really sent, so each issued code is logged
// with its address and purpose, "verification code 123456 for
// alice@example.com (binding)", for flows whose client does not show the
// reply.
#pragma once

#include <grpcpp/support/status.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace devmanager {

class Call;

struct PendingCode {
    std::string code;
    int64_t expiresAt = 0;
    int failures = 0;
};
// Pending codes by destination (see emailDestination, phoneDestination).
using CodeBook = std::map<std::string, PendingCode>;

std::string issueCode(Call& call, const std::string& destination, std::string_view purpose);
grpc::Status useCode(Call& call, const std::string& destination, std::string_view code);
std::string emailDestination(std::string_view email);
std::string phoneDestination(std::string_view country, std::string_view number);

}  // namespace devmanager
