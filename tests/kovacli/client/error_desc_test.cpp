/*
 * Checks that grpcErrorDesc reduces a gRPC status message to its useful text, and that statusText
 * renders a status as "rpc error: code = <name> desc = <message>". The table test wraps each
 * message in a grpc::Status with code UNKNOWN and compares only the message of the returned error.
 */
#include <gtest/gtest.h>

#include "client/errors.h"

namespace kova {
namespace {

TEST(grpcErrorDesc, TranslatesStatusMessages) {
    struct Case {
        std::string message, want;
    };
    // Only the text after the last " desc = " counts. When that text decodes as a JSON object, a
    // non-empty errorReason wins over errorMsg, keys match in any case, and unknown keys are
    // ignored. Text that does not decode into those fields comes back whole: a string errorCode, a
    // bare JSON string, or plain words.
    for (const auto& c : std::vector<Case>{
             {R"(prefix desc = {"errorCode":5,"errorMsg":"user not found","errorReason":""})",
              "user not found"},
             {R"(x desc = {"errorMsg":"generic","errorReason":"token expired"})", "token expired"},
             {R"(a desc = b desc = {"errorMsg":"inner"})", "inner"},
             {"outer desc = first desc = plain inner text", "plain inner text"},
             {"desc = {}", ""},
             {"{}", ""},
             {R"({"ERRORMSG":"upper","unknown":[1]})", "upper"},
             {R"({"errorMsg":"m","errorCode":"not a number"})",
              R"({"errorMsg":"m","errorCode":"not a number"})"},
             {"plain text without marker", "plain text without marker"},
             {R"("connection refused")", R"("connection refused")"},
             {"", ""},
         }) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(grpcErrorDesc(grpc::Status(grpc::StatusCode::UNKNOWN, c.message)).message(), c.want);
    }
}

// An error that is not a gRPC status keeps its message, even when it contains " desc = ".
TEST(grpcErrorDesc, LeavesOtherErrorsUnchanged) {
    EXPECT_EQ(grpcErrorDesc(util::Error("EOF desc = x")).message(), "EOF desc = x");
}

// The code is spelled in CamelCase, so UNAUTHENTICATED becomes Unauthenticated, and the status
// message follows unchanged.
TEST(StatusText, NamesTheCodeLikeTheTransport) {
    EXPECT_EQ(statusText(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "bad token")),
              "rpc error: code = Unauthenticated desc = bad token");
    EXPECT_EQ(statusText(grpc::Status(grpc::StatusCode::UNAVAILABLE, "down")),
              "rpc error: code = Unavailable desc = down");
}

}  // namespace
}  // namespace kova
