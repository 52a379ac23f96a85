// The audit log, its statistics and export, and audit templates.
#include <re2/re2.h>

#include <functional>

#include "harness.h"

namespace dmtest {
namespace {

// Audit time ranges are in milliseconds since the epoch, so spans are built from this unit.
constexpr int64_t kMinuteMs = 60 * 1000;

// Fixture whose helpers call the audit RPCs as the administrator. A bad status is recorded as a
// test failure instead of aborting the test.
class AuditTest : public DevManagerTest {
protected:
    // Returns the reply even when the call fails. A failing status then shows up as one EXPECT
    // failure plus an empty list, rather than a crash.
    pb::Audit::Log::List logs(pb::Audit::Log::ListRequest req) {
        pb::Audit::Log::List reply;
        const grpc::Status status = call(&Stub::AuditListLogs, req, reply, admin());
        EXPECT_TRUE(status.ok()) << status.error_message();
        return reply;
    }

    // Copies the repeated field into a vector so callers can use front(), back() and size() on a
    // plain container.
    std::vector<pb::Audit::Template::Info> templates() {
        pb::Audit::Template::List reply;
        EXPECT_TRUE(call(&Stub::AuditListTemplates, pb::Empty(), reply, admin()).ok());
        return {reply.templates().begin(), reply.templates().end()};
    }

    // Builds a valid template request: one user type, the 'all' event type, two risk levels and
    // the oneWeek span. Tests change a single field of it to provoke a single refusal.
    static pb::Audit::Template::Info templateRequest(const std::string& name) {
        pb::Audit::Template::Info req;
        req.set_audit_name(name);
        req.set_username("alice");
        req.add_user_types("regularUser");
        req.add_event_types("all");
        req.add_risk_levels("high");
        req.add_risk_levels("mid");
        req.mutable_time_range()->set_type("oneWeek");
        return req;
    }

    // Creation does not return the new ID, so it is found by listing templates and matching the
    // name. An empty string plus a recorded failure means the template was not listed.
    std::string createTemplate(const std::string& name) {
        EXPECT_TRUE(call(&Stub::AuditCreateTemplate, templateRequest(name), admin()).ok());
        for (const auto& t : templates()) {
            if (t.audit_name() == name) return t.audit_id();
        }
        ADD_FAILURE() << "template " << name << " not listed";
        return "";
    }
};

// newestLogs returns entries newest first. The refused second create is therefore entries[0], and
// the successful first create is entries[1].
TEST_F(AuditTest, MutatingCallsLeaveAnEntryWithTheirOutcome) {
    pb::Network::CreateRequest create;
    create.set_network_name("audited");
    create.add_routed_networks("10.60.0.0/16");
    create.set_encryption_algo("SM4");
    pb::Network::Id id;
    ASSERT_TRUE(call(&Stub::NetworkCreate, create, id, admin()).ok());
    create.set_obfuscation(true);
    create.set_network_name("refused");
    ASSERT_FALSE(call(&Stub::NetworkCreate, create, id, admin()).ok());

    const auto entries = newestLogs(2);
    ASSERT_EQ(entries.size(), 2u);
    const auto& failed = entries[0];
    const auto& done = entries[1];
    EXPECT_EQ(done.username(), kAdmin);
    EXPECT_EQ(std::vector<std::string>(done.user_types().begin(), done.user_types().end()),
              std::vector<std::string>{"networkAdmin"});
    EXPECT_EQ(done.operation(), "create network");
    EXPECT_EQ(done.object(), "audited");
    EXPECT_EQ(done.device(), "kovaManagerCli");
    EXPECT_EQ(done.event_types(0), "networkManagement");
    EXPECT_EQ(done.risk_levels(0), "normal");
    EXPECT_EQ(done.operation_result(), "success");
    EXPECT_EQ(done.detail(), "id " + id.id());
    // The exact timestamp holds only because the harness clock is fixed. The regex separately pins
    // the format: three millisecond digits and a Z suffix.
    EXPECT_EQ(done.log_time(), "2025-10-23T05:36:27.000Z");
    EXPECT_TRUE(RE2::FullMatch(done.log_time(), R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"));

    EXPECT_EQ(failed.object(), "refused");
    EXPECT_EQ(failed.operation_result(), "failure");
    EXPECT_EQ(failed.detail(), "SM4 encryption algorithm does not support obfuscation");

    // Reads leave nothing.
    const auto before = logs({}).total();
    // Counting total() before and after a list call shows that reads add no audit entry.
    pb::Network::List list;
    ASSERT_TRUE(call(&Stub::NetworkList, pb::Network::ListRequest(), list, admin()).ok());
    EXPECT_EQ(logs({}).total(), before);
}

TEST_F(AuditTest, HugeRequestValuesAreClippedInTheLog) {
    pb::Auth::LoginWithPassword req;
    // The cut at 256 bytes lands inside the first Han character.
    req.set_username(std::string(255, 'x') + "网络" + std::string(100000, 'y'));
    req.set_password("whatever");
    pb::Auth::LoginResult reply;
    ASSERT_FALSE(call(&Stub::AuthLoginWithPassword, req, reply).ok());
    const auto entry = newestLogs(2)[1];  // before the administrator signed in to read
    // The Han characters take three UTF-8 bytes each. Because byte 256 falls inside the first one,
    // the clipper keeps only the 255 ASCII bytes and appends '...'; it does not cut mid-character.
    EXPECT_EQ(entry.username(), std::string(255, 'x') + "...");
    EXPECT_EQ(entry.object(), std::string(255, 'x') + "...");
}

// Relies on the seeded log: three serviceAccess entries in the last three days, one of them mid
// risk, and three entries for bob.
TEST_F(AuditTest, LogFiltersAndPagesNewestFirst) {
    // Called only for its side effect: the administrator signs in before the queries.
    admin();
    pb::Audit::Log::ListRequest req;
    req.add_event_types("serviceAccess");
    auto reply = logs(req);
    ASSERT_EQ(reply.total(), 3u);  // seeded within the last three days
    EXPECT_EQ(reply.logs(0).operation(), "access denied");

    req.add_risk_levels(" mid");  // spaces around words do not matter
    // Adding a risk level to the same request narrows it, so filters combine. Only one mid-risk
    // serviceAccess entry is left.
    EXPECT_EQ(logs(req).total(), 1u);

    pb::Audit::Log::ListRequest byUser;
    // Upper-case BOB still matches bob. Page 2 of size 2 over 3 matches holds only the third
    // entry, the oldest one, since pages run newest first.
    byUser.set_username("BOB");
    byUser.set_page(2);
    byUser.set_page_size(2);
    reply = logs(byUser);
    EXPECT_EQ(reply.total(), 3u);
    ASSERT_EQ(reply.logs_size(), 1);
    EXPECT_EQ(reply.logs(0).operation_result(), "failure");  // the oldest of bob's

    pb::Audit::Log::ListRequest span;
    span.mutable_time_range()->set_type("selfDefine");
    // The span runs from 130 to 100 minutes before kStart, and the seed has exactly alice's two
    // entries inside it.
    span.mutable_time_range()->add_range(kStart - 130 * kMinuteMs);
    span.mutable_time_range()->add_range(kStart - 100 * kMinuteMs);
    reply = logs(span);
    ASSERT_EQ(reply.total(), 2u);  // alice signing in and connecting
    EXPECT_EQ(reply.logs(0).username(), "alice");

    span.mutable_time_range()->set_type("oneMonth");  // the explicit times are ignored
    EXPECT_GT(logs(span).total(), 10u);
}

// Each case changes one field of an empty request and expects INVALID_ARGUMENT with the exact
// reason. Values are case-sensitive: 'RegularUser' fails where 'regularUser' passes, and 'medium'
// is refused although 'mid' is a level.
TEST_F(AuditTest, LogRequestsAreChecked) {
    struct Case {
        const char* name;
        std::function<void(pb::Audit::Log::ListRequest&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"time span", [](auto& r) { r.mutable_time_range()->set_type("lastDay"); },
         "invalid time span 'lastDay'"},
        {"self-defined without range", [](auto& r) { r.mutable_time_range()->set_type("selfDefine"); },
         "a self-defined time span needs a start and an end time"},
        {"start after end",
         [](auto& r) {
             r.mutable_time_range()->set_type("selfDefine");
             r.mutable_time_range()->add_range(kStart);
             // The end is one millisecond before the start, which breaks start < end.
             r.mutable_time_range()->add_range(kStart - 1);
         },
         "a self-defined time span needs 0 <= start < end, in milliseconds since the epoch"},
        {"risk level", [](auto& r) { r.add_risk_levels("medium"); }, "invalid risk level 'medium'"},
        {"user type", [](auto& r) { r.add_user_types("RegularUser"); }, "invalid user type 'RegularUser'"},
    };
    for (const Case& c : cases) {
        pb::Audit::Log::ListRequest req;
        c.change(req);
        pb::Audit::Log::List reply;
        const grpc::Status status = call(&Stub::AuditListLogs, req, reply, admin());
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << c.name;
        EXPECT_EQ(reason(status), c.reason) << c.name;
    }
}

TEST_F(AuditTest, ExportHoldsEveryMatchingEntryAsCsv) {
    // Checks that each export carries the text/csv MIME type, then splits its content into lines
    // at every '\n'.
    auto exportLines = [&](const pb::Audit::Log::ListRequest& req) {
        pb::Audit::Log::ExportResult reply;
        EXPECT_TRUE(call(&Stub::AuditExportLogs, req, reply, admin()).ok());
        EXPECT_EQ(reply.mime_type(), "text/csv");
        std::vector<std::string> lines;
        const std::string& csv = reply.content();
        for (std::size_t start = 0; start < csv.size();) {
            const auto end = csv.find('\n', start);
            lines.push_back(csv.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    };
    pb::Audit::Log::ListRequest system;
    system.add_user_types("system");
    system.set_page_size(1);  // an export ignores paging
    auto lines = exportLines(system);
    // The header plus the two seeded system entries, although page_size is 1.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[0],
        "id,log_time,username,user_type,device,virtual_ip,operation,object,event_type,risk_level,result,"
        "overview,detail");
    EXPECT_EQ(
        lines[1],
        "9,2025-10-22T19:36:27.000Z,system,system,,,resource warning,edge-shanghai-01,serviceManagement,mid,"
        "success,system resource warning edge-shanghai-01,memory usage above 85%");
    // Only the first data row is compared whole. The second is found by its operation field alone.
    EXPECT_NE(lines[2].find(",node offline,"), std::string::npos);

    // Fields with commas or quotes are quoted.
    pb::Auth::LoginWithPassword odd;
    // A refused sign-in under this name leaves an entry whose username and object both contain a
    // comma and a quote.
    odd.set_username("x,\"y");
    odd.set_password("whatever");
    pb::Auth::LoginResult result;
    ASSERT_FALSE(call(&Stub::AuthLoginWithPassword, odd, result).ok());
    pb::Audit::Log::ListRequest byName;
    // The prefix 'x,' finds that entry, so the username filter also matches part of a name.
    byName.set_username("x,");
    lines = exportLines(byName);
    ASSERT_EQ(lines.size(), 2u);
    // The field is wrapped in quotes with its inner quote doubled. The three empty fields between
    // username and operation are user type, device and virtual IP.
    EXPECT_NE(lines[1].find(",\"x,\"\"y\",,,,sign in,\"x,\"\"y\","), std::string::npos) << lines[1];
}

// All statistics share one default range. Each ratio is therefore a count over the same 13 entries
// or the same 5 alarms; for example, 2 high-risk entries give 2/13, about 0.154.
TEST_F(AuditTest, StatisticsCountTheEntriesOfThePeriod) {
    admin();                     // one more normal authentication entry, now
    pb::Audit::TimeRange range;  // three days
    pb::Audit::EventCount count;
    ASSERT_TRUE(call(&Stub::AuditGetEventCount, range, count, admin()).ok());
    // Seeded: 12 entries, of which one is older than three days... none:
    // the oldest is 3000 minutes (just over two days) old.
    EXPECT_EQ(count.event_num(), 13u);
    EXPECT_EQ(count.alarm_event_num(), 5u);  // 2 high, 2 mid, 1 low

    pb::Audit::RiskLevelDistributions risk;
    ASSERT_TRUE(call(&Stub::AuditGetRiskLevelDistribution, range, risk, admin()).ok());
    EXPECT_FLOAT_EQ(risk.high(), 2.0f / 13);
    // The four shares must add up to 1, so each entry is counted in exactly one risk level.
    EXPECT_FLOAT_EQ(risk.high() + risk.medium() + risk.low() + risk.normal(), 1.0f);

    pb::Audit::EventDistributions events;
    ASSERT_TRUE(call(&Stub::AuditGetEventDistribution, range, events, admin()).ok());
    EXPECT_FLOAT_EQ(events.all().service_access(), 3.0f / 13);
    EXPECT_FLOAT_EQ(events.alarm().service_management(), 2.0f / 5);

    pb::Audit::UserDistributions users;
    ASSERT_TRUE(call(&Stub::AuditGetUserDistribution, range, users, admin()).ok());
    EXPECT_FLOAT_EQ(users.all().system(), 2.0f / 13);
    EXPECT_FLOAT_EQ(users.alarm().regular_user(), 2.0f / 5);

    pb::Audit::UserTopAlarms top;
    ASSERT_TRUE(call(&Stub::AuditGetTopUsers, range, top, admin()).ok());
    // system heads the list with its 2 alarms, and at least three users have alarms in the period.
    ASSERT_GE(top.alarms_size(), 3);
    EXPECT_EQ(top.alarms(0).audit_name(), "system");
    EXPECT_EQ(top.alarms(0).value(), 2u);

    // Both trend methods bucket the same period. The all and alarm series have the same bucket
    // count, and the sums of the series must equal the totals 13 and 5.
    for (auto method : {&Stub::AuditGetEventTrend, &Stub::AuditGetReportTimeTrend}) {
        pb::Audit::Trends trends;
        ASSERT_TRUE(call(method, range, trends, admin()).ok());
        uint64_t all = 0, alarm = 0;
        for (const auto& t : trends.all()) all += t.value();
        for (const auto& t : trends.alarm()) alarm += t.value();
        EXPECT_EQ(all, 13u);
        EXPECT_EQ(alarm, 5u);
        EXPECT_EQ(trends.all_size(), trends.alarm_size());
    }

    // A later period holds only what happens then.
    advanceSeconds(4 * 24 * 3600);
    // After four days the default window holds only this new sign-in. oneWeek still reaches back
    // to the 13 earlier entries as well, giving 13 + 1 = 14.
    const std::string fresh = signIn(kAdmin, kAdminPassword).access_token();
    ASSERT_TRUE(call(&Stub::AuditGetEventCount, range, count, fresh).ok());
    EXPECT_EQ(count.event_num(), 1u);
    range.set_type("oneWeek");
    ASSERT_TRUE(call(&Stub::AuditGetEventCount, range, count, fresh).ok());
    EXPECT_EQ(count.event_num(), 14u);
}

// Expects fifteen built-in templates listed by ID from 10001 to 10015. Deleting one fails as a
// precondition, updating one fails with its own reason, and the count stays 15 afterwards.
TEST_F(AuditTest, SystemTemplatesAreListedAndCannotBeDeletedOrChanged) {
    const auto all = templates();
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front().audit_id(), "10001");
    EXPECT_EQ(all.back().audit_id(), "10015");

    pb::Audit::Template::Base base;
    base.set_id("10001");
    const grpc::Status status = call(&Stub::AuditDeleteTemplate, base, admin());
    EXPECT_EQ(status.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
    EXPECT_EQ(reason(status), "system default templates (10001-10015) cannot be deleted");

    auto update = templateRequest("renamed");
    update.set_audit_id("10004");
    EXPECT_EQ(reason(call(&Stub::AuditUpdateTemplate, update, admin())),
              "system default templates cannot be changed");
    EXPECT_EQ(templates().size(), 15u);
}

// Covers a saved template's life: a 19-character generated ID, a duplicate name refused both on
// create and by the name check, a self-defined span saved with both bounds, and a second delete
// that reports the ID as missing.
TEST_F(AuditTest, SavedTemplatesAreCreatedCheckedUpdatedAndDeleted) {
    const std::string id = createTemplate("alice-alarms");
    EXPECT_EQ(id.size(), 19u);
    EXPECT_EQ(call(&Stub::AuditCreateTemplate, templateRequest("alice-alarms"), admin()).error_code(),
              grpc::StatusCode::ALREADY_EXISTS);

    pb::Audit::Template::Base check;
    check.set_name("alice-alarms");
    EXPECT_EQ(reason(call(&Stub::AuditCheckTemplateName, check, admin())),
              "template name 'alice-alarms' already exists");
    check.set_id(id);  // its own name is free for it
    EXPECT_TRUE(call(&Stub::AuditCheckTemplateName, check, admin()).ok());
    // A one-character name is refused as an invalid argument, apart from the duplicate check.
    check.set_name("a");
    EXPECT_EQ(call(&Stub::AuditCheckTemplateName, check, admin()).error_code(),
              grpc::StatusCode::INVALID_ARGUMENT);

    auto update = templateRequest("alice-week");
    update.set_audit_id(id);
    update.mutable_time_range()->set_type("selfDefine");
    update.mutable_time_range()->add_range(kStart - 1000);
    update.mutable_time_range()->add_range(kStart);
    ASSERT_TRUE(call(&Stub::AuditUpdateTemplate, update, admin()).ok());
    // The updated template is expected last in the listing, after the system templates.
    const auto saved = templates().back();
    EXPECT_EQ(saved.audit_name(), "alice-week");
    EXPECT_EQ(saved.audit_type(), "selfDefine");
    EXPECT_EQ(saved.time_range().range_size(), 2);
    // An unknown event type turns an otherwise valid update into INVALID_ARGUMENT.
    update.add_event_types("everything");
    EXPECT_EQ(call(&Stub::AuditUpdateTemplate, update, admin()).error_code(),
              grpc::StatusCode::INVALID_ARGUMENT);

    pb::Audit::Template::Base del;
    del.set_id(id);
    ASSERT_TRUE(call(&Stub::AuditDeleteTemplate, del, admin()).ok());
    EXPECT_EQ(reason(call(&Stub::AuditDeleteTemplate, del, admin())), "template '" + id + "' does not exist");
}

}  // namespace
}  // namespace dmtest
