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

// Two items, one a page: both in one table, under the summary of page 1's
// reply, and no page line.
TEST_F(AllPagesTest, PagesMakeOneTable) {
    const auto onePerPage = [](const std::string& group, const std::string& method, const std::string& field,
                               const std::string& first, const std::string& second, std::string out) {
        const auto reply = [&](int page, const std::string& item) {
            return fake::Reply::ok(R"({"total":2,"page":)" + std::to_string(page) + R"(,"page_size":1,")" +
                                   field + R"(":[)" + item + "]}");
        };
        return Case{.args = {group, "list", "--all", "--page-size", "1"},
                    .replies = {{method, reply(1, first)}, {method, reply(2, second)}},
                    .out = std::move(out),
                    .calls = {{authCall(method, R"({"page":1,"page_size":1})"),
                               authCall(method, R"({"page":2,"page_size":1})")}}};
    };
    runCases({
        {"network groups", onePerPage("network-group", "NetworkGroupList", "network_groups",
                                      R"({"id":"g1","name":"lab","networks":[{"id":"id1","name":"lab"}]})",
                                      R"({"id":"g-200","name":"空组"})",
                                      "\nTotal Network Groups: 2\n\n"
                                      "GROUP ID  GROUP NAME  NETWORK COUNT  NETWORKS\n"
                                      "--------  ----------  -------------  --------\n"
                                      "g1        lab         1              [lab(id1)]\n"
                                      "g-200     空组        0              N/A\n")},
        {"service nodes",
         onePerPage(
             "service-node", "ServiceNodeList", "service_nodes",
             R"({"id":"sn1","status":"online","config":{"service_name":"edge","service_address":"10.0.0.2",
                        "port_range_start":2100,"port_range_end":2200,"joined_networks":["n1"]}})",
             R"({"id":"sn3","status":"pending"})",
             "\nTotal Service Nodes: 2\n\n"
             "ID   NAME  ADDRESS   PORT RANGE  JOINED NETWORKS  STATUS\n"
             "--   ----  -------   ----------  ---------------  ------\n"
             "sn1  edge  10.0.0.2  2100-2200   [n1]             online\n"
             "sn3                              N/A              pending\n")},
        {"user groups",
         onePerPage("user-group", "UserGroupList", "user_groups",
                    R"({"group_name":"staff","group_users":["alice","bob"]})", R"({"group_name":"empty"})",
                    "\nTotal User Groups: 2\n\n"
                    "GROUP NAME  NETWORK GROUP  USERS\n"
                    "----------  -------------  -----\n"
                    "staff       N/A            [alice bob]  \n"
                    "empty       N/A            N/A          \n")},
    });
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
