// A new regular or short-term user as user create and user import send it:
// the checks of its values (one set of messages for flags and rows), the
// UserCreate request and what its reply comes to.
#pragma once

#include <grpcpp/support/status.h>

#include <cstdint>
#include <functional>
#include <string>

#include "client/call.h"
#include "cmdutil/account_types.h"
#include "util/error.h"

namespace kova {

struct NewUser {
    std::string username;
    std::string password;
    std::string userType{kRegularUser};
    std::string groupName;
    int64_t expireTime = 0;  // Unix seconds; 0: none
    int32_t deviceLimit = 3;
    bool enforcedMfa = false;
};

// Puts the expire time given as a moment (--expire-at, a cell) into its
// argument; nothing when none was given.
using SetExpireTime = std::function<util::Status(int64_t& expireTime)>;

// The checks of user create, in its order, setExpireTime among them.
// secondsTyped: the expire time was typed as seconds (--expire), so it may
// be milliseconds by mistake. notice gets the warning that a regular user's
// expire time is ignored (the Manager keeps it anyway), or stays empty.
util::Status checkNewUser(NewUser& user, const SetExpireTime& setExpireTime, bool secondsTyped,
                          std::string& notice);

pb::User::CreateRequest newUserRequest(const NewUser& user);

// The error of a UserCreate the Manager refused; a refusal by its password
// rule is answered with the whole rule.
util::Error userCreateError(const grpc::Status& status);

// "Successfully created user named 'bob'\n", escaped.
std::string userCreatedLine(const std::string& username);

}  // namespace kova
