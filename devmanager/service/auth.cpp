// Sign-in, sessions and passwords.
#include "crypto/crypto.h"
#include "crypto/totp.h"
#include "service/service.h"
#include "service/shared/accounts.h"
#include "service/shared/error_status.h"
#include "service/shared/request_rules.h"
#include "service/shared/verification_codes.h"
#include "service/shared/words.h"

namespace devmanager {
namespace {

// Each operation pairs a log label with a category and a level. Only kRecoverPassword uses
// words::kMid; every other entry here uses words::kNormal.
constexpr Operation kSignIn{"sign in", words::kAuthentication, words::kNormal};
constexpr Operation kSignInWithCode{"sign in with code", words::kAuthentication, words::kNormal};
constexpr Operation kSecondFactor{"second factor", words::kAuthentication, words::kNormal};
constexpr Operation kSendCode{"send verification code", words::kAuthentication, words::kNormal};
constexpr Operation kRefresh{"refresh token", words::kAuthentication, words::kNormal};
constexpr Operation kSignOut{"sign out", words::kAuthentication, words::kNormal};
constexpr Operation kChangePassword{"change password", words::kAuthentication, words::kNormal};
constexpr Operation kRecoverPassword{"recover password", words::kAuthentication, words::kMid};

// Wrong second-factor codes after which the sign-in must start again.
constexpr int kMaxSecondFactorFailures = 5;

// Only expiry is tested, through userState at the call's time, and any other state passes. The
// password, code and refresh paths each call this after the credential itself has been accepted.
grpc::Status checkMaySignIn(const Account& account, int64_t now) {
    if (userState(account, now) == words::kExpired) return denied("account expired");
    return grpc::Status::OK;
}

// Regular users bind the device they sign in from, up to their limit;
// administrators sign in from anywhere.
grpc::Status bindDevice(Account& account, const pb::Device::Info& info) {
    // An empty device id skips binding, so a session can open with no device record. A device id
    // that is already bound passes even when the account is at or over its limit. For example,
    // with deviceLimit 3 and three bound devices, a fourth id is refused.
    if (!words::isRegularType(account.accountType) || info.id().empty()) return grpc::Status::OK;
    Device* device = findIf(account.devices, [&](const Device& d) { return d.id == info.id(); });
    if (!device) {
        if (static_cast<int32_t>(account.devices.size()) >= account.deviceLimit) {
            return deniedf("device limit of {} reached; unbind a device first", account.deviceLimit);
        }
        device = &account.devices.emplace_back();
        device->id = info.id();
        // When the client sends no name, the id doubles as the name. deviceName applies the same
        // rule.
        device->name = info.name().empty() ? info.id() : info.name();
    }
    // Blank fields keep the values stored from an earlier sign-in, so a client that omits its os
    // does not erase it.
    if (!info.type().empty()) device->type = info.type();
    if (!info.os().empty()) device->os = info.os();
    if (!info.version().empty()) device->version = info.version();
    device->online = true;
    return grpc::Status::OK;
}

std::string deviceName(const pb::Device::Info& info) { return info.name().empty() ? info.id() : info.name(); }

// bindDevice runs first. A refused device therefore leaves lastLoginAt unchanged and opens no
// session.
grpc::Status openSession(Call& call, Account& account, const pb::Device::Info& device,
                         pb::Auth::Tokens& out) {
    if (auto status = bindDevice(account, device); !status.ok()) return status;
    account.lastLoginAt = call.now;
    const auto pair = call.tokens().openSession(account.username, {device.id(), deviceName(device)});
    out.set_access_token(pair.access);
    out.set_refresh_token(pair.refresh);
    return grpc::Status::OK;
}

// Precedence is user name, then e-mail, then phone. The e-mail is lowercased and the country code
// goes through rules::stripPlus, so lookups match the forms the send-code handlers use.
Account* accountFor(State& state, const pb::Auth::LoginWithPassword& req) {
    if (!req.username().empty()) return state.account(req.username());
    if (!req.email().empty()) return state.accountByEmail(rules::lower(req.email()));
    return state.accountByPhone(rules::stripPlus(req.phone().country_code()), req.phone().number());
}

// This uses the same precedence as accountFor, but the values are raw: the e-mail is not
// lowercased and the country code is kept as sent. It serves only as the audit identity before the
// account is known.
std::string identityOf(const pb::Auth::LoginWithPassword& req) {
    if (!req.username().empty()) return req.username();
    if (!req.email().empty()) return req.email();
    return req.phone().country_code() + " " + req.phone().number();
}

// A code goes to an address when: the caller is signing in and the address
// is its own; the caller binds it and it is free (checkOccupied); or an
// account uses it (code sign-in, password recovery). Signed-in callers may
// have a code sent anywhere.
grpc::Status sendCode(Call& call, const std::string& destination, const Account* owner, bool checkOccupied,
                      pb::Auth::Code& reply) {
    // The branches are exclusive and their order matters. A sign-in token wins over checkOccupied,
    // so a second-factor code can only reach the signing-in account's own address. A signed-in
    // caller without checkOccupied passes every check.
    if (call.signInToken) {
        if (!owner || owner->username != call.caller.username) {
            return invalid("this address is not bound to the account that is signing in");
        }
    } else if (checkOccupied) {
        if (owner) return conflict("this address is already bound to an account");
    } else if (call.caller.username.empty() && !owner) {
        return notFound("no account uses this address");
    }
    // An anonymous request aimed at a known address is logged under that address's account.
    if (owner && call.caller.username.empty()) call.auditAs(*owner, "");
    // The request does not say what the code is for; who asks tells enough
    // for the log.
    std::string_view purpose = "code sign-in or password retrieval";
    // For example, a caller holding a sign-in token gets "second factor", even if checkOccupied is
    // set.
    if (call.signInToken) {
        purpose = "second factor";
    } else if (checkOccupied || !call.caller.username.empty()) {
        purpose = "binding";
    }
    reply.set_code(issueCode(call, destination, purpose));
    return grpc::Status::OK;
}

// Checks a second-factor code of the given method against the account.
grpc::Status checkSecondFactor(Call& call, Account& account, pb::Auth::MfaMethod method,
                               const std::string& code) {
    switch (method) {
        case pb::Auth::MFA_METHOD_TOTP: {
            if (account.totpSecret.empty()) return invalid("no authenticator app is bound to this account");
            // call.now / 1000 is the time given to matchingStep. This returns the matched step, or
            // nothing when the code fits no step.
            const auto step = totp::matchingStep(account.totpSecret, code, call.now / 1000);
            if (!step) return invalid("invalid TOTP code");
            // A code is accepted only for a step later than the last accepted one. If totpLastStep
            // is 100, a code matching step 100 or 99 is refused, while step 101 passes and becomes
            // the new totpLastStep. A failed code leaves totpLastStep unchanged.
            if (*step <= account.totpLastStep)
                return invalid("this TOTP code was already used; wait for the next one");
            account.totpLastStep = *step;
            return grpc::Status::OK;
        }
        case pb::Auth::MFA_METHOD_EMAIL:
            if (account.email.empty()) return invalid("no e-mail address is bound to this account");
            // The destination is built the same way AuthSendCodeToEmail and AuthSendCodeToPhone
            // build theirs, so a code sent to the bound address is the one useCode consumes here.
            return useCode(call, emailDestination(account.email), code);
        case pb::Auth::MFA_METHOD_SMS:
            if (account.phoneNumber.empty()) return invalid("no phone number is bound to this account");
            return useCode(call, phoneDestination(account.phoneCountry, account.phoneNumber), code);
        default:
            return invalid("unknown second-factor method");
    }
}

// This is used for the WeChat and Apple sign-in handlers, which refuse every request.
grpc::Status notEnabled(std::string_view method) {
    return refusedf("{} sign-in is not enabled on this Manager", method);
}

}  // namespace

// The reply is fixed and reads no state. The flags for WeChat and Apple are not set here.
grpc::Status DevManager::AuthListLoginMethods(grpc::ServerContext* ctx, const pb::Empty*,
                                              pb::Auth::LoginMethods* reply) {
    return serve(ctx, __func__, [&](Call&) {
        reply->set_username_and_password(true);
        reply->set_email_and_password(true);
        reply->set_phone_and_password(true);
        reply->set_email_code(true);
        reply->set_phone_code(true);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthListPhoneCountries(grpc::ServerContext* ctx, const pb::Empty*,
                                                pb::Auth::CountryList* reply) {
    return serve(ctx, __func__, [&](Call&) {
        // Countries are copied in the order rules::phoneCountries returns them.
        for (const rules::Country& c : rules::phoneCountries()) {
            auto* item = reply->add_items();
            item->set_region_iso_code(std::string(c.isoCode));
            item->set_phone_code(std::string(c.phoneCode));
            item->set_name_cn(std::string(c.nameCn));
            item->set_name_en(std::string(c.nameEn));
        }
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthSendCodeToEmail(grpc::ServerContext* ctx, const pb::Auth::Email* req,
                                             pb::Auth::Code* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // The raw address is logged before validation, so malformed requests still leave a trace.
        // Lowercasing before the check and lookup makes the address case-insensitive.
        call.audit(kSendCode, req->email());
        const std::string email = rules::lower(req->email());
        if (auto status = rules::checkEmail(email); !status.ok()) return status;
        return sendCode(call, emailDestination(email), call.state.accountByEmail(email), req->checkoccupied(),
                        *reply);
    });
}

grpc::Status DevManager::AuthSendCodeToPhone(grpc::ServerContext* ctx, const pb::Auth::Phone* req,
                                             pb::Auth::Code* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // The country code is normalized once. The same value is then used for the log, the check,
        // the destination and the account lookup.
        const std::string_view country = rules::stripPlus(req->country_code());
        call.audit(kSendCode, formatPhone(country, req->number()));
        if (auto status = rules::checkPhone(country, req->number()); !status.ok()) return status;
        return sendCode(call, phoneDestination(country, req->number()),
                        call.state.accountByPhone(country, req->number()), req->checkoccupied(), *reply);
    });
}

grpc::Status DevManager::AuthLoginWithPassword(grpc::ServerContext* ctx,
                                               const pb::Auth::LoginWithPassword* req,
                                               pb::Auth::LoginResult* reply) {
    // checkPassword is passed to serve alongside the handler. It reads the stored hash through
    // peek and falls back to an empty string for an unknown account, so password.prepare is called
    // either way.
    PasswordCheck password(req->password());
    const auto checkPassword = [&] {
        password.prepare(peek([&](State& state) {
            const Account* account = accountFor(state, *req);
            return account ? account->passwordHash : std::string();
        }));
    };
    return serve(ctx, __func__, checkPassword, [&](Call& call) {
        call.audit(kSignIn, identityOf(*req));
        call.auditAs(identityOf(*req));
        // The account is looked up again inside the handler. The match at the next step tests
        // against the hash stored at that point.
        Account* account = accountFor(call.state, *req);
        // One answer for an unknown account and a wrong password.
        if (!account || !password.matches(account->passwordHash)) {
            return unauthenticated("invalid username or password");
        }
        // Once the password is accepted, the audit identity switches from the raw identity to the
        // account and device.
        call.auditAs(*account, deviceName(req->device_info()));
        if (auto status = checkMaySignIn(*account, call.now); !status.ok()) return status;
        // Without a second factor the reply carries a full token pair. Otherwise it describes the
        // available methods and carries a sign-in token instead.
        if (!needsSecondFactor(*account))
            return openSession(call, *account, req->device_info(), *reply->mutable_token());

        reply->set_mfa_enabled(account->mfaEnabled);
        reply->set_enforced_mfa(account->enforcedMfa);
        auto* methods = reply->mutable_mfa_methods();
        methods->set_totp(!account->totpSecret.empty());
        // The bound e-mail and phone text go back as they are, and stay empty when unbound.
        methods->set_email(account->email);
        methods->set_phone(phoneText(*account));
        // The sign-in token goes in the access_token field and no refresh token is set. The device
        // id and name stored with it are what AuthLoginWithMfa rebuilds the device from.
        reply->mutable_token()->set_access_token(call.tokens().issueSignInToken(
            account->username, {req->device_info().id(), deviceName(req->device_info())}));
        call.auditDetail("password accepted; second factor required");
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthLoginWithMfa(grpc::ServerContext* ctx, const pb::Auth::LoginWithMfa* req,
                                          pb::Auth::Tokens* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kSecondFactor, call.caller.username);
        // Both dereferences assume the caller arrived with a sign-in token naming an existing
        // account.
        Account& account = *call.state.account(call.caller.username);
        TokenRecord& signIn = *call.signInToken;
        if (auto status = checkSecondFactor(call, account, req->method(), req->code()); !status.ok()) {
            // The failure count lives on the sign-in token. If failedCodes starts at 0, the first
            // four wrong codes return their own error, and the fifth revokes the token and forces
            // a fresh password sign-in.
            if (++signIn.failedCodes >= kMaxSecondFactorFailures) {
                signIn.revoked = true;
                return unauthenticated("too many wrong codes; sign in again");
            }
            return status;
        }
        // The token is spent before openSession. If bindDevice then refuses the device, the user
        // must sign in with the password again.
        signIn.revoked = true;  // a sign-in token serves once
        // Only the id and name are known here. Because type, os and version stay empty, bindDevice
        // keeps the stored values.
        pb::Device::Info device;
        device.set_id(signIn.deviceId);
        device.set_name(signIn.deviceName);
        return openSession(call, account, device, *reply);
    });
}

grpc::Status DevManager::AuthLoginWithEmailCode(grpc::ServerContext* ctx, const pb::Auth::LoginWithEmail* req,
                                                pb::Auth::LoginResult* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kSignInWithCode, req->email());
        call.auditAs(req->email());
        const std::string email = rules::lower(req->email());
        Account* account = call.state.accountByEmail(email);
        // An unknown address is refused before useCode, so no code is consumed for it.
        if (!account) return unauthenticated("no account uses this e-mail address");
        call.auditAs(*account, deviceName(req->device_info()));
        // The code is consumed before the expiry check, so an expired account still uses up its
        // code.
        if (auto status = useCode(call, emailDestination(email), req->email_code()); !status.ok())
            return status;
        if (auto status = checkMaySignIn(*account, call.now); !status.ok()) return status;
        return openSession(call, *account, req->device_info(), *reply->mutable_token());
    });
}

grpc::Status DevManager::AuthLoginWithPhoneCode(grpc::ServerContext* ctx, const pb::Auth::LoginWithPhone* req,
                                                pb::Auth::LoginResult* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        const std::string_view country = rules::stripPlus(req->phone().country_code());
        call.audit(kSignInWithCode, formatPhone(country, req->phone().number()));
        call.auditAs(formatPhone(country, req->phone().number()));
        Account* account = call.state.accountByPhone(country, req->phone().number());
        if (!account) return unauthenticated("no account uses this phone number");
        call.auditAs(*account, deviceName(req->device_info()));
        // The order matches e-mail code sign-in: account lookup, then code, then expiry, then
        // session.
        if (auto status = useCode(call, phoneDestination(country, req->phone().number()), req->phone_code());
            !status.ok()) {
            return status;
        }
        if (auto status = checkMaySignIn(*account, call.now); !status.ok()) return status;
        return openSession(call, *account, req->device_info(), *reply->mutable_token());
    });
}

grpc::Status DevManager::AuthLoginWithWeChat(grpc::ServerContext* ctx, const pb::Auth::LoginWithWeChat*,
                                             pb::Auth::LoginResult*) {
    return serve(ctx, __func__, [](Call&) { return notEnabled("WeChat"); });
}

grpc::Status DevManager::AuthLoginWithApple(grpc::ServerContext* ctx, const pb::Auth::LoginWithApple*,
                                            pb::Auth::LoginResult*) {
    return serve(ctx, __func__, [](Call&) { return notEnabled("Apple"); });
}

grpc::Status DevManager::AuthRefreshToken(grpc::ServerContext* ctx, const pb::Auth::Tokens* req,
                                          pb::Auth::Tokens* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kRefresh, "");
        // find takes the raw token and the expected kind. On failure its status is returned as is.
        auto tokens = call.tokens();
        auto found = tokens.find(req->refresh_token(), sessions::kRefresh);
        if (!found.record) return found.status;
        // The record is copied so the fields used below do not depend on the stored record after
        // revokeSession.
        const TokenRecord refresh = *found.record;
        if (!req->access_token().empty()) {
            // state.tokens is keyed by the SHA-256 hex of a token. An access token that is sent
            // must belong to the same session as the refresh token, while an empty one skips the
            // check.
            auto access = call.state.tokens.find(crypto::sha256Hex(req->access_token()));
            if (access == call.state.tokens.end() || access->second.sessionId != refresh.sessionId) {
                return unauthenticated("the access token does not belong to this refresh token");
            }
        }
        Account* account = call.state.account(refresh.username);
        if (!account) return unauthenticated("the account of this token no longer exists");
        call.auditAs(*account, refresh.deviceName);
        if (auto status = checkMaySignIn(*account, call.now); !status.ok()) return status;
        // The old session is revoked and a new one opens with the same device id and name.
        // bindDevice does not run again and lastLoginAt is not touched.
        tokens.revokeSession(refresh.sessionId);
        const auto pair = tokens.openSession(account->username, {refresh.deviceId, refresh.deviceName});
        reply->set_access_token(pair.access);
        reply->set_refresh_token(pair.refresh);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthLogout(grpc::ServerContext* ctx, const pb::Empty*, pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kSignOut, call.caller.username);
        // Only the caller's session is revoked. The device stays bound and is only marked offline,
        // and devices with other ids are left alone.
        call.tokens().revokeSession(call.caller.sessionId);
        Account& account = *call.state.account(call.caller.username);
        for (Device& d : account.devices) {
            if (d.id == call.caller.deviceId) d.online = false;
        }
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthModifyPassword(grpc::ServerContext* ctx,
                                            const pb::Auth::ModifyPasswordRequest* req, pb::Empty*) {
    // Both the old-password check and the new hash are prepared before the handler runs, so the
    // new hash is computed even for requests refused below.
    PasswordCheck oldPassword(req->old_password());
    std::string newHash;
    const auto hashPasswords = [&] {
        // The old hash is read for req->username rather than the caller. The owner check that
        // follows ensures the match compares against the caller's own account.
        oldPassword.prepare(peek([&](State& state) {
            const Account* account = state.account(req->username());
            return account ? account->passwordHash : std::string();
        }));
        newHash = crypto::hashPassword(req->new_password());
    };
    return serve(ctx, __func__, hashPasswords, [&](Call& call) {
        call.audit(kChangePassword, req->username());
        if (req->username() != call.caller.username) {
            return denied("a password is changed by its owner; administrators reset other passwords");
        }
        Account& account = *call.state.account(call.caller.username);
        if (!oldPassword.matches(account.passwordHash)) {
            return invalid("the old password is not correct");
        }
        // The new password is checked against the rules before the comparison with the old one.
        // Both comparisons use the plaintext from the request.
        if (auto status = rules::checkPassword(req->new_password()); !status.ok()) return status;
        if (req->new_password() == req->old_password())
            return invalid("the new password must differ from the old one");
        // The caller's session id goes to replacePassword. AuthSetNewPassword passes the token's
        // session and AuthRetrievePassword passes an empty id.
        replacePassword(call, account, std::move(newHash), call.caller.sessionId);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthSetNewPassword(grpc::ServerContext* ctx, const pb::Auth::SetNewPassword* req,
                                            pb::Empty*) {
    std::string hash;
    const auto hashPassword = [&] { hash = crypto::hashPassword(req->new_password()); };
    return serve(ctx, __func__, hashPassword, [&](Call& call) {
        call.audit(kChangePassword, "");
        // The handler authenticates itself with an access token carried in the request body rather
        // than by the caller's session.
        auto found = call.tokens().find(req->access_token(), sessions::kAccess);
        if (!found.record) return found.status;
        const std::string sessionId = found.record->sessionId;
        Account* account = call.state.account(found.record->username);
        if (!account) return unauthenticated("the account of this token no longer exists");
        call.auditAs(*account, found.record->deviceName);
        // The hash was computed before this check, but it is only stored once the check passes.
        if (auto status = rules::checkPassword(req->new_password()); !status.ok()) return status;
        replacePassword(call, *account, std::move(hash), sessionId);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthRetrievePassword(grpc::ServerContext* ctx,
                                              const pb::Auth::RetrievePasswordRequest* req,
                                              pb::Auth::RetrievePasswordResponse* reply) {
    // Without a new password the Manager makes one up and returns it.
    const std::string password = req->new_password().empty() ? crypto::randomPassword() : req->new_password();
    // The hash is computed from the chosen password, so a generated password is hashed the same
    // way a supplied one is.
    std::string hash;
    const auto hashPassword = [&] { hash = crypto::hashPassword(password); };
    return serve(ctx, __func__, hashPassword, [&](Call& call) {
        call.audit(kRecoverPassword, req->username());
        call.auditAs(req->username());
        // The request names the account by user name or by its e-mail address.
        Account* account = call.state.account(req->username());
        // A name that matches no account is retried as a lowercased e-mail address.
        if (!account) account = call.state.accountByEmail(rules::lower(req->username()));
        // An account with no e-mail is refused because the recovery code can only be checked
        // against an e-mail destination.
        if (!account || account->email.empty())
            return notFound("no account with this name or e-mail address");
        call.auditAs(*account, "");
        // The password rules run before useCode, so a rejected password leaves the code unused for
        // another try. A generated password is checked too.
        if (auto status = rules::checkPassword(password); !status.ok()) return status;
        if (auto status = useCode(call, emailDestination(account->email), req->email_code()); !status.ok()) {
            return status;
        }
        replacePassword(call, *account, std::move(hash), "");
        reply->set_username(account->username);
        // The password is returned only when the Manager generated it. A password the caller chose
        // is never echoed.
        if (req->new_password().empty()) reply->set_password(password);
        return grpc::Status::OK;
    });
}

}  // namespace devmanager
