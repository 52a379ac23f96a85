// Who may call each KovaManager method, in one table.
#pragma once

#include <optional>
#include <string_view>

namespace devmanager {

enum class Access {
    Bare,        // anybody; no token is looked at
    CodeSender,  // anybody, or the holder of a valid session or sign-in token
    SignIn,      // the holder of a temporary sign-in token
    Session,     // any signed-in account
    Admin,       // a signed-in administrator
};

// The access of a method by its name in the service ("NetworkList"), or
// nothing for a method the table does not know.
std::optional<Access> methodAccess(std::string_view method);

}  // namespace devmanager
