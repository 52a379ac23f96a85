// Networks, network groups and service nodes.
#include <functional>

#include "harness.h"

namespace dmtest {
namespace {

// IDs of seeded entities: the first two are networks (kLab is seeded with SM4 and kOffice is
// joined by two nodes), and the last two are service nodes.
constexpr char kOffice[] = "113664";
constexpr char kLab[] = "113665";
constexpr char kBeijing[] = "2e100895-e711-4f1e-a88c-ed9fc45ebad4";
constexpr char kShenzhen[] = "f47ac10b-58cc-4372-a567-0e02b3c479d5";

// Adds request builders and lookups, all run as the administrator.
class NetworksTest : public DevManagerTest {
protected:
    // A request that is valid as it stands; the table-driven tests change one field of it at a
    // time.
    static pb::Network::CreateRequest networkRequest(const std::string& name) {
        pb::Network::CreateRequest req;
        req.set_network_name(name);
        req.add_routed_networks("10.50.0.0/16");
        req.set_encryption_algo("chacha20-poly1305");
        return req;
    }

    // On failure the test is marked failed, but the function still returns id.id(), which is then
    // empty.
    std::string createNetwork(const std::string& name) {
        pb::Network::Id id;
        const grpc::Status status = call(&Stub::NetworkCreate, networkRequest(name), id, admin());
        EXPECT_TRUE(status.ok()) << name << ": " << status.error_message();
        return id.id();
    }

    // A default request lists every network; a caller passes filters or paging to narrow it.
    pb::Network::List networks(pb::Network::ListRequest req = {}) {
        pb::Network::List reply;
        EXPECT_TRUE(call(&Stub::NetworkList, req, reply, admin()).ok());
        return reply;
    }

    // Looks the network up through NetworkList. A missing id adds a failure and returns an empty
    // Info, so the caller's later checks also fail instead of crashing.
    pb::Network::Info network(const std::string& id) {
        const auto list = networks();
        for (const auto& n : list.networks()) {
            if (n.id() == id) return n;
        }
        ADD_FAILURE() << "no network " << id;
        return {};
    }

    pb::ServiceNode::Info node(const std::string& id) {
        pb::ServiceNode::Id req;
        req.set_id(id);
        pb::ServiceNode::Info info;
        EXPECT_TRUE(call(&Stub::ServiceNodeGetInfo, req, info, admin()).ok());
        return info;
    }

    // A complete update that is valid by itself. It renames the node, sets ports 4000 to 4100, and
    // joins kLab only.
    static pb::ServiceNode::UpdateRequest nodeUpdate(const std::string& id) {
        pb::ServiceNode::UpdateRequest req;
        req.set_service_node_id(id);
        req.set_service_name("edge-renamed");
        req.set_service_address("192.0.2.99");
        req.set_port_range_start(4000);
        req.set_port_range_end(4100);
        req.set_port_auto_change(true);
        req.add_joined_networks(kLab);
        return req;
    }
};

// The seeded networks use 113664 and 113665, and new IDs are handed out in sequence after them, so
// branch-1 gets 113666.
TEST_F(NetworksTest, NetworksAreCreatedListedUpdatedAndDeleted) {
    const std::string first = createNetwork("branch-1");
    createNetwork("branch-2");
    createNetwork("depot");
    EXPECT_EQ(first, "113666");

    pb::Network::ListRequest req;
    // "Branch" matches branch-1 and branch-2 regardless of case. With a page size of 1, page 2
    // holds branch-2, while total still counts both matches.
    req.set_filter_name("Branch");
    req.set_page(2);
    req.set_page_size(1);
    auto page = networks(req);
    EXPECT_EQ(page.total(), 2u);
    ASSERT_EQ(page.networks_size(), 1);
    EXPECT_EQ(page.networks(0).name(), "branch-2");
    EXPECT_EQ(page.filter_network_groups_size(), 2);

    pb::Network::ListRequest byGroup;
    // The group 12316 is research; lab is its only member.
    byGroup.add_network_groups("12316");
    page = networks(byGroup);
    ASSERT_EQ(page.total(), 1u);
    EXPECT_EQ(page.networks(0).name(), "lab");
    EXPECT_EQ(page.networks(0).network_group_name(), "research");
    EXPECT_EQ(page.networks(0).total_service_num(), 1u);  // edge-shanghai-01

    pb::Network::UpdateRequest update;
    update.set_network_id(first);
    update.set_network_name("branch-one");
    update.set_encryption_algo("chacha20-poly1305");
    update.set_network_group_id("12315");
    ASSERT_TRUE(call(&Stub::NetworkUpdate, update, admin()).ok());
    const auto updated = network(first);
    EXPECT_EQ(updated.name(), "branch-one");
    EXPECT_EQ(updated.network_group_name(), "headquarters");
    EXPECT_EQ(std::vector<std::string>(updated.routed_networks().begin(), updated.routed_networks().end()),
              std::vector<std::string>{"10.50.0.0/16"});  // unset in the update: kept

    pb::Network::Id id;
    id.set_id(first);
    ASSERT_TRUE(call(&Stub::NetworkDelete, id, admin()).ok());
    // A second delete of the same id reports that the network no longer exists.
    EXPECT_EQ(reason(call(&Stub::NetworkDelete, id, admin())), "network '113666' does not exist");
    // Two seeded networks plus branch-2 and depot make 4.
    EXPECT_EQ(networks().total(), 4u);
}

TEST_F(NetworksTest, CreateRefusesBadValues) {
    struct Case {
        const char* name;
        std::function<void(pb::Network::CreateRequest&)> change;
        grpc::StatusCode code;
    };
    // Every case starts again from networkRequest, and only the last one is meant to succeed.
    // "office" clashes with a seeded network name.
    const Case cases[] = {
        {"duplicate name", [](auto& r) { r.set_network_name("office"); }, grpc::StatusCode::ALREADY_EXISTS},
        {"name with space", [](auto& r) { r.set_network_name("my net"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"no routed network", [](auto& r) { r.clear_routed_networks(); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"range without prefix", [](auto& r) { r.add_routed_networks("10.0.0.0"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"prefix too long", [](auto& r) { r.add_routed_networks("10.0.0.0/33"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"bad name server", [](auto& r) { r.add_name_servers("dns.example.com"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"bad domain", [](auto& r) { r.add_domains("-bad.example.com"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"unknown algorithm", [](auto& r) { r.set_encryption_algo("rot13"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"unknown group", [](auto& r) { r.set_network_group_id("1"); }, grpc::StatusCode::NOT_FOUND},
        {"SM4 with obfuscation",
         [](auto& r) {
             r.set_encryption_algo("SM4");
             r.set_obfuscation(true);
         },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"IPv6 and Han name",
         [](auto& r) {
             // The only case expected to succeed: a Han-script name, an IPv6 route and an IPv6
             // name server are all accepted.
             r.set_network_name("研发网络");
             r.add_routed_networks("fd00::/8");
             r.add_name_servers("2001:db8::53");
         },
         grpc::StatusCode::OK},
    };
    // Every case uses the name "fresh", but only the final OK case creates it, so no earlier case
    // can fail because of a duplicate name.
    for (const Case& c : cases) {
        auto req = networkRequest("fresh");
        c.change(req);
        pb::Network::Id id;
        EXPECT_EQ(call(&Stub::NetworkCreate, req, id, admin()).error_code(), c.code) << c.name;
    }
    // The two seeded networks plus the one successful case give 3.
    EXPECT_EQ(networks().total(), 3u);
}

TEST_F(NetworksTest, Sm4NeverRunsWithObfuscation) {
    pb::Network::UpdateRequest update;
    update.set_network_id(kLab);  // seeded with SM4
    update.set_obfuscation(true);
    EXPECT_EQ(reason(call(&Stub::NetworkUpdate, update, admin())),
              "SM4 encryption algorithm does not support obfuscation");
    // The lowercase "sm4" also names SM4, so the update is still refused.
    update.set_encryption_algo("sm4");
    EXPECT_EQ(call(&Stub::NetworkUpdate, update, admin()).error_code(), grpc::StatusCode::INVALID_ARGUMENT);

    // Names match in any case and are stored in the Manager's spelling.
    update.set_encryption_algo("ChaCha20-Poly1305");
    ASSERT_TRUE(call(&Stub::NetworkUpdate, update, admin()).ok());
    EXPECT_EQ(network(kLab).encryption_algo(), "chacha20-poly1305");
    EXPECT_TRUE(network(kLab).obfuscation());
}

TEST_F(NetworksTest, EncryptionAlgorithmsIncludeTheTwoTheClientKnows) {
    pb::WebManager::Encryption::Algorithm reply;
    ASSERT_TRUE(call(&Stub::ManagerListEncryptionAlgorithms, pb::Empty(), reply, admin()).ok());
    const std::vector<std::string> names(reply.algorithm().begin(), reply.algorithm().end());
    EXPECT_NE(std::find(names.begin(), names.end(), "SM4"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "chacha20-poly1305"), names.end());
}

// A group's member list is the whole set: creating or updating a group takes networks from any
// group they were in, and leaves out any network that is not listed.
TEST_F(NetworksTest, NetworkGroupMembershipIsReplacedWhole) {
    const std::string depot = createNetwork("depot");
    pb::NetworkGroup::CreateRequest create;
    create.set_group_name("branches");
    create.add_networks(depot);
    create.add_networks(kLab);  // moves from research
    pb::NetworkGroup::Id id;
    ASSERT_TRUE(call(&Stub::NetworkGroupCreate, create, id, admin()).ok());
    // New group IDs follow the seeded 12315 and 12316.
    EXPECT_EQ(id.id(), "12317");
    EXPECT_EQ(network(kLab).network_group_id(), "12317");
    // The same group name again is refused.
    EXPECT_EQ(call(&Stub::NetworkGroupCreate, create, id, admin()).error_code(),
              grpc::StatusCode::ALREADY_EXISTS);

    pb::NetworkGroup::ListRequest list;
    // Filtering by a member network returns only the group that holds depot, with both of its
    // members.
    list.add_networks(depot);
    pb::NetworkGroup::List groups;
    ASSERT_TRUE(call(&Stub::NetworkGroupList, list, groups, admin()).ok());
    ASSERT_EQ(groups.total(), 1u);
    EXPECT_EQ(groups.network_groups(0).networks_size(), 2);

    pb::NetworkGroup::UpdateRequest update;
    update.set_group_id("12317");
    update.add_networks(depot);
    // The new list holds depot alone, so kLab leaves the group and now belongs to no group.
    ASSERT_TRUE(call(&Stub::NetworkGroupUpdate, update, admin()).ok());
    EXPECT_EQ(network(kLab).network_group_id(), "");
    // One unknown id makes the whole update fail, and the reason names that id.
    update.add_networks("404");
    EXPECT_EQ(reason(call(&Stub::NetworkGroupUpdate, update, admin())), "network '404' does not exist");

    pb::NetworkGroup::Id group;
    group.set_id("12317");
    // Deleting a group clears its members' group id.
    ASSERT_TRUE(call(&Stub::NetworkGroupDelete, group, admin()).ok());
    EXPECT_EQ(network(depot).network_group_id(), "");  // the network stays
}

TEST_F(NetworksTest, DeletionRefusesWhatIsStillInUse) {
    pb::NetworkGroup::Id granted;
    // The reason lists the user groups the group is granted to, by name.
    granted.set_id("12315");  // granted to user group staff
    EXPECT_EQ(reason(call(&Stub::NetworkGroupDelete, granted, admin())),
              "network group 'headquarters' is granted to user group(s) staff; revoke it there first");
    pb::Network::Id joined;
    // The reason lists the joining nodes by name, in the order the test expects.
    joined.set_id(kOffice);  // joined by two nodes
    EXPECT_EQ(
        reason(call(&Stub::NetworkDelete, joined, admin())),
        "network 'office' is joined by service node(s) edge-beijing-01, edge-shanghai-01; take it off them "
        "first");
}

// One request is reused, so each filter is cleared before the next one is set; otherwise the
// filters would combine.
TEST_F(NetworksTest, ServiceNodesListWithFilters) {
    pb::ServiceNode::ListRequest req;
    pb::ServiceNode::List reply;
    ASSERT_TRUE(call(&Stub::ServiceNodeList, req, reply, admin()).ok());
    EXPECT_EQ(reply.total(), 3u);
    // Of the three seeded nodes, only kShenzhen is offline.
    req.add_node_status("offline");
    ASSERT_TRUE(call(&Stub::ServiceNodeList, req, reply, admin()).ok());
    ASSERT_EQ(reply.service_nodes_size(), 1);
    EXPECT_EQ(reply.service_nodes(0).id(), kShenzhen);
    req.clear_node_status();
    req.add_joined_networks(kLab);
    ASSERT_TRUE(call(&Stub::ServiceNodeList, req, reply, admin()).ok());
    ASSERT_EQ(reply.service_nodes_size(), 1);
    EXPECT_EQ(reply.service_nodes(0).config().service_name(), "edge-shanghai-01");
}

TEST_F(NetworksTest, ServiceNodeInfoCarriesConfigurationAndFigures) {
    const auto info = node(kBeijing);
    EXPECT_EQ(info.status(), "online");
    EXPECT_TRUE(info.turn());
    EXPECT_EQ(info.config().service_address(), "192.0.2.10");
    EXPECT_EQ(std::vector<std::string>(info.config().routed_networks().begin(),
                                       info.config().routed_networks().end()),
              std::vector<std::string>{"10.10.0.0/16"});
    // Memory is reported as a value with a unit, not as a raw byte count.
    EXPECT_EQ(info.system_status().total_mem().unit(), "GB");
    EXPECT_DOUBLE_EQ(info.system_status().total_mem().data(), 16);
    EXPECT_EQ(info.system_status().cpu_size(), 12);

    pb::ServiceNode::Id unknown;
    unknown.set_id("nope");
    pb::ServiceNode::Info none;
    EXPECT_EQ(reason(call(&Stub::ServiceNodeGetInfo, unknown, none, admin())),
              "service node 'nope' does not exist");
}

// Each case changes one field of a valid update for kBeijing and expects that error. The first
// case sets a start of 5000, which is above the end of 4100. The second sets an end of 70000,
// which is past the largest TCP port, 65535.
TEST_F(NetworksTest, ServiceNodeUpdateReplacesTheConfiguration) {
    struct Case {
        const char* name;
        std::function<void(pb::ServiceNode::UpdateRequest&)> change;
        grpc::StatusCode code;
    };
    const Case cases[] = {
        {"ports reversed", [](auto& r) { r.set_port_range_start(5000); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"port too high", [](auto& r) { r.set_port_range_end(70000); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"bad address", [](auto& r) { r.set_service_address("edge.example.com"); },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"unknown network", [](auto& r) { r.add_joined_networks("1"); }, grpc::StatusCode::NOT_FOUND},
        {"unknown node", [](auto& r) { r.set_service_node_id("nope"); }, grpc::StatusCode::NOT_FOUND},
    };
    for (const Case& c : cases) {
        auto req = nodeUpdate(kBeijing);
        c.change(req);
        EXPECT_EQ(call(&Stub::ServiceNodeUpdate, req, admin()).error_code(), c.code) << c.name;
    }
    // After all the refused cases, the full update is applied unchanged.
    ASSERT_TRUE(call(&Stub::ServiceNodeUpdate, nodeUpdate(kBeijing), admin()).ok());
    const auto info = node(kBeijing);
    EXPECT_EQ(info.config().service_name(), "edge-renamed");
    EXPECT_EQ(info.config().port_range_start(), 4000u);
    EXPECT_TRUE(info.config().port_auto_change());
    EXPECT_EQ(std::vector<std::string>(info.config().joined_networks().begin(),
                                       info.config().joined_networks().end()),
              std::vector<std::string>{kLab});
    // kLab is now the node's only joined network, and the encrypt value matches the SM4 that kLab
    // is seeded with.
    EXPECT_EQ(info.config().encrypt(), "SM4");
}

// kShenzhen is seeded offline with a recorded error. SetOnline is refused with FAILED_PRECONDITION
// until ClearErrors empties the error info.
TEST_F(NetworksTest, ANodeWithAnErrorGoesOnlineOnlyOnceCleared) {
    pb::ServiceNode::Id id;
    id.set_id(kShenzhen);
    pb::ServiceNode::ErrorInfo error;
    ASSERT_TRUE(call(&Stub::ServiceNodeGetErrorInfo, id, error, admin()).ok());
    EXPECT_FALSE(error.info().empty());
    EXPECT_EQ(call(&Stub::ServiceNodeSetOnline, id, admin()).error_code(),
              grpc::StatusCode::FAILED_PRECONDITION);

    ASSERT_TRUE(call(&Stub::ServiceNodeClearErrors, id, admin()).ok());
    ASSERT_TRUE(call(&Stub::ServiceNodeGetErrorInfo, id, error, admin()).ok());
    EXPECT_TRUE(error.info().empty());
    ASSERT_TRUE(call(&Stub::ServiceNodeSetOnline, id, admin()).ok());
    EXPECT_EQ(node(kShenzhen).status(), "online");
    // Setting the node offline also turns turn off.
    ASSERT_TRUE(call(&Stub::ServiceNodeSetOffline, id, admin()).ok());
    EXPECT_EQ(node(kShenzhen).status(), "offline");
    EXPECT_FALSE(node(kShenzhen).turn());
}

TEST_F(NetworksTest, OutdatedNodesReportUpdateSteps) {
    pb::ServiceNode::Id id;
    // A seeded node that runs 25.10.3 while 25.10.5 is the latest, so it reports an update and the
    // steps to take.
    id.set_id("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    pb::Version version;
    ASSERT_TRUE(call(&Stub::ServiceNodeGetVersionInfo, id, version, admin()).ok());
    EXPECT_TRUE(version.need_update());
    EXPECT_EQ(version.current_version(), "25.10.3");
    EXPECT_EQ(version.latest_version(), "25.10.5");
    EXPECT_FALSE(version.steps().empty());

    id.set_id(kBeijing);
    ASSERT_TRUE(call(&Stub::ServiceNodeGetVersionInfo, id, version, admin()).ok());
    EXPECT_FALSE(version.need_update());
    EXPECT_TRUE(version.steps().empty());

    // Once a node is deleted, its version lookup gives NOT_FOUND.
    ASSERT_TRUE(call(&Stub::ServiceNodeDelete, id, admin()).ok());
    EXPECT_EQ(call(&Stub::ServiceNodeGetVersionInfo, id, version, admin()).error_code(),
              grpc::StatusCode::NOT_FOUND);
}

}  // namespace
}  // namespace dmtest
