// Second factors and contact binding. Administrators act on the accounts
// they manage (see requireManagedAccount), their own included.
#include "crypto/qr_png.h"
#include "crypto/totp.h"
#include "service/service.h"
#include "service/shared/accounts.h"
#include "service/shared/error_status.h"
#include "service/shared/request_rules.h"
#include "service/shared/verification_codes.h"
#include "service/shared/words.h"

namespace devmanager {
namespace {

// Audit descriptors passed to changeAccount. The WeChat and Apple ID methods share kBindOther and
// kUnbindOther.
constexpr Operation kEnableMfa{"enable MFA", words::kAuthentication, words::kNormal};
constexpr Operation kDisableMfa{"disable MFA", words::kAuthentication, words::kMid};
constexpr Operation kEnrolTotp{"generate TOTP secret", words::kAuthentication, words::kNormal};
constexpr Operation kBindTotp{"bind TOTP", words::kAuthentication, words::kNormal};
constexpr Operation kUnbindTotp{"unbind TOTP", words::kAuthentication, words::kMid};
constexpr Operation kBindEmail{"bind e-mail", words::kAuthentication, words::kNormal};
constexpr Operation kUnbindEmail{"unbind e-mail", words::kAuthentication, words::kMid};
constexpr Operation kBindPhone{"bind phone", words::kAuthentication, words::kNormal};
constexpr Operation kUnbindPhone{"unbind phone", words::kAuthentication, words::kMid};
constexpr Operation kBindOther{"bind account", words::kAuthentication, words::kNormal};
constexpr Operation kUnbindOther{"unbind account", words::kAuthentication, words::kMid};

// Used both in the provisioning URI and in the reply's issuer field, so the authenticator app and
// the client show the same issuer.
constexpr std::string_view kIssuer = "KOVA";

// Every WeChat and Apple ID request ends here, after changeAccount has been given its operation
// and username.
grpc::Status bindingNotEnabled(std::string_view what) {
    return refusedf("{} binding is not enabled on this Manager", what);
}

}  // namespace

grpc::Status DevManager::AuthEnableUserMfa(grpc::ServerContext* ctx, const pb::User::Username* req,
                                           pb::Empty*) {
    // Sets the flag only; this lambda does not require a bound authenticator app.
    return changeAccount(ctx, __func__, kEnableMfa, req->username(), [](Call&, Account& account) {
        account.mfaEnabled = true;
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthDisableUserMfa(grpc::ServerContext* ctx, const pb::User::Username* req,
                                            pb::Empty*) {
    return changeAccount(ctx, __func__, kDisableMfa, req->username(), [](Call&, Account& account) {
        // Lifts an enforcement too: the administrator asked for no MFA.
        account.mfaEnabled = false;
        account.enforcedMfa = false;
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthGenerateTotpQrCode(grpc::ServerContext* ctx, const pb::User::Username* req,
                                                pb::Auth::TotpQrCode* reply) {
    return changeAccount(ctx, __func__, kEnrolTotp, req->username(), [&](Call&, Account& account) {
        // The secret stays the same until it is bound, so the code of an app
        // that scanned an earlier QR code still binds.
        if (account.totpPending.empty()) account.totpPending = totp::newSecret();
        const std::string uri = totp::provisioningUri(kIssuer, account.username, account.totpPending);
        // The reply carries the same URI both as a PNG QR code and as text, along with the raw
        // secret, so the user can either scan it or type it in.
        reply->set_qr_png(qrPng(uri));
        reply->set_auth_uri(uri);
        reply->set_secret(account.totpPending);
        reply->set_issuer(std::string(kIssuer));
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthBindTotp(grpc::ServerContext* ctx, const pb::Auth::BindTotp* req, pb::Empty*) {
    return changeAccount(ctx, __func__, kBindTotp, req->username(), [&](Call& call, Account& account) {
        // Binding needs a pending secret from AuthGenerateTotpQrCode; an already bound secret does
        // not count.
        if (account.totpPending.empty()) return refused("generate a TOTP QR code for this account first");
        // call.now is in milliseconds and is divided to seconds for the time-step check. The code
        // is matched against the pending secret only.
        if (!totp::matchingStep(account.totpPending, req->code(), call.now / 1000))
            return invalid("invalid TOTP code");
        // The pending secret becomes the bound one and replaces any earlier bound secret. Clearing
        // it afterwards guarantees that pending is empty, since the content of a moved-from string
        // is not specified.
        account.totpSecret = std::move(account.totpPending);
        account.totpPending.clear();
        // The last-step record starts over at 0 for the new secret.
        account.totpLastStep = 0;
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthUnbindTotp(grpc::ServerContext* ctx, const pb::User::Username* req, pb::Empty*) {
    return changeAccount(ctx, __func__, kUnbindTotp, req->username(), [](Call&, Account& account) {
        if (account.totpSecret.empty()) return refused("no authenticator app is bound to this account");
        // Pending is cleared too, so the next AuthGenerateTotpQrCode makes a fresh secret instead
        // of reusing an old one.
        account.totpSecret.clear();
        account.totpPending.clear();
        account.totpLastStep = 0;
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AccountEmailBound(grpc::ServerContext* ctx, const pb::Auth::BindEmail* req,
                                           pb::Auth::BoundEmail* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // Lowercased the same way AuthBindEmail stores addresses, so a mixed-case address still
        // finds its bound account. This query goes through serve and writes no audit entry.
        reply->set_bound(call.state.accountByEmail(rules::lower(req->email())) != nullptr);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthBindEmail(grpc::ServerContext* ctx, const pb::Auth::BindEmail* req, pb::Empty*) {
    return changeAccount(ctx, __func__, kBindEmail, req->username(), [&](Call& call, Account& account) {
        // The address is stored lowercased, so later lookups and the unbind comparison see a
        // single form.
        const std::string email = rules::lower(req->email());
        if (auto status = rules::checkEmail(email); !status.ok()) return status;
        const Account* owner = call.state.accountByEmail(email);
        // Rebinding the account's own address passes; only an address owned by another account
        // conflicts.
        if (owner && owner != &account)
            return conflict("this e-mail address is already bound to another account");
        // The code check comes last, so a malformed or taken address is rejected before its code
        // is used.
        if (auto status = useCode(call, emailDestination(email), req->code()); !status.ok()) return status;
        account.email = email;
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthUnbindEmail(grpc::ServerContext* ctx, const pb::Auth::UnbindEmail* req,
                                         pb::Empty*) {
    return changeAccount(ctx, __func__, kUnbindEmail, req->username(), [&](Call&, Account& account) {
        if (account.email.empty()) return refused("no e-mail address is bound to this account");
        // An empty email skips this match and unbinds whatever address is bound. A given email
        // must equal the stored lowercased address.
        if (!req->email().empty() && rules::lower(req->email()) != account.email) {
            return invalid("this e-mail address is not the one bound to the account");
        }
        account.email.clear();
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthBindPhone(grpc::ServerContext* ctx, const pb::Auth::BindPhone* req, pb::Empty*) {
    return changeAccount(ctx, __func__, kBindPhone, req->username(), [&](Call& call, Account& account) {
        // The country code goes through rules::stripPlus before the check, the ownership lookup
        // and storing, so all three use the same form.
        const std::string country(rules::stripPlus(req->phone().country_code()));
        const std::string& number = req->phone().number();
        if (auto status = rules::checkPhone(country, number); !status.ok()) return status;
        const Account* owner = call.state.accountByPhone(country, number);
        // Rebinding the account's own number passes; only a number owned by another account
        // conflicts.
        if (owner && owner != &account)
            return conflict("this phone number is already bound to another account");
        if (auto status = useCode(call, phoneDestination(country, number), req->code()); !status.ok())
            return status;
        account.phoneCountry = country;
        account.phoneNumber = number;
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthUnbindPhone(grpc::ServerContext* ctx, const pb::User::Username* req,
                                         pb::Empty*) {
    return changeAccount(ctx, __func__, kUnbindPhone, req->username(), [](Call&, Account& account) {
        // Only the number is tested, and the country and number are cleared together.
        if (account.phoneNumber.empty()) return refused("no phone number is bound to this account");
        account.phoneCountry.clear();
        account.phoneNumber.clear();
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuthBindWeChat(grpc::ServerContext* ctx, const pb::Auth::BindWeChat* req,
                                        pb::Empty*) {
    // Goes through changeAccount like the other changes, with kBindOther, but the lambda always
    // refuses.
    return changeAccount(ctx, __func__, kBindOther, req->username(),
                         [](Call&, Account&) { return bindingNotEnabled("WeChat"); });
}

grpc::Status DevManager::AuthUnbindWeChat(grpc::ServerContext* ctx, const pb::User::Username* req,
                                          pb::Empty*) {
    return changeAccount(ctx, __func__, kUnbindOther, req->username(),
                         [](Call&, Account&) { return bindingNotEnabled("WeChat"); });
}

grpc::Status DevManager::AuthBindAppleId(grpc::ServerContext* ctx, const pb::Auth::BindApple* req,
                                         pb::Empty*) {
    return changeAccount(ctx, __func__, kBindOther, req->username(),
                         [](Call&, Account&) { return bindingNotEnabled("Apple ID"); });
}

grpc::Status DevManager::AuthUnbindAppleId(grpc::ServerContext* ctx, const pb::User::Username* req,
                                           pb::Empty*) {
    return changeAccount(ctx, __func__, kUnbindOther, req->username(),
                         [](Call&, Account&) { return bindingNotEnabled("Apple ID"); });
}

}  // namespace devmanager
