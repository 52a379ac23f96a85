// --all on the seven paged lists: every page asked for once, in pages of
// 500 unless --page-size says otherwise, and never beside --page; a walk
// that ends whatever the Manager sends; the listing one page of every item
// would print, written as the pages arrive where it can be.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli_case.h"

namespace e2e {
namespace {

class AllPagesTest : public CliTest {};

struct PagedList {
    std::vector<std::string> args;
    std::string method;
    std::string itemsField;  // the reply's repeated field of items
    std::string idField;     // a field of an item that tells it from the others
    std::string request;     // the fields besides page and page_size the request always has
    std::string extra;       // more of a reply than its paging and items, some of it after the items
};

const std::vector<PagedList> kPagedLists = {
    {{"user", "list"},
     "RegularUserList",
     "users",
     "username",
     R"("account_type":["regularUser","shortTermUser"])",
     R"("base_info":{"total_user":"9"},"filter_user_groups":[{"id":"g1","label":"staff"}])"},
    {{"user", "admin-list"},
     "AdminUserList",
     "users",
     "username",
     R"("account_type":["networkAdmin","serviceAdmin"])",
     R"("filter_user_status":[{"id":"active","label":"Active"}])"},
    {{"user-group", "list"},
     "UserGroupList",
     "user_groups",
     "group_name",
     "",
     R"("filter_network_groups":[{"id":"g1","label":"office"}])"},
    {{"network", "list"},
     "NetworkList",
     "networks",
     "id",
     "",
     R"("filter_network_groups":[{"id":"g1","label":"office"}])"},
    {{"network-group", "list"},
     "NetworkGroupList",
     "network_groups",
     "id",
     "",
     R"("filter_networks":[{"id":"n1","label":"lab"}])"},
    {{"service-node", "list"},
     "ServiceNodeList",
     "service_nodes",
     "id",
     "",
     R"("filter_networks":[{"id":"n1","label":"lab"}],"filter_status":[{"id":"online","label":"Online"}])"},
    {{"audit", "log"},
     "AuditListLogs",
     "logs",
     "id",
     R"("user_types":["all"],"event_types":["all"],"risk_levels":["all"],"time_range":{"type":"threeDay"})",
     ""},
};

std::vector<std::string> withFlags(std::vector<std::string> args, const std::vector<std::string>& flags) {
    args.insert(args.end(), flags.begin(), flags.end());
    return args;
}

// A reply of total (a number in the JSON, as the Manager may send it) with
// the items i<first> to i<first + count - 1>, then extra members.
std::string page(const PagedList& list, const std::string& total, int first, int count,
                 const std::string& extra = "") {
    std::string items;
    for (int i = first; i < first + count; ++i) {
        items += (i == first ? R"({")" : R"(,{")") + list.idField + R"(":"i)" + std::to_string(i) + R"("})";
    }
    return R"({"total":)" + total + R"(,")" + list.itemsField + R"(":[)" + items + "]" +
           (extra.empty() ? "" : "," + extra) + "}";
}

Call pageCall(const PagedList& list, int page, int pageSize) {
    std::string request =
        R"({"page":")" + std::to_string(page) + R"(","page_size":")" + std::to_string(pageSize) + '"';
    if (!list.request.empty()) request += "," + list.request;
    return authCall(list.method, request + "}");
}

std::vector<std::pair<std::string, fake::Reply>> replies(const PagedList& list,
                                                         const std::vector<std::string>& pages) {
    std::vector<std::pair<std::string, fake::Reply>> scripted;
    for (const std::string& reply : pages) scripted.emplace_back(list.method, fake::Reply::ok(reply));
    return scripted;
}

TEST_F(AllPagesTest, EveryListWalksPagesOf500ByDefault) {
    for (const PagedList& list : kPagedLists) {
        SCOPED_TRACE(list.method);
        const RunResult r =
            run({.args = withFlags(list.args, {"--all", "--json"}),
                 .replies = replies(list, {page(list, "501", 1, 500), page(list, "501", 501, 1)})});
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

// Whatever the Manager sends, a walk ends: on a total too large to fetch,
// on a page it has seen before, on a short page after a total of 0. The
// last page scripted keeps answering.
TEST_F(AllPagesTest, EveryWalkEnds) {
    struct Row {
        std::string name;
        std::vector<std::string> pages;  // (list) the replies, in order
        std::string wantIds;             // the items printed, or
        std::string wantError;           // the error, after these calls:
        int wantCalls;
    };
    const auto rows = [](const PagedList& list) {
        return std::vector<Row>{
            {"a total past the most --all fetches: refused before page 2",
             {page(list, R"("9223372036854775808")", 1, 2)},
             "",
             "the Manager reports 9223372036854775808 entries, too many to fetch with --all "
             "(at most 10000000); use --page",
             1},
            {"one more than the most",
             {page(list, "10000001", 1, 2)},
             "",
             "the Manager reports 10000001 entries, too many to fetch with --all (at most 10000000); use --page",
             1},
            {"the same page again: the repeat ends the walk and is dropped",
             {page(list, "6", 1, 2)},
             "i1 i2",
             "",
             2},
            {"page 1's items again on page 3",
             {page(list, "8", 1, 2), page(list, "8", 3, 2), page(list, "8", 1, 2)},
             "i1 i2 i3 i4",
             "",
             3},
            {"total 0 beside full pages: walked to the short page",
             {page(list, "0", 1, 2), page(list, "0", 3, 2), page(list, "0", 5, 1)},
             "i1 i2 i3 i4 i5",
             "",
             3},
            {"total 0 beside the same full page", {page(list, "0", 1, 2)}, "i1 i2", "", 2},
        };
    };
    for (const PagedList& list : kPagedLists) {
        for (const Row& row : rows(list)) {
            SCOPED_TRACE(list.method + ": " + row.name);
            const RunResult r = run({.args = withFlags(list.args, {"--all", "--page-size", "2", "--json"}),
                                     .replies = replies(list, row.pages)});
            if (row.wantError.empty()) {
                EXPECT_EQ(r.exitCode, 0);
                EXPECT_EQ(r.err, "");
                const auto doc = nlohmann::json::parse(r.out, nullptr, /*allow_exceptions=*/false);
                ASSERT_TRUE(doc.is_object()) << r.out;
                std::string ids;
                for (const auto& item : doc[list.itemsField]) {
                    ids += (ids.empty() ? "" : " ") + item[list.idField].get<std::string>();
                }
                EXPECT_EQ(ids, row.wantIds);
            } else {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_TRUE(isErrorLine(r.err, row.wantError));
            }
            const auto calls = manager()->calls();
            ASSERT_EQ(calls.size(), static_cast<size_t>(row.wantCalls));
            for (int i = 0; i < row.wantCalls; ++i) {
                std::string difference;
                EXPECT_TRUE(fake::FakeManager::sameRequest(list.method, pageCall(list, i + 1, 2).request,
                                                           calls[i].json, &difference))
                    << difference;
            }
        }
    }
}

// --all prints, byte for byte, what one page holding every item prints
// (less the page line): the first reply's own members, every item, and
// nothing of the later replies but their items. The JSON and the audit
// log's entries are written as their pages arrive; the tables wait for
// every row.
TEST_F(AllPagesTest, EveryListPrintsWhatOnePageOfEveryItemPrints) {
    for (const PagedList& list : kPagedLists) {
        const std::string firstReply =
            R"("page":"1","page_size":"2")" + (list.extra.empty() ? "" : "," + list.extra);
        for (const bool json : {false, true}) {
            SCOPED_TRACE(list.method + (json ? " --json" : ""));
            std::vector<std::string> flags = {"--page-size", "2"};
            if (json) flags.push_back("--json");
            const RunResult all = run(
                {.args = withFlags(list.args, withFlags(flags, {"--all"})),
                 .replies = replies(list, {page(list, "5", 1, 2, firstReply),
                                           page(list, "5", 3, 2, R"("page":"2")"), page(list, "5", 5, 1)})});
            const RunResult one = run({.args = withFlags(list.args, flags),
                                       .replies = replies(list, {page(list, "5", 1, 5, firstReply)})});
            EXPECT_EQ(all.exitCode, 0) << all.err;
            EXPECT_EQ(one.exitCode, 0) << one.err;
            std::string want = one.out;
            if (!json) {
                const size_t pageLine = want.rfind("\nPage 1 of 3 (Page Size: 2)\n");
                ASSERT_NE(pageLine, std::string::npos) << want;
                want.erase(pageLine);
            }
            EXPECT_EQ(all.out, want);
        }
    }
}

// Written as its pages arrive, a listing whose output cannot be written
// ends its walk with that error: the later pages are not fetched.
TEST_F(AllPagesTest, AFailedWriteEndsTheWalk) {
    const auto toFullDisk = [](const std::string& method, const std::vector<std::string>& flags) {
        const PagedList& list = *std::find_if(kPagedLists.begin(), kPagedLists.end(),
                                              [&](const PagedList& l) { return l.method == method; });
        return Case{
            .args = withFlags(list.args, withFlags(flags, {"--all", "--page-size", "2"})),
            .replies = replies(list, {page(list, "6", 1, 2), page(list, "6", 3, 2), page(list, "6", 5, 2)}),
            .stdoutFile = "/dev/full",
            .err = "failed to write output: No space left on device",
            .calls = {{pageCall(list, 1, 2)}}};
    };
    runCases({
        {"audit log", toFullDisk("AuditListLogs", {})},
        {"audit log --json", toFullDisk("AuditListLogs", {"--json"})},
        {"network list --json", toFullDisk("NetworkList", {"--json"})},
    });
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
