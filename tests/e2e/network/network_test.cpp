// network create, delete, update and list.
#include "cli_case.h"

namespace e2e {
namespace {

// Each case gets CliTest's fresh home, fake Manager and working directory.
class NetworkTest : public CliTest {};

// The Manager lists its algorithms unsorted; the prompt sorts them by byte.
const fake::Reply kAlgorithms = fake::Reply::ok(R"({"algorithm":["chacha20-poly1305","SM4"]})");
// Byte order puts upper-case before lower-case letters, so SM4 is index 1 and chacha20-poly1305
// index 2 in every prompt below. The prompt ends without a newline, so the next printed text
// follows it directly in out.
const std::string kPrompt =
    "Please choose from encryption methods listed below: 1. SM4 \t2. chacha20-poly1305 \t"
    "Enter index of encryption methods to choose from (or 'quit' to cancel): ";
// Printed after each rejected answer, before the prompt is shown again.
const std::string kNotValid = "not a valid index. Please try again or type 'quit' to cancel\n";
// No trailing newline: Case::err holds only the message of the stderr line.
const std::string kSM4Refusal =
    "SM4 encryption algorithm does not support obfuscation. Please choose a different encryption method or "
    "disable obfuscation";
// IDs g1 and G2 differ in case from the IDs some cases ask for, which shows the group lookup
// compares IDs with case.
const fake::Reply kGroups =
    fake::Reply::ok(R"({"total":2,"network_groups":[{"id":"g1","name":"lab"},{"id":"G2","name":"office"}]})");

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// A create that reaches the Manager: the algorithm list, the prompt
// answered with "2" (chacha20-poly1305), then the create request.
Case created(std::vector<std::string> flags, const std::string& name, const std::string& request) {
    // Two calls in order, the algorithm list then the create, both with the stored access token.
    // The reply's id is never printed; the success line names the network.
    std::vector<std::string> args = {"network", "create"};
    args.insert(args.end(), flags.begin(), flags.end());
    return {.args = args,
            .stdinText = "2\n",
            .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms},
                        {"NetworkCreate", fake::Reply::ok(R"({"id":"n9"})")}},
            .out = kPrompt + "Successfully created new network named '" + name + "'\n",
            .calls = {{authCall("ManagerListEncryptionAlgorithms"), authCall("NetworkCreate", request)}}};
}

// A create refused by its local checks: nothing is sent.
Case refused(std::vector<std::string> flags, const std::string& err) {
    std::vector<std::string> args = {"network", "create"};
    args.insert(args.end(), flags.begin(), flags.end());
    // An empty expected call list, so the fake must have received nothing; exit stays at its
    // default, which becomes 1 because err is set.
    return {.args = args, .err = err, .calls = {{}}};
}

TEST_F(NetworkTest, CreateSendsEveryFlag) {
    // Empty items between doubled commas are dropped from the ranges and the name servers; the
    // multi-line expected JSON is compared as a message, so its layout doesn't matter.
    runCase(created({"-n", "office", "-s", "10.0.0.0/8,,192.168.0.0/16", "--name-servers", "1.1.1.1,,8.8.8.8",
                     "--domains", "corp.example.com,example.org"},
                    "office",
                    R"({"network_name":"office","routed_networks":["10.0.0.0/8","192.168.0.0/16"],
                        "encryption_algo":"chacha20-poly1305","name_servers":["1.1.1.1","8.8.8.8"],
                        "domains":["corp.example.com","example.org"],"obfuscation":false})"));
}

// The rule itself is tabled in the unit tests; here its message reaches the
// administrator, a name of many bytes travels unchanged and the rule comes
// before the required-flag check.
TEST_F(NetworkTest, CreateNameRule) {
    // 16 characters of three bytes each: 48 bytes still pass, so the 2-16 limit counts characters.
    const std::string han16 = repeat("网", 16);
    // A missing name gets the program's own empty-name message, while a missing -s below gets the
    // parser's required-flag message.
    runCases({
        {"16 Han characters (48 bytes)",
         created({"-n", han16, "-s", "10.0.0.0/8"}, han16,
                 R"({"network_name":")" + han16 +
                     R"(","routed_networks":["10.0.0.0/8"],"encryption_algo":"chacha20-poly1305"})")},
        {"one character",
         refused({"-n", "a", "-s", "10.0.0.0/8"}, "network name must be 2-16 characters, got 1 characters")},
        {"missing name", refused({"-s", "10.0.0.0/8"}, "network name cannot be empty")},
    });
}

TEST_F(NetworkTest, CreateServingNetworkRule) {
    // Only a slash is required, so "abc/def" passes. A bad item is quoted with its leading space
    // kept, and the name rule reports before the range rule. A lone comma leaves no items, so
    // routed_networks is absent from the request.
    runCases({
        {"no slash",
         refused({"-n", "ab", "-s", "10.0.0.0"},
                 "serving network '10.0.0.0' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)")},
        {"first bad item named",
         refused({"-n", "ab", "-s", "10.0.0.0/8, 10.1.0.0,10.2.0.0"},
                 "serving network ' 10.1.0.0' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)")},
        {"name is tested first",
         refused({"-n", "a", "-s", "10.0.0.0"}, "network name must be 2-16 characters, got 1 characters")},
        {"only the slash is tested here",
         created(
             {"-n", "ab", "-s", "abc/def"}, "ab",
             R"({"network_name":"ab","routed_networks":["abc/def"],"encryption_algo":"chacha20-poly1305"})")},
        {"a lone comma sends no ranges",
         created({"-n", "ab", "-s", ","}, "ab",
                 R"({"network_name":"ab","encryption_algo":"chacha20-poly1305"})")},
        {"missing flag is the parser's",
         refused({"-n", "ab"}, "required flag(s) \"serving-network\" not set")},
    });
}

TEST_F(NetworkTest, CreateDomainRule) {
    // Empty items are skipped and the first invalid item is reported, so 'bad' hides '.worse';
    // range errors come before domain errors.
    runCases({
        {"first failing item reported",
         refused({"-n", "ab", "-s", "10.0.0.0/8", "--domains", "ok.example.com,,bad,.worse"},
                 "invalid domain name 'bad': must contain at least one dot (e.g., 'example.com')")},
        {"ranges are tested first",
         refused({"-n", "ab", "-s", "10.0.0.0", "--domains", "bad"},
                 "serving network '10.0.0.0' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)")},
        {"valid domains are sent",
         created(
             {"-n", "ab", "-s", "10.0.0.0/8", "--domains", "x-1.example.com,,example.org"}, "ab",
             R"({"network_name":"ab","routed_networks":["10.0.0.0/8"],"encryption_algo":"chacha20-poly1305",
                     "domains":["x-1.example.com","example.org"]})")},
    });
}

TEST_F(NetworkTest, CreateNetworkGroupMustExist) {
    // The existence check reads one page of up to 1000 groups.
    const Call lookup = authCall("NetworkGroupList", R"({"page":1,"page_size":1000})");
    // A Manager error reaches the user without its 'desc = ' prefix; rows that leave .calls unset
    // don't check the calls. Without tokens the check fails before any call.
    runCases({
        {"unknown ID lists the groups",
         {.args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8", "--network-group-id", "g2"},
          .replies = {{"NetworkGroupList", kGroups}},
          .err =
              "network group with ID 'g2' does not exist\n\nAvailable network groups:\n  - ID: g1, Name: lab\n"
              "  - ID: G2, Name: office",
          .calls = {{lookup}}}},
        {"no groups at all",
         {.args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8", "--network-group-id", "g1"},
          .replies = {{"NetworkGroupList", fake::Reply::ok()}},
          .err =
              "network group with ID 'g1' does not exist\n\nNo network groups available. Create one first using "
              "'network-group create'",
          .calls = {{lookup}}}},
        {"lookup fails",
         {.args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8", "--network-group-id", "g1"},
          .replies = {{"NetworkGroupList", fake::Reply::error(grpc::StatusCode::INTERNAL, "desc = db down")}},
          .err = "failed to get network group list: db down"}},
        {"domains are tested before the lookup",
         {.args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8", "--domains", "x",
                   "--network-group-id", "g1"},
          .err = "invalid domain name 'x': must contain at least one dot (e.g., 'example.com')",
          .calls = {{}}}},
        {"lookup needs the tokens",
         {.args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8", "--network-group-id", "g1"},
          .tokens = std::nullopt,
          .err = "please login to your admin account first",
          .calls = {{}}}},
    });
    // The only row where the group exists: created() plus the group reply, with the lookup
    // inserted first because it comes before the algorithm list.
    Case found = created(
        {"-n", "ab", "-s", "10.0.0.0/8", "--network-group-id", "G2"}, "ab",
        R"({"network_name":"ab","routed_networks":["10.0.0.0/8"],"encryption_algo":"chacha20-poly1305",
                             "network_group_id":"G2"})");
    found.replies.push_back({"NetworkGroupList", kGroups});
    found.calls->insert(found.calls->begin(), lookup);
    runCase(found);
}

TEST_F(NetworkTest, CreatePromptAnswers) {
    const std::vector<std::string> args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"};
    const auto withChoice = [](const std::string& algorithm) {
        return R"({"network_name":"ab","routed_networks":["10.0.0.0/8"],"encryption_algo":")" + algorithm +
               R"("})";
    };
    // A case that gets past the prompt; out holds everything printed before the success line.
    const auto reaching = [&](std::string stdinText, std::string out, const std::string& algorithm) {
        return Case{.args = args,
                    .stdinText = std::move(stdinText),
                    .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms},
                                {"NetworkCreate", fake::Reply::ok()}},
                    .out = std::move(out) + "Successfully created new network named 'ab'\n",
                    .calls = {{authCall("ManagerListEncryptionAlgorithms"),
                               authCall("NetworkCreate", withChoice(algorithm))}}};
    };
    // A case that ends at the prompt: NetworkCreate is not scripted, and the expected calls hold
    // only the algorithm list.
    const auto stopping = [&](std::string stdinText, std::string out, std::string err) {
        return Case{.args = args,
                    .stdinText = std::move(stdinText),
                    .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}},
                    .out = std::move(out),
                    .err = std::move(err),
                    .calls = {{authCall("ManagerListEncryptionAlgorithms")}}};
    };
    // Typed-ahead traced: 0, -1, "first", 3, 1.5, a number too big for any integer and an empty
    // line are seven rejections, each printing kPrompt then kNotValid; 2 is then accepted and
    // "ignored" is never read. A last line with no newline, as in "3\n2", ends in EOF instead of
    // being taken as an answer.
    runCases({
        {"spaces around the number", reaching("  2 \t\n", kPrompt, "chacha20-poly1305")},
        {"leading plus", reaching("+1\n", kPrompt, "SM4")},
        {"typed-ahead lines serve the later attempts",
         reaching("0\n-1\nfirst\n3\n1.5\n99999999999999999999\n\n2\nignored\n",
                  repeat(kPrompt + kNotValid, 7) + kPrompt, "chacha20-poly1305")},
        {"quit in capitals", stopping(" QUIT \n", kPrompt, "network creation cancelled by user")},
        {"quit lower-cased from a dotted capital I",
         stopping("QU\u0130T\n", kPrompt, "network creation cancelled by user")},
        {"quit after a wrong answer",
         stopping("x\nQuIt\n", kPrompt + kNotValid + kPrompt, "network creation cancelled by user")},
        {"closed input", stopping("", kPrompt, "error reading input: EOF")},
        {"input ends inside a line",
         stopping("3\n2", kPrompt + kNotValid + kPrompt, "error reading input: EOF")},
    });
}

TEST_F(NetworkTest, CreateRefusesSM4WithObfuscation) {
    const auto choosingSM4 = [](std::vector<std::string> obfuscation) {
        std::vector<std::string> args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"};
        args.insert(args.end(), obfuscation.begin(), obfuscation.end());
        return Case{.args = args,
                    .stdinText = "1\n",
                    .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}},
                    .out = kPrompt,
                    .err = kSM4Refusal,
                    .calls = {{authCall("ManagerListEncryptionAlgorithms")}}};
    };
    // A word left after a bare boolean flag fails in the parser, so that row expects no call at
    // all.
    runCases({
        {"--obfuscation", choosingSM4({"--obfuscation"})},
        {"--obfuscation=true", choosingSM4({"--obfuscation=true"})},
        // A bare boolean flag: "false" is a word left over, refused.
        {"--obfuscation false",
         {.args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8", "--obfuscation", "false"},
          .err = "unknown command \"false\" for \"kovacli network create\"",
          .calls = std::vector<Call>{}}},
        {"without obfuscation",
         created(
             {"-n", "ab", "-s", "10.0.0.0/8", "--obfuscation=false"}, "ab",
             R"({"network_name":"ab","routed_networks":["10.0.0.0/8"],"encryption_algo":"chacha20-poly1305"})")},
    });
    Case sm4 = created({"-n", "ab", "-s", "10.0.0.0/8"}, "ab",
                       R"({"network_name":"ab","routed_networks":["10.0.0.0/8"],"encryption_algo":"SM4"})");
    sm4.stdinText = "1\n";
    runCase(sm4);
    // SM4 is refused in every spelling the algorithm lookup takes for it.
    const std::vector<std::string> withObfuscation = {"network", "create",     "-n",           "ab",
                                                      "-s",      "10.0.0.0/8", "--obfuscation"};
    // With no --encryption-algo in more, the prompt runs; with one, there is no prompt, so stdin
    // and out are empty.
    const auto refusedWith = [&](const std::string& algorithms, std::vector<std::string> more,
                                 const std::string& stdinText, const std::string& out) {
        std::vector<std::string> args = withObfuscation;
        args.insert(args.end(), more.begin(), more.end());
        return Case{.args = args,
                    .stdinText = stdinText,
                    .replies = {{"ManagerListEncryptionAlgorithms", fake::Reply::ok(algorithms)}},
                    .out = out,
                    .err = kSM4Refusal,
                    .calls = {{authCall("ManagerListEncryptionAlgorithms")}}};
    };
    // Sorted by byte, "SM4" precedes "sm4", so answer 2 picks the Manager's sm4 and is still
    // refused.
    runCases({
        {"the Manager's sm4 chosen at the prompt",
         refusedWith(R"({"algorithm":["sm4","SM4"]})", {}, "2\n",
                     "Please choose from encryption methods listed below: 1. SM4 \t2. sm4 \t"
                     "Enter index of encryption methods to choose from (or 'quit' to cancel): ")},
        {"--encryption-algo SM4 naming the Manager's sm4",
         refusedWith(R"({"algorithm":["chacha20-poly1305","sm4"]})", {"--encryption-algo", "SM4"}, "", "")},
        {"--encryption-algo with a long s", refusedWith(R"({"algorithm":["chacha20-poly1305","sm4"]})",
                                                        {"--encryption-algo", "\u017Fm4"}, "", "")},
    });
}

// --encryption-algo names the algorithm instead of the prompt: any case,
// sent in the Manager's spelling; nothing is created for an unknown name.
TEST_F(NetworkTest, CreateWithAlgorithmFlag) {
    // No stdin: the flag replaces the prompt. outcome fills in out, err and calls for each row.
    const auto withFlag = [](std::vector<std::string> flags) {
        std::vector<std::string> args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"};
        args.insert(args.end(), flags.begin(), flags.end());
        return Case{.args = args,
                    .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms},
                                {"NetworkCreate", fake::Reply::ok()}}};
    };
    const auto sent = [](const std::string& fields) {
        return std::vector<Call>{
            authCall("ManagerListEncryptionAlgorithms"),
            authCall("NetworkCreate",
                     R"({"network_name":"ab","routed_networks":["10.0.0.0/8"],)" + fields + "}")};
    };
    // The error lists the Manager's names in the order it sent them, unsorted.
    const std::string options = "'. Available options: chacha20-poly1305, SM4";
    const std::string done = "Successfully created new network named 'ab'\n";
    const auto outcome = [](Case c, std::string out, std::string err,
                            std::optional<std::vector<Call>> calls) {
        c.out = std::move(out);
        c.err = std::move(err);
        c.calls = std::move(calls);
        return c;
    };
    const std::vector<Call> listedOnly = {authCall("ManagerListEncryptionAlgorithms")};
    // The create carries the Manager's spelling, so "sm4" is sent as "SM4"; rejected names fail
    // after the algorithm list and before any create, and an empty name shows as empty quotes.
    runCases({
        {"exact", outcome(withFlag({"--encryption-algo", "chacha20-poly1305"}), done, "",
                          sent(R"("encryption_algo":"chacha20-poly1305")"))},
        {"any case", outcome(withFlag({"--encryption-algo=CHACHA20-Poly1305"}), done, "",
                             sent(R"("encryption_algo":"chacha20-poly1305")"))},
        {"sm4 without obfuscation",
         outcome(withFlag({"--encryption-algo", "sm4"}), done, "", sent(R"("encryption_algo":"SM4")"))},
        {"sm4 with obfuscation",
         outcome(withFlag({"--encryption-algo", "sm4", "--obfuscation"}), "", kSM4Refusal, listedOnly)},
        {"unknown", outcome(withFlag({"--encryption-algo", "aes"}), "",
                            "invalid encryption algorithm 'aes" + options, listedOnly)},
        {"empty", outcome(withFlag({"--encryption-algo", ""}), "", "invalid encryption algorithm '" + options,
                          listedOnly)},
    });
}

TEST_F(NetworkTest, CreateFailures) {
    const std::vector<std::string> args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"};
    // Only the errorMsg or errorReason value inside the JSON after 'desc = ' is shown. With no
    // algorithms the error comes before any prompt, so out stays empty though input was typed.
    runCases({
        {"algorithm list fails",
         {.args = args,
          .replies = {{"ManagerListEncryptionAlgorithms",
                       fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED,
                                          R"(desc = {"errorMsg":"token expired"})")}},
          .err = "error getting encryption methods: token expired"}},
        {"no algorithms",
         {.args = args,
          .stdinText = "1\n",
          .replies = {{"ManagerListEncryptionAlgorithms", fake::Reply::ok()}},
          .err = "no encryption methods found! Please contact server admin",
          .calls = {{authCall("ManagerListEncryptionAlgorithms")}}}},
        {"create fails",
         {.args = args,
          .stdinText = "2\n",
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms},
                      {"NetworkCreate", fake::Reply::error(grpc::StatusCode::ALREADY_EXISTS,
                                                           R"(desc = {"errorReason":"name taken"})")}},
          .out = kPrompt,
          .err = "network creation failed: name taken"}},
    });
}

TEST_F(NetworkTest, Delete) {
    // A missing --id fails in the parser, before any call.
    runCases({
        {"deletes",
         {.args = {"network", "delete", "--id", "n1"},
          .replies = {{"NetworkDelete", fake::Reply::ok()}},
          .out = "Successfully deleted network 'n1'\n",
          .calls = {{authCall("NetworkDelete", R"({"id":"n1"})")}}}},
        {"refused",
         {.args = {"network", "delete", "--id", "n1"},
          .replies = {{"NetworkDelete",
                       fake::Reply::error(grpc::StatusCode::NOT_FOUND, "desc = no such network")}},
          .err = "network delete failed: no such network"}},
        {"missing id",
         {.args = {"network", "delete"}, .err = "required flag(s) \"id\" not set", .calls = {{}}}},
    });
}

// update: the flags that must come together, in the order they are tested.
TEST_F(NetworkTest, UpdateNeedsAlgorithmAndObfuscationTogether) {
    const std::string mustObfuscation =
        "--obfuscation must be explicitly specified (true or false). Example: --obfuscation=true or --obfuscation=false";
    const std::string mustAlgorithm =
        "when modifying obfuscation, encryption algorithm must also be provided (use --encryption-algo <algorithm>)";
    const std::string mustBoth =
        "when modifying encryption algorithm, obfuscation parameter must also be provided (use --obfuscation to enable "
        "or don't specify to disable)";
    // Every row fails before any call, so the expected call list is empty.
    const auto refusedUpdate = [](std::vector<std::string> flags, std::string err) {
        std::vector<std::string> args = {"network", "update"};
        args.insert(args.end(), flags.begin(), flags.end());
        return Case{.args = args, .err = std::move(err), .calls = {{}}};
    };
    runCases({
        {"nothing to change",
         refusedUpdate({"--id", "X"}, "at least one field must be specified for update")},
        {"nothing, and no id", refusedUpdate({}, "at least one field must be specified for update")},
        {"name alone", refusedUpdate({"--id", "X", "--name", "new"}, mustObfuscation)},
        {"empty domains alone", refusedUpdate({"--id", "X", "--domains", ""}, mustObfuscation)},
        {"name and obfuscation",
         refusedUpdate({"--id", "X", "--name", "new", "--obfuscation=false"}, mustAlgorithm)},
        {"algorithm alone", refusedUpdate({"--id", "X", "--encryption-algo", "SM4"}, mustBoth)},
        {"empty algorithm alone", refusedUpdate({"--id", "X", "--encryption-algo", ""}, mustBoth)},
        {"a bad name waits for the pair", refusedUpdate({"--id", "X", "--name", "a"}, mustObfuscation)},
        {"missing id after the checks",
         refusedUpdate({"--name", "new", "--obfuscation=false", "--encryption-algo", ""},
                       "required flag(s) \"id\" not set")},
    });
}

TEST_F(NetworkTest, UpdateSendsOnlyTheGivenFields) {
    // The algorithm given to update is checked against the Manager's list before the update is
    // sent.
    runCase(
        {.args = {"network", "update", "--id", "X", "--name", "new", "--obfuscation=false",
                  "--encryption-algo", "chacha20-poly1305"},
         .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}, {"NetworkUpdate", fake::Reply::ok()}},
         .out = "Network updated successfully.\n",
         .calls = {{authCall("ManagerListEncryptionAlgorithms"),
                    authCall("NetworkUpdate", R"({"network_id":"X","network_name":"new","obfuscation":false,
                                                     "encryption_algo":"chacha20-poly1305"})")}}});
    // "aes-256-gcm" matches the Manager's "AES-256-GCM" ignoring case and is sent as typed. The
    // group lookup follows the algorithm list, and the doubled comma in -r is dropped.
    runCase(
        {.args = {"network", "update", "--id", "X", "-r", "10.1.0.0/16,,10.2.0.0/16", "--name-servers",
                  "9.9.9.9", "--domains", "a.example.com,b.example.com", "--obfuscation", "--encryption-algo",
                  "aes-256-gcm", "--network-group-id", "g1"},
         .replies = {{"ManagerListEncryptionAlgorithms", fake::Reply::ok(R"({"algorithm":["AES-256-GCM"]})")},
                     {"NetworkGroupList", kGroups},
                     {"NetworkUpdate", fake::Reply::ok()}},
         .out = "Network updated successfully.\n",
         .calls = {
             {authCall("ManagerListEncryptionAlgorithms"),
              authCall("NetworkGroupList", R"({"page":1,"page_size":1000})"),
              authCall("NetworkUpdate", R"({"network_id":"X","routed_networks":["10.1.0.0/16","10.2.0.0/16"],
                                                     "name_servers":["9.9.9.9"],"domains":["a.example.com","b.example.com"],
                                                     "obfuscation":true,"encryption_algo":"aes-256-gcm",
                                                     "network_group_id":"g1"})")}}});
}

TEST_F(NetworkTest, UpdateEmptyValuesStandForDefaults) {
    // None of these looks anything up.
    runCase({.args = {"network", "update", "--id", "X", "--obfuscation=false", "--encryption-algo", "", "-r",
                      "", "--network-group-id", "", "--name-servers", ""},
             .replies = {{"NetworkUpdate", fake::Reply::ok()}},
             .out = "Network updated successfully.\n",
             .calls = {{authCall("NetworkUpdate", R"({"network_id":"X","routed_networks":["10.0.0.0/8"],
                                                     "encryption_algo":"chacha20-poly1305","network_group_id":""})")}}});
}

TEST_F(NetworkTest, UpdateAlgorithmCheck) {
    const auto update = [](std::string algorithm, std::string obfuscation) {
        return std::vector<std::string>{"network",           "update",  "--id",     "X",
                                        "--encryption-algo", algorithm, obfuscation};
    };
    const Call list = authCall("ManagerListEncryptionAlgorithms");
    // Update sends the algorithm as typed, not in the Manager's spelling.
    const auto sent = [&](const std::string& algorithm, bool obfuscation) {
        return authCall("NetworkUpdate", R"({"network_id":"X","encryption_algo":")" + algorithm +
                                             R"(","obfuscation":)" + (obfuscation ? "true" : "false") + "}");
    };
    runCases({
        {"unknown algorithm lists the Manager's, unsorted",
         {.args = update("aes", "--obfuscation=false"),
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}},
          .err = "invalid encryption algorithm 'aes'. Available options: chacha20-poly1305, SM4",
          .calls = {{list}}}},
        {"case is ignored, the value is sent as typed",
         {.args = update("ChaCha20-Poly1305", "--obfuscation"),
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}, {"NetworkUpdate", fake::Reply::ok()}},
          .out = "Network updated successfully.\n",
          .calls = {{list, sent("ChaCha20-Poly1305", true)}}}},
        {"no list from the Manager: the check passes",
         {.args = update("anything", "--obfuscation=false"),
          .replies = {{"ManagerListEncryptionAlgorithms",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, "down")},
                      {"NetworkUpdate", fake::Reply::ok()}},
          .out = "Network updated successfully.\n",
          .calls = {{list, sent("anything", false)}}}},
        {"an empty list from the Manager: the check passes",
         {.args = update("anything", "--obfuscation=false"),
          .replies = {{"ManagerListEncryptionAlgorithms", fake::Reply::ok()},
                      {"NetworkUpdate", fake::Reply::ok()}},
          .out = "Network updated successfully.\n",
          .calls = {{list, sent("anything", false)}}}},
        {"the check needs the tokens",
         {.args = update("SM4", "--obfuscation=false"),
          .tokens = std::nullopt,
          .err = "please login to your admin account first",
          .calls = {{}}}},
        {"sm4 with obfuscation, before the name test",
         {.args = {"network", "update", "--id", "X", "--obfuscation", "--encryption-algo", "sm4", "--name",
                   "a"},
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}},
          .err = kSM4Refusal,
          .calls = {{list}}}},
        {"SM4 with --obfuscation=true",
         {.args = update("SM4", "--obfuscation=true"),
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}},
          .err = kSM4Refusal}},
        // SM4 in any spelling the algorithm lookup takes for it.
        {"Sm4 with obfuscation",
         {.args = update("Sm4", "--obfuscation"),
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}},
          .err = kSM4Refusal,
          .calls = {{list}}}},
        {"a long s with obfuscation",
         {.args = update("\u017Fm4", "--obfuscation"),
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}},
          .err = kSM4Refusal,
          .calls = {{list}}}},
        {"sM4 with obfuscation and no list from the Manager",
         {.args = update("sM4", "--obfuscation"),
          .replies = {{"ManagerListEncryptionAlgorithms",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, "down")}},
          .err = kSM4Refusal,
          .calls = {{list}}}},
        {"sm4 without obfuscation",
         {.args = update("sm4", "--obfuscation=false"),
          .replies = {{"ManagerListEncryptionAlgorithms", kAlgorithms}, {"NetworkUpdate", fake::Reply::ok()}},
          .out = "Network updated successfully.\n",
          .calls = {{list, sent("sm4", false)}}}},
    });
}

TEST_F(NetworkTest, UpdateRulesInOrder) {
    const auto update = [](std::vector<std::string> flags) {
        std::vector<std::string> args = {"network",           "update", "--id", "X", "--obfuscation=false",
                                         "--encryption-algo", ""};
        args.insert(args.end(), flags.begin(), flags.end());
        return args;
    };
    const Call lookup = authCall("NetworkGroupList", R"({"page":1,"page_size":1000})");
    // Rules run in order: name, routed networks, group existence, domains. So the bad group "nope"
    // is never looked up in the routed-network row, and the group error hides the bad domain "x"
    // in the next row.
    runCases({
        {"name",
         {.args = update({"--name", "a", "-r", "10.0.0.0", "--domains", "x"}),
          .err = "network name must be 2-16 characters, got 1 characters",
          .calls = {{}}}},
        {"empty name given",
         {.args = update({"--name", ""}), .err = "network name cannot be empty", .calls = {{}}}},
        {"routed network",
         {.args = update({"-r", "10.0.0.0/8,10.0.0.0", "--network-group-id", "nope"}),
          .err = "routed network '10.0.0.0' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)",
          .calls = {{}}}},
        {"group before domains",
         {.args = update({"--network-group-id", "nope", "--domains", "x"}),
          .replies = {{"NetworkGroupList", kGroups}},
          .err =
              "network group with ID 'nope' does not exist\n\nAvailable network groups:\n  - ID: g1, Name: lab\n"
              "  - ID: G2, Name: office",
          .calls = {{lookup}}}},
        {"group IDs are compared with case",
         {.args = update({"--network-group-id", "G1"}),
          .replies = {{"NetworkGroupList",
                       fake::Reply::ok(R"({"network_groups":[{"id":"g1","name":"lab"}]})")}},
          .err =
              "network group with ID 'G1' does not exist\n\nAvailable network groups:\n  - ID: g1, Name: lab"}},
        {"domains",
         {.args = update({"--network-group-id", "g1", "--domains", "a.example.com,x..y"}),
          .replies = {{"NetworkGroupList", kGroups}},
          .err = "invalid domain name 'x..y': cannot contain consecutive dots",
          .calls = {{lookup}}}},
    });
}

TEST_F(NetworkTest, UpdateFailures) {
    // Arguments that pass every local check, so only the Manager's refusal can fail the run.
    const std::vector<std::string> args = {"network",           "update", "--id", "X", "--obfuscation=false",
                                           "--encryption-algo", ""};
    runCases({
        {"refused",
         {.args = args,
          .replies = {{"NetworkUpdate",
                       fake::Reply::error(grpc::StatusCode::NOT_FOUND, "desc = no such network")}},
          .err = "failed to update network: no such network"}},
    });
}

TEST_F(NetworkTest, ListPrintsTheTable) {
    // --filter becomes filter_name, and the empty item in --network-group is dropped. Each column
    // is its widest cell plus two spaces. The three-character name counts two columns per
    // character: NAME is 6 wide, so it gets 2 spaces of padding, then the empty ROUTED NETWORKS
    // cell fills 25 plus 2, making 29 spaces. Missing group, DNS servers and domains print N/A,
    // and service nodes print available/total.
    runCase(
        {.args = {"network", "list", "--page", "2", "--page-size", "2", "--filter", "off", "--network-group",
                  "g1,,g2"},
         .replies = {{"NetworkList", fake::Reply::ok(R"({"total":4,"page":2,"page_size":2,"networks":[
                 {"id":"n1","name":"office","routed_networks":["10.0.0.0/8","192.168.0.0/16"],"network_group_id":"g1",
                  "network_group_name":"hq","avail_service_num":1,"total_service_num":2,
                  "encryption_algo":"chacha20-poly1305","name_servers":["1.1.1.1","8.8.8.8"],
                  "domains":["corp.example.com","example.org"],"obfuscation":true},
                 {"id":"n-22","name":"实验室","encryption_algo":"SM4"}]})")}},
         .out =
             "\nTotal Networks: 4\n\n"
             "ID    NAME    ROUTED NETWORKS            GROUP  SERVICE NODES  ENCRYPTION         OBFUSCATION  DNS SERVERS      DOMAINS\n"
             "--    ----    ---------------            -----  -------------  ----------         -----------  -----------      -------\n"
             "n1    office  10.0.0.0/8,192.168.0.0/16  hq     1/2            chacha20-poly1305  Yes          1.1.1.1,8.8.8.8  corp.example.com,example.org\n"
             "n-22  实验室" +
             std::string(29, ' ') +
             "N/A    0/0            SM4                No           N/A              N/A\n"
             "\nPage 2 of 2 (Page Size: 2)\n",
         .calls = {
             {authCall("NetworkList",
                       R"({"page":2,"page_size":2,"filter_name":"off","network_groups":["g1","g2"]})")}}});
}

TEST_F(NetworkTest, ListPaging) {
    // With no rows, every column is its header plus two spaces.
    const std::string emptyTable =
        "\nTotal Networks: 0\n\n"
        "ID  NAME  ROUTED NETWORKS  GROUP  SERVICE NODES  ENCRYPTION  OBFUSCATION  DNS SERVERS  DOMAINS\n"
        "--  ----  ---------------  -----  -------------  ----------  -----------  -----------  -------\n";
    // Page is checked before page size. A page past the end is refused after the reply, pages
    // rounding up: 3 networks in pages of 2 make 2. With no networks the footer shows 0 pages and
    // any page number is accepted; the default page size is 50.
    runCases({
        {"page 0",
         {.args = {"network", "list", "--page", "0", "--page-size", "0"},
          .err = "page number must be >= 1, got 0",
          .calls = {{}}}},
        {"page size 0",
         {.args = {"network", "list", "--page-size", "0"},
          .err = "page size must be >= 1, got 0",
          .calls = {{}}}},
        {"past the last page",
         {.args = {"network", "list", "--page", "3", "--page-size", "2"},
          .replies = {{"NetworkList",
                       fake::Reply::ok(R"({"total":3,"page":3,"page_size":2,"networks":[]})")}},
          .err = "page number 3 is out of range. Total pages: 2 (Total networks: 3, Page size: 2)"}},
        {"no networks, first page",
         {.args = {"network", "list"},
          .replies = {{"NetworkList", fake::Reply::ok(R"({"page":1,"page_size":50})")}},
          .out = emptyTable + "\nPage 1 of 0 (Page Size: 50)\n",
          .calls = {{authCall("NetworkList", R"({"page":1,"page_size":50})")}}}},
        {"no networks, any page",
         {.args = {"network", "list", "--page", "7"},
          .replies = {{"NetworkList", fake::Reply::ok(R"({"page":7,"page_size":50})")}},
          .out = emptyTable + "\nPage 7 of 0 (Page Size: 50)\n"}},
        {"refused",
         {.args = {"network", "list"},
          .replies = {{"NetworkList",
                       fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, "desc = token expired")}},
          .err = "failed to get network list: token expired"}},
    });
}

// A page of networks n<first>.. with an ID and a name only, and their rows.
std::string networkPage(int total, int page, int pageSize, int first, int count) {
    // Reply JSON for one page: networks n<first> to n<first+count-1>, each named lab<number>.
    std::string items;
    for (int i = first; i < first + count; ++i) {
        if (!items.empty()) items += ",";
        items += R"({"id":"n)" + std::to_string(i) + R"(","name":"lab)" + std::to_string(i) + R"("})";
    }
    return R"({"total":)" + std::to_string(total) + R"(,"page":)" + std::to_string(page) +
           R"(,"page_size":)" + std::to_string(pageSize) + R"(,"networks":[)" + items + "]}";
}
std::string networkRows(int first, int count) {
    // The padding fits single-digit numbers only, where IDs and names are as long as "n1" and
    // "lab1": the 19 spaces are 2 after the name plus an empty ROUTED NETWORKS cell of 15 plus 2.
    std::string rows;
    for (int i = first; i < first + count; ++i) {
        rows += "n" + std::to_string(i) + "  lab" + std::to_string(i) + std::string(19, ' ') + "N/A" +
                std::string(4, ' ') + "0/0" + std::string(24, ' ') + "No" + std::string(11, ' ') + "N/A" +
                std::string(10, ' ') + "N/A\n";
    }
    return rows;
}
Call networkListCall(int page, int pageSize) {
    // The request each page sends for --filter lab.
    return authCall("NetworkList", R"({"filter_name":"lab","page":)" + std::to_string(page) +
                                       R"(,"page_size":)" + std::to_string(pageSize) + "}");
}

TEST_F(NetworkTest, ListAllPrintsEveryPageAsOneTable) {
    const std::string header =
        "ID  NAME  ROUTED NETWORKS  GROUP  SERVICE NODES  ENCRYPTION  OBFUSCATION  DNS SERVERS  DOMAINS\n"
        "--  ----  ---------------  -----  -------------  ----------  -----------  -----------  -------\n";
    // One table across all pages: the first reply's total, then rows numbered from 1.
    const auto listing = [&](int total, int rows) {
        return "\nTotal Networks: " + std::to_string(total) + "\n\n" + header + networkRows(1, rows);
    };
    const std::vector<std::string> args = {"network", "list", "--filter", "lab", "--all", "--page-size", "2"};
    const fake::Reply page1of6 = fake::Reply::ok(networkPage(6, 1, 2, 1, 2));
    // Pages are requested in turn until the first reply's total is covered or a page comes back
    // short or empty. Each NetworkList reply is used once except the last, which keeps answering,
    // so an extra request would show as an extra call. Three pages: 5 networks in pages of 2 give
    // 2+2+1. Without --page-size, --all uses pages of 500; --all with --page is refused before any
    // call.
    runCases({
        {"three pages",
         {.args = args,
          .replies = {{"NetworkList", fake::Reply::ok(networkPage(5, 1, 2, 1, 2))},
                      {"NetworkList", fake::Reply::ok(networkPage(5, 2, 2, 3, 2))},
                      {"NetworkList", fake::Reply::ok(networkPage(5, 3, 2, 5, 1))}},
          .out = listing(5, 5),
          .calls = {{networkListCall(1, 2), networkListCall(2, 2), networkListCall(3, 2)}}}},
        {"pages of 500 without --page-size",
         {.args = {"network", "list", "--filter", "lab", "--all"},
          .replies = {{"NetworkList", fake::Reply::ok(networkPage(2, 1, 500, 1, 2))}},
          .out = listing(2, 2),
          .calls = {{networkListCall(1, 500)}}}},
        {"nothing to list",
         {.args = args,
          .replies = {{"NetworkList", fake::Reply::ok()}},
          .out = listing(0, 0),
          .calls = {{networkListCall(1, 2)}}}},
        // The Manager's last reply keeps answering: a walk that did not stop would ask again.
        {"a total that grows: the first one counts",
         {.args = args,
          .replies = {{"NetworkList", fake::Reply::ok(networkPage(4, 1, 2, 1, 2))},
                      {"NetworkList", fake::Reply::ok(networkPage(9, 2, 2, 3, 2))}},
          .out = listing(4, 4),
          .calls = {{networkListCall(1, 2), networkListCall(2, 2)}}}},
        {"a total that shrinks: the short page ends it",
         {.args = args,
          .replies = {{"NetworkList", page1of6},
                      {"NetworkList", fake::Reply::ok(networkPage(3, 2, 2, 3, 1))}},
          .out = listing(6, 3),
          .calls = {{networkListCall(1, 2), networkListCall(2, 2)}}}},
        {"an empty page ends it",
         {.args = args,
          .replies = {{"NetworkList", page1of6},
                      {"NetworkList", fake::Reply::ok(networkPage(6, 2, 2, 3, 0))}},
          .out = listing(6, 2),
          .calls = {{networkListCall(1, 2), networkListCall(2, 2)}}}},
        {"a failed page fails the listing",
         {.args = args,
          .replies = {{"NetworkList", page1of6},
                      {"NetworkList", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "desc = busy")}},
          .err = "failed to get network list: busy",
          .calls = {{networkListCall(1, 2), networkListCall(2, 2)}}}},
        {"with --page",
         {.args = {"network", "list", "--all", "--page", "1"},
          .err = "--all and --page cannot be used together",
          .calls = {{}}}},
    });
}

}  // namespace
}  // namespace e2e
