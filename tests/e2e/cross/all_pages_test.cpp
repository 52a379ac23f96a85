// --all on the seven paged lists: every page asked for once, in pages of
// 500 unless --page-size says otherwise, and never beside --page.
#include <nlohmann/json.hpp>

#include "cli_case.h"

namespace e2e {
namespace {

class AllPagesTest : public CliTest {};

struct PagedList {
    std::vector<std::string> args;
    std::string method;
    std::string itemsField;  // the reply's repeated field of items
    std::string request;     // the fields besides page and page_size the request always has
};

const std::vector<PagedList> kPagedLists = {
    {{"user", "list"}, "RegularUserList", "users", R"("account_type":["regularUser","shortTermUser"])"},
    {{"user", "admin-list"}, "AdminUserList", "users", R"("account_type":["networkAdmin","serviceAdmin"])"},
    {{"user-group", "list"}, "UserGroupList", "user_groups", ""},
    {{"network", "list"}, "NetworkList", "networks", ""},
    {{"network-group", "list"}, "NetworkGroupList", "network_groups", ""},
    {{"service-node", "list"}, "ServiceNodeList", "service_nodes", ""},
    {{"audit", "log"},
     "AuditListLogs",
     "logs",
     R"("user_types":["all"],"event_types":["all"],"risk_levels":["all"],"time_range":{"type":"threeDay"})"},
};

std::vector<std::string> withFlags(std::vector<std::string> args, const std::vector<std::string>& flags) {
    args.insert(args.end(), flags.begin(), flags.end());
    return args;
}

// A reply of count empty items out of total.
std::string page(const PagedList& list, int total, int count) {
    std::string items;
    for (int i = 0; i < count; ++i) items += i == 0 ? "{}" : ",{}";
    return R"({"total":")" + std::to_string(total) + R"(",")" + list.itemsField + R"(":[)" + items + "]}";
}

Call pageCall(const PagedList& list, int page, int pageSize) {
    std::string request =
        R"({"page":")" + std::to_string(page) + R"(","page_size":")" + std::to_string(pageSize) + '"';
    if (!list.request.empty()) request += "," + list.request;
    return authCall(list.method, request + "}");
}

TEST_F(AllPagesTest, EveryListWalksPagesOf500ByDefault) {
    for (const PagedList& list : kPagedLists) {
        SCOPED_TRACE(list.method);
        const RunResult r = run({.args = withFlags(list.args, {"--all", "--json"}),
                                 .replies = {{list.method, fake::Reply::ok(page(list, 501, 500))},
                                             {list.method, fake::Reply::ok(page(list, 501, 1))}}});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");  // standard error is a pipe: no progress line
        const auto doc = nlohmann::json::parse(r.out, nullptr, /*allow_exceptions=*/false);
        ASSERT_TRUE(doc.is_object()) << r.out;
        EXPECT_EQ(doc[list.itemsField].size(), 501u);
        EXPECT_EQ(doc["total"], "501");

        const auto calls = manager()->calls();
        const Call want[] = {pageCall(list, 1, 500), pageCall(list, 2, 500)};
        ASSERT_EQ(calls.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            std::string difference;
            EXPECT_TRUE(
                fake::FakeManager::sameRequest(list.method, want[i].request, calls[i].json, &difference))
                << difference;
        }
    }
}

TEST_F(AllPagesTest, EveryListRefusesAllWithPageBeforeAnyCall) {
    for (const PagedList& list : kPagedLists) {
        SCOPED_TRACE(list.method);
        runCase({.args = withFlags(list.args, {"--all", "--page", "1"}),
                 .err = "--all and --page cannot be used together",
                 .calls = {{}}});
    }
}

}  // namespace
}  // namespace e2e
