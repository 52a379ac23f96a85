// A stand-in Manager for tests: a gRPC server of every KovaManager method on
// a free loopback port whose replies are scripted per method and which records
// each request with its metadata. Requests and replies are written in the
// protobuf JSON mapping, so no per-method code is needed.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fake {

// One scripted answer: a reply message as JSON, or an error status.
struct Reply {
    std::string json = "{}";
    grpc::StatusCode code = grpc::StatusCode::OK;
    std::string message;

    static Reply ok(std::string json = "{}") { return Reply{.json = std::move(json)}; }
    static Reply error(grpc::StatusCode code, std::string message) {
        return Reply{.json = "", .code = code, .message = std::move(message)};
    }
    // A reply sent as these exact bytes, for what JSON cannot express (a
    // string field that is not valid UTF-8).
    static Reply wire(std::string bytes) { return Reply{.json = "", .wireBytes = std::move(bytes)}; }
    // No answer at all: the call is held until the caller gives up.
    static Reply stall() { return Reply{.json = "", .stalls = true}; }
    // This reply, sent once delay has passed since the request came in.
    static Reply after(std::chrono::milliseconds delay, Reply reply) {
        reply.delay = delay;
        return reply;
    }

    // This reply for every request whose JSON holds requestText (say
    // R"("bob")"), whatever order the requests come in: for rows at work at
    // once, each its own answer.
    static Reply to(std::string requestText, Reply reply) {
        reply.forRequest = std::move(requestText);
        return reply;
    }

    std::optional<std::string> wireBytes;  // set: sent instead of json
    bool stalls = false;
    std::chrono::milliseconds delay{0};
    std::string forRequest;  // set: answers only the requests that hold it
};

struct RecordedCall {
    std::string method;  // short name, e.g. "NetworkList"
    std::string json;    // the request in JSON, schema field names
    std::multimap<std::string, std::string> metadata;

    // The "authorization" value, or nullopt when the pair was not sent.
    std::optional<std::string> authorization() const;
};

class FakeManager {
public:
    // Port 0 picks a free port; address() tells which.
    explicit FakeManager(const std::string& address = "localhost:0");
    ~FakeManager();
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    bool started() const { return server_ != nullptr; }
    // host:port of the listening server, for KOVACLI_MANAGER_ADDRESS.
    const std::string& address() const { return address_; }

    // Queues a reply for method; the last queued reply keeps answering.
    // A reply for a request (Reply::to) answers it before the queue does.
    // Unscripted methods answer UNIMPLEMENTED.
    void script(const std::string& method, Reply reply);
    std::vector<RecordedCall> calls() const;

    // Whether json parses as the request type of method and equals request.
    static bool sameRequest(const std::string& method, const std::string& expectedJson,
                            const std::string& actualJson, std::string* difference);

private:
    class Service;
    Reply answer(const std::string& method, const std::string& requestJson);
    void record(RecordedCall call);

    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    std::string address_;
    mutable std::mutex mu_;
    std::map<std::string, std::deque<Reply>> replies_;
    std::vector<RecordedCall> calls_;
};

// "localhost:<port>" where no Manager will ever answer: the port is held by
// this process, bound but not listening, on both loopback addresses, so a
// connection is refused at once and no other program can take the port.
const std::string& absentManagerAddress();

}  // namespace fake
