// Users, administrators, devices and user groups.
#include <functional>

#include "harness.h"
#include "service/shared/request_rules.h"

namespace dmtest {
namespace {

class UsersTest : public DevManagerTest {
protected:
    // Lists regular users as the administrator. A failed call is recorded with EXPECT rather than
    // ASSERT, so the (possibly empty) reply is still returned and the test goes on.
    pb::User::List regularUsers(pb::User::ListRequest req) {
        pb::User::List reply;
        const grpc::Status status = call(&Stub::RegularUserList, req, reply, admin());
        EXPECT_TRUE(status.ok()) << status.error_message();
        return reply;
    }

    // Keeps reply order, so comparisons also check the sort order.
    static std::vector<std::string> names(const pb::User::List& list) {
        std::vector<std::string> out;
        for (const auto& u : list.users()) out.push_back(u.username());
        return out;
    }

    // The default empty filter lists every user group.
    pb::UserGroup::List userGroups(const std::string& filter = "") {
        pb::UserGroup::ListRequest req;
        req.set_filter_name(filter);
        pb::UserGroup::List reply;
        EXPECT_TRUE(call(&Stub::UserGroupList, req, reply, admin()).ok());
        return reply;
    }

    // An empty result means the user is in no group.
    std::string userGroupOf(const std::string& username) {
        pb::User::Username req;
        req.set_username(username);
        pb::User::Info info;
        EXPECT_TRUE(call(&Stub::UserGet, req, info, admin()).ok());
        return info.user_group();
    }

    // Builds a valid group request. It uses network group "12315", which the listing below shows
    // as "headquarters". The seven weekday flags are true only for the first five days. The rule
    // allows 18:00–23:00 with a monthly quota of 1 << 30 = 1073741824 bytes. Tests alter one field
    // of it at a time.
    static pb::UserGroup::CreateRequest groupRequest(const std::string& name,
                                                     std::vector<std::string> users) {
        pb::UserGroup::CreateRequest req;
        req.set_group_name(name);
        req.add_network_groups("12315");
        for (auto& u : users) req.add_group_users(u);
        auto* rule = req.mutable_access_control();
        rule->set_name("evenings");
        rule->set_enabled(true);
        for (int day = 0; day < 7; ++day) rule->mutable_time_rule()->add_weekdays(day < 5);
        rule->mutable_time_rule()->set_start_time("18:00:00");
        rule->mutable_time_rule()->set_end_time("23:00:00");
        rule->mutable_traffic_rule()->set_limit_type("quota-based");
        rule->mutable_traffic_rule()->set_period_length(1);
        rule->mutable_traffic_rule()->set_period_unit("month");
        rule->mutable_traffic_rule()->set_traffic_limit_bytes(1 << 30);
        return req;
    }
};

TEST_F(UsersTest, ListsPageAndFilterRegularUsers) {
    // Together with the four seeded regular users this makes 11. Administrators are not counted.
    for (int i = 1; i <= 7; ++i) createUser("temp" + std::to_string(i), "Temp!pass" + std::to_string(i));
    // Seeded: alice, bob, carol, dave; administrators are not listed here.
    pb::User::ListRequest req;
    req.set_page(2);
    req.set_page_size(3);
    auto page = regularUsers(req);
    EXPECT_EQ(page.total(), 11u);
    EXPECT_EQ(page.page(), 2u);
    EXPECT_EQ(page.page_size(), 3u);
    // Pages are 1-based and sorted by name. Page 2 of size 3 holds the 4th to 6th names: alice,
    // bob, carol, dave, temp1, temp2 gives dave, temp1, temp2.
    EXPECT_EQ(names(page), (std::vector<std::string>{"dave", "temp1", "temp2"}));
    EXPECT_EQ(page.base_info().total_user(), 11u);

    // "TEMP" matches the lower-case temp names, so the filter ignores case and total drops to 7.
    // Page 3 of size 3 holds only the 7th.
    req.set_filter_name("TEMP");
    req.set_page(3);
    page = regularUsers(req);
    EXPECT_EQ(page.total(), 7u);
    EXPECT_EQ(names(page), (std::vector<std::string>{"temp7"}));

    req.set_page(4);  // past the end: no users, the same total
    page = regularUsers(req);
    EXPECT_EQ(page.total(), 7u);
    EXPECT_TRUE(page.users().empty());

    // Paging arithmetic does not overflow.
    req.set_page(UINT64_MAX);
    req.set_page_size(UINT64_MAX);
    EXPECT_TRUE(regularUsers(req).users().empty());
}

TEST_F(UsersTest, ListFiltersCombine) {
    pb::User::ListRequest req;
    req.add_user_groups("staff");
    EXPECT_EQ(names(regularUsers(req)), (std::vector<std::string>{"alice", "bob"}));
    // Filters combine with AND: staff members who are also inactive leave no one.
    req.add_user_status("inactive");
    EXPECT_TRUE(regularUsers(req).users().empty());

    pb::User::ListRequest shortTerm;
    shortTerm.add_account_type("shortTermUser");
    const auto list = regularUsers(shortTerm);
    ASSERT_EQ(names(list), (std::vector<std::string>{"carol"}));
    // The short-term user's expiry lies in the future, and its MFA is enforced.
    EXPECT_GT(list.users(0).expire_at(), nowSeconds());
    EXPECT_TRUE(list.users(0).enforced_mfa());

    pb::User::ListRequest bad;
    bad.add_user_status("sleeping");
    // An unknown status value is refused, and the message quotes it.
    EXPECT_EQ(reason(call(&Stub::RegularUserList, bad, admin())), "invalid user status 'sleeping'");
}

TEST_F(UsersTest, AdminListHoldsAdministratorsOnly) {
    pb::User::ListRequest req;
    pb::User::List reply;
    ASSERT_TRUE(call(&Stub::AdminUserList, req, reply, admin()).ok());
    // Only the administrator accounts are listed, in this order. Regular users never appear here.
    EXPECT_EQ(names(reply), (std::vector<std::string>{kAdmin, "auditor"}));
    req.add_account_type("serviceAdmin");
    ASSERT_TRUE(call(&Stub::AdminUserList, req, reply, admin()).ok());
    EXPECT_EQ(reply.total(), 1u);
    EXPECT_EQ(reply.users(0).account_type(), "serviceAdmin");
}

TEST_F(UsersTest, CreateRefusesWhatTheManagerWould) {
    struct Case {
        const char* name;
        std::string username;
        std::string password;
        std::string type;
        int64_t expireAt;
        std::string group;
        int32_t deviceLimit;
        grpc::StatusCode code;
    };
    const int64_t future = nowSeconds() + 3600;
    // Each row changes one field from a valid request, and only the status code is checked. Device
    // limit 99 passes and 100 fails. A short-term account needs an expire_at in the future, given
    // in seconds: a millisecond value (future × 1000) is refused.
    const Case cases[] = {
        {"duplicate", "alice", "Val1d!pass", "regularUser", 0, "", 3, grpc::StatusCode::ALREADY_EXISTS},
        {"short name", "a", "Val1d!pass", "regularUser", 0, "", 3, grpc::StatusCode::INVALID_ARGUMENT},
        {"space in name", "new user", "Val1d!pass", "regularUser", 0, "", 3,
         grpc::StatusCode::INVALID_ARGUMENT},
        {"weak password", "newuser", "onlyletters", "regularUser", 0, "", 3,
         grpc::StatusCode::INVALID_ARGUMENT},
        {"unknown type", "newuser", "Val1d!pass", "guest", 0, "", 3, grpc::StatusCode::INVALID_ARGUMENT},
        {"short term without end", "newuser", "Val1d!pass", "shortTermUser", 0, "", 3,
         grpc::StatusCode::INVALID_ARGUMENT},
        {"end in the past", "newuser", "Val1d!pass", "shortTermUser", nowSeconds() - 1, "", 3,
         grpc::StatusCode::INVALID_ARGUMENT},
        {"end in milliseconds", "newuser", "Val1d!pass", "shortTermUser", future * 1000, "", 3,
         grpc::StatusCode::INVALID_ARGUMENT},
        {"unknown group", "newuser", "Val1d!pass", "regularUser", 0, "nogroup", 3,
         grpc::StatusCode::NOT_FOUND},
        {"device limit", "newuser", "Val1d!pass", "regularUser", 0, "", 100,
         grpc::StatusCode::INVALID_ARGUMENT},
        {"accepted", "newuser", "Val1d!pass", "shortTermUser", future, "staff", 99, grpc::StatusCode::OK},
    };
    for (const Case& c : cases) {
        pb::User::CreateRequest req;
        req.set_username(c.username);
        req.set_password(c.password);
        req.set_account_type(c.type);
        req.set_expire_at(c.expireAt);
        req.set_user_group(c.group);
        req.set_device_limit(c.deviceLimit);
        EXPECT_EQ(call(&Stub::UserCreate, req, admin()).error_code(), c.code) << c.name;
    }
    pb::User::CreateRequest weak;
    weak.set_username("newuser2");
    weak.set_password("short");
    // A password failing the pattern rule gets a message that mentions "regexp pattern".
    EXPECT_NE(call(&Stub::UserCreate, weak, admin()).error_message().find("regexp pattern"),
              std::string::npos);
}

TEST_F(UsersTest, UpdateChangesOnlyWhatIsSet) {
    createUser("frank", "Fr4nk!pass");
    pb::User::UpdateRequest req;
    req.set_username("frank");
    req.set_device_limit(5);
    req.set_user_group("contractors");
    req.set_enforced_mfa(true);
    ASSERT_TRUE(call(&Stub::UserUpdate, req, admin()).ok());

    pb::User::Username name;
    name.set_username("frank");
    pb::User::Info info;
    ASSERT_TRUE(call(&Stub::UserGet, name, info, admin()).ok());
    EXPECT_EQ(info.user_group(), "contractors");
    EXPECT_TRUE(info.mfa_enabled());
    ASSERT_EQ(info.accesses_size(), 1);
    // The single access rule "monthly-quota" appears after frank joins contractors, so a user's
    // accesses come from the user group.
    EXPECT_EQ(info.accesses(0).name(), "monthly-quota");

    // Zero and empty keep the current values.
    pb::User::UpdateRequest keep;
    // Only the username is set. A device limit of 0 and an empty group mean "keep", so the limit
    // stays 5 and the group stays contractors.
    keep.set_username("frank");
    ASSERT_TRUE(call(&Stub::UserUpdate, keep, admin()).ok());
    pb::Device::List devices;
    ASSERT_TRUE(call(&Stub::DeviceList, name, devices, admin()).ok());
    EXPECT_EQ(devices.device_limit(), 5u);
    EXPECT_EQ(userGroupOf("frank"), "contractors");

    // 1000 is above the device limit range. The next call checks that a missing user is named in
    // the message.
    keep.set_device_limit(1000);
    EXPECT_EQ(call(&Stub::UserUpdate, keep, admin()).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    keep.set_username("ghost");
    EXPECT_EQ(reason(call(&Stub::UserUpdate, keep, admin())), "user 'ghost' does not exist");
}

TEST_F(UsersTest, DeleteRemovesTheUserAndItsSessions) {
    createUser("gina", "G1na!pass");
    const auto session = signIn("gina", "G1na!pass");
    pb::User::Username name;
    name.set_username("gina");
    ASSERT_TRUE(call(&Stub::UserDelete, name, admin()).ok());
    EXPECT_EQ(reason(call(&Stub::UserDelete, name, admin())), "user 'gina' does not exist");
    // Deleting the user also revokes the token from signIn, so logging out with it afterwards
    // fails.
    EXPECT_EQ(reason(call(&Stub::AuthLogout, pb::Empty(), session.access_token())), "access token revoked");

    name.set_username(kAdmin);
    // The account kAdmin cannot be deleted; the call fails with FAILED_PRECONDITION.
    EXPECT_EQ(call(&Stub::UserDelete, name, admin()).error_code(), grpc::StatusCode::FAILED_PRECONDITION);
}

TEST_F(UsersTest, BatchCreatesNumberedUsersThatCanSignIn) {
    createUser("crew2", "Cr3w!pass");
    pb::User::CreateBatch req;
    req.set_user_prefix("crew");
    req.set_user_total(3);
    req.set_user_group("staff");
    req.set_account_type("regularUser");
    req.set_device_limit(2);
    pb::User::CreateResult reply;
    ASSERT_TRUE(call(&Stub::UserCreateInBatch, req, reply, admin()).ok());
    ASSERT_EQ(reply.users_size(), 3);
    EXPECT_EQ(reply.users(0).username(), "crew1");
    // Numbering starts at 1 and skips names already taken. crew2 exists, so three users become
    // crew1, crew3 and crew4.
    EXPECT_EQ(reply.users(1).username(), "crew3");  // crew2 was taken
    EXPECT_EQ(reply.users(2).username(), "crew4");
    for (const auto& u : reply.users()) {
        EXPECT_TRUE(devmanager::rules::checkPassword(u.password()).ok()) << u.password();
        EXPECT_EQ(userGroupOf(u.username()), "staff");
    }
    // A generated password can be used to sign in right away.
    signIn("crew3", reply.users(1).password());

    req.set_user_group("nogroup");
    // A missing group gives NOT_FOUND. With the group cleared, a total of 0 gives
    // INVALID_ARGUMENT.
    EXPECT_EQ(call(&Stub::UserCreateInBatch, req, admin()).error_code(), grpc::StatusCode::NOT_FOUND);
    req.set_user_group("");
    req.set_user_total(0);
    EXPECT_EQ(call(&Stub::UserCreateInBatch, req, admin()).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
}

TEST_F(UsersTest, ServiceAdministratorsManageRegularUsersOnly) {
    pb::User::ResetPassword reset;
    reset.set_username("auditor");
    reset.set_new_password("Aud1t!pass");
    // The administrator sets a known password for auditor, so the test can act as that
    // serviceAdmin account.
    ASSERT_TRUE(call(&Stub::UserResetPassword, reset, admin()).ok());
    const std::string auditor = signIn("auditor", "Aud1t!pass").access_token();

    reset.set_username("alice");
    reset.set_new_password("Al1ce!pass");
    EXPECT_TRUE(call(&Stub::UserResetPassword, reset, auditor).ok());
    reset.set_username(kAdmin);
    const grpc::Status status = call(&Stub::UserResetPassword, reset, auditor);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
    // A serviceAdmin may reset a regular user's password, but not an administrator's. The message
    // names both accounts.
    EXPECT_EQ(reason(status), "serviceAdmin 'auditor' may not manage the account 'kovaadmin'");
    // Signing in with the original password shows the refused reset changed nothing.
    signIn(kAdmin, kAdminPassword);  // unchanged

    pb::User::CreateRequest create;
    create.set_username("boss");
    create.set_password("B0ss!pass");
    create.set_account_type("networkAdmin");
    // Creating a networkAdmin is refused for the serviceAdmin but allowed for the administrator.
    EXPECT_EQ(call(&Stub::UserCreate, create, auditor).error_code(), grpc::StatusCode::PERMISSION_DENIED);
    EXPECT_TRUE(call(&Stub::UserCreate, create, admin()).ok());
}

TEST_F(UsersTest, RegularSignInBindsTheDeviceUpToTheLimit) {
    createUser("hank", "H4nk!pass");
    pb::User::UpdateRequest update;
    update.set_username("hank");
    update.set_device_limit(1);
    ASSERT_TRUE(call(&Stub::UserUpdate, update, admin()).ok());

    // Signs in without a token, as hank, from the named device.
    auto signInFrom = [&](const std::string& device) {
        pb::Auth::LoginWithPassword req;
        req.set_username("hank");
        req.set_password("H4nk!pass");
        req.mutable_device_info()->set_id(device);
        req.mutable_device_info()->set_name(device + " name");
        req.mutable_device_info()->set_os("linux");
        pb::Auth::LoginResult reply;
        return call(&Stub::AuthLoginWithPassword, req, reply);
    };
    ASSERT_TRUE(signInFrom("laptop").ok());
    // A device already bound does not count again toward the limit of 1.
    ASSERT_TRUE(signInFrom("laptop").ok());  // the same device again
    EXPECT_EQ(reason(signInFrom("phone")), "device limit of 1 reached; unbind a device first");

    pb::User::Username name;
    name.set_username("hank");
    pb::Device::List devices;
    ASSERT_TRUE(call(&Stub::DeviceList, name, devices, admin()).ok());
    ASSERT_EQ(devices.devices_size(), 1);
    EXPECT_EQ(devices.devices(0).device_info().name(), "laptop name");
    // The bound device reports online after its sign-in.
    EXPECT_TRUE(devices.devices(0).online());
}

TEST_F(UsersTest, DevicesAreRenamedAndUnbound) {
    pb::Device::RenameRequest rename;
    rename.set_username("alice");
    rename.set_device_id("alice-phone");
    rename.set_new_device_name("");
    // An empty new name is refused.
    EXPECT_EQ(call(&Stub::DeviceRename, rename, admin()).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    rename.set_new_device_name("Work phone");
    ASSERT_TRUE(call(&Stub::DeviceRename, rename, admin()).ok());

    pb::Device::UnbindRequest unbind;
    unbind.set_username("alice");
    unbind.set_device_id("alice-tablet");
    // Unbinding a device the user does not have fails, and the message names both user and device.
    EXPECT_EQ(reason(call(&Stub::DeviceUnbind, unbind, admin())),
              "user 'alice' has no device 'alice-tablet'");
    unbind.set_device_id("alice-laptop");
    ASSERT_TRUE(call(&Stub::DeviceUnbind, unbind, admin()).ok());

    pb::User::Username name;
    name.set_username("alice");
    pb::Device::List devices;
    ASSERT_TRUE(call(&Stub::DeviceList, name, devices, admin()).ok());
    ASSERT_EQ(devices.devices_size(), 1);
    EXPECT_EQ(devices.devices(0).device_info().id(), "alice-phone");
    // The remaining device keeps the name given by the earlier rename.
    EXPECT_EQ(devices.devices(0).device_info().name(), "Work phone");
}

TEST_F(UsersTest, UserGroupsHoldOneGroupPerUser) {
    createUser("ivy", "Ivy!pass1");
    // bob belongs to staff and is skipped; ivy joins.
    ASSERT_TRUE(call(&Stub::UserGroupCreate, groupRequest("night", {"ivy", "bob"}), admin()).ok());
    EXPECT_EQ(userGroupOf("ivy"), "night");
    EXPECT_EQ(userGroupOf("bob"), "staff");
    // The skipped member is recorded in the newest log entry's detail as "bob (in staff)".
    EXPECT_NE(newestLogs(1)[0].detail().find("bob (in staff)"), std::string::npos);

    // "nig" matches part of the name. The listed group expands its network group into name and
    // member networks.
    auto list = userGroups("nig");
    ASSERT_EQ(list.total(), 1u);
    const auto& group = list.user_groups(0);
    EXPECT_EQ(std::vector<std::string>(group.group_users().begin(), group.group_users().end()),
              std::vector<std::string>{"ivy"});
    ASSERT_EQ(group.network_groups_size(), 1);
    EXPECT_EQ(group.network_groups(0).name(), "headquarters");
    ASSERT_EQ(group.network_groups(0).networks_size(), 1);
    EXPECT_EQ(group.network_groups(0).networks(0).name(), "office");
    ASSERT_EQ(group.access_control_size(), 1);
    EXPECT_EQ(group.access_control(0).time_rule().start_time(), "18:00:00");

    // A second group with the same name is refused. Deleting a group is refused while it still has
    // members.
    EXPECT_EQ(call(&Stub::UserGroupCreate, groupRequest("night", {}), admin()).error_code(),
              grpc::StatusCode::ALREADY_EXISTS);
    pb::UserGroup::Name name;
    name.set_group_name("night");
    EXPECT_EQ(reason(call(&Stub::UserGroupDelete, name, admin())),
              "user group 'night' still has 1 members; move or delete them first");

    // An update carries the whole member list: an empty one empties the group.
    pb::UserGroup::UpdateRequest update;
    update.set_group_name("night");
    // An update that lists no users removes every member, so ivy ends up in no group and the
    // delete then succeeds.
    ASSERT_TRUE(call(&Stub::UserGroupUpdate, update, admin()).ok());
    EXPECT_EQ(userGroupOf("ivy"), "");
    ASSERT_TRUE(call(&Stub::UserGroupDelete, name, admin()).ok());
    EXPECT_EQ(userGroups("night").total(), 0u);
}

TEST_F(UsersTest, UserGroupRequestsAreChecked) {
    struct Case {
        const char* name;
        std::function<void(pb::UserGroup::CreateRequest&)> change;
        grpc::StatusCode code;
    };
    const Case cases[] = {
        {"unknown network group", [](auto& r) { r.add_network_groups("999"); }, grpc::StatusCode::NOT_FOUND},
        {"unknown member", [](auto& r) { r.add_group_users("ghost"); }, grpc::StatusCode::NOT_FOUND},
        {"administrator member", [](auto& r) { r.add_group_users("auditor"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"start after end",
         [](auto& r) { r.mutable_access_control()->mutable_time_rule()->set_start_time("23:30:00"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"bad clock time",
         [](auto& r) { r.mutable_access_control()->mutable_time_rule()->set_end_time("24:00:00"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"six weekdays",
         [](auto& r) { r.mutable_access_control()->mutable_time_rule()->mutable_weekdays()->RemoveLast(); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"limit type",
         [](auto& r) { r.mutable_access_control()->mutable_traffic_rule()->set_limit_type("lots"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"one-letter name", [](auto& r) { r.set_group_name("x"); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"17-letter name", [](auto& r) { r.set_group_name("abcdefghijklmnopq"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"Han name", [](auto& r) { r.set_group_name("夜班组"); }, grpc::StatusCode::OK},
        // Only the length of a user group's name is checked, as the client checks it.
        {"name of any signs", [](auto& r) { r.set_group_name("#late: 'shift' -"); }, grpc::StatusCode::OK},
        {"name of 16 accented letters", [](auto& r) { r.set_group_name("éééééééééééééééé"); },
         grpc::StatusCode::OK},
    };
    // Each case starts from a fresh valid request named "evening" and applies one change. Weekdays
    // must be exactly seven flags, and start must not come after end. The 16 accented letters are
    // 32 bytes but pass, so length counts characters.
    for (const Case& c : cases) {
        auto req = groupRequest("evening", {});
        c.change(req);
        EXPECT_EQ(call(&Stub::UserGroupCreate, req, admin()).error_code(), c.code) << c.name;
    }
    // The cases that succeed also rename the group, so "evening" is never created. A nonzero total
    // would mean a refused request still stored a group.
    EXPECT_EQ(userGroups("evening").total(), 0u);
}

}  // namespace
}  // namespace dmtest
