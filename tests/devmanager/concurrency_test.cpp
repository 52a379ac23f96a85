// Calls served at once: the delay of --call-delay and the hashing of
// passwords hold no lock, and each change stays whole among others.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace dmtest {
namespace {

constexpr int kCalls = 8;

// Stands in for the delay: holds each call there until all the calls it
// waits for are in it, and counts how many were in it at the same moment.
class Gate {
public:
    void expect(int calls) {
        std::lock_guard lock(mu_);
        calls_ = calls;
    }

    void pass() {
        std::unique_lock lock(mu_);
        if (calls_ == 0) return;
        ++inside_;
        most_ = std::max(most_, inside_);
        if (inside_ == calls_) open_ = true;
        cv_.notify_all();
        // Only a guard against calls that never arrive; no outcome depends
        // on time, and once it runs out nobody waits again.
        if (!cv_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; })) open_ = true;
        --inside_;
    }

    int most() {
        std::lock_guard lock(mu_);
        return most_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int calls_ = 0;  // 0: calls pass straight through
    int inside_ = 0;
    int most_ = 0;
    bool open_ = false;
};

class ConcurrencyTest : public DevManagerTest {
protected:
    void configure(devmanager::Settings& settings) override {
        settings.callDelay = std::chrono::milliseconds(20);
        settings.pause = [this](std::chrono::milliseconds) { gate_.pass(); };
    }

    // kCalls creates at once, from a thread each; names(i) is the name of
    // the i-th. Returns their outcomes.
    std::vector<grpc::Status> createAtOnce(const std::function<std::string(int)>& names) {
        const std::string token = admin();
        gate_.expect(kCalls);
        std::vector<grpc::Status> outcomes(kCalls);
        std::vector<std::thread> threads;
        for (int i = 0; i < kCalls; ++i) {
            threads.emplace_back([&, i] {
                pb::User::CreateRequest req;
                req.set_username(names(i));
                req.set_password("Conc!pass1");
                outcomes[i] = call(&Stub::UserCreate, req, token);
            });
        }
        for (std::thread& t : threads) t.join();
        return outcomes;
    }

    Gate gate_;
};

TEST_F(ConcurrencyTest, DelayedCallsAreInTheDelayTogether) {
    const auto outcomes = createAtOnce([](int i) { return "together" + std::to_string(i); });
    EXPECT_EQ(gate_.most(), kCalls);
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_TRUE(outcomes[i].ok()) << i << ": " << outcomes[i].error_message();
        EXPECT_NE(store().state.account("together" + std::to_string(i)), nullptr) << i;
    }
}

TEST_F(ConcurrencyTest, CreatesOfOneNameAtOnceMakeOneAccount) {
    const auto outcomes = createAtOnce([](int) { return std::string("once"); });
    EXPECT_EQ(gate_.most(), kCalls);
    const auto made =
        std::count_if(outcomes.begin(), outcomes.end(), [](const grpc::Status& s) { return s.ok(); });
    EXPECT_EQ(made, 1);
    for (const grpc::Status& s : outcomes) {
        if (!s.ok()) {
            EXPECT_EQ(s.error_code(), grpc::StatusCode::ALREADY_EXISTS) << s.error_message();
        }
    }
    const auto& accounts = store().state.accounts;
    EXPECT_EQ(
        std::count_if(accounts.begin(), accounts.end(), [](const auto& a) { return a.username == "once"; }),
        1);
}

TEST_F(ConcurrencyTest, AChangeThatCannotBeSavedIsMadeAndSaysSo) {
    const std::string token = admin();
    store().path = "/nonexistent-kova-dir/state.json";
    pb::User::CreateRequest req;
    req.set_username("unsaved");
    req.set_password("Conc!pass1");
    const grpc::Status status = call(&Stub::UserCreate, req, token);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_NE(reason(status).find("the change was made but could not be saved"), std::string::npos)
        << status.error_message();
    EXPECT_NE(store().state.account("unsaved"), nullptr);
    const auto lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("state not saved") != std::string::npos;
    }));
}

}  // namespace
}  // namespace dmtest
