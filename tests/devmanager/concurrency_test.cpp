// Calls served at once: the delay of --call-delay, the hashing of passwords
// and the saving of the state file hold no lock, each change stays whole
// among others, and a change is answered once a save holds it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "util/error.h"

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

TEST_F(ConcurrencyTest, ChangesAtOnceAreAllInTheStateFile) {
    const std::string path = tempDir() + "/state.json";
    store().path = path;
    const auto outcomes = createAtOnce([](int i) { return "saved" + std::to_string(i); });
    for (int i = 0; i < kCalls; ++i)
        EXPECT_TRUE(outcomes[i].ok()) << i << ": " << outcomes[i].error_message();

    auto reread = devmanager::openStore(path, [] { return devmanager::State(); });
    ASSERT_TRUE(reread.ok()) << reread.error().message();
    ASSERT_TRUE(reread->loaded);
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_NE(reread->state.account("saved" + std::to_string(i)), nullptr) << i;
    }
}

// Stands in for the writer of the state file: notes the users each save
// holds and holds the first save back until released, so that changes
// arrive while it is being written.
class HeldWriter {
public:
    void failEverySave() {
        std::lock_guard lock(mu_);
        failing_ = true;
    }

    util::Status write(const std::string& path, const devmanager::State& state) {
        std::unique_lock lock(mu_);
        std::set<std::string> users;
        for (const devmanager::Account& a : state.accounts) users.insert(a.username);
        saves_.push_back(std::move(users));
        if (saves_.size() == 1) {
            cv_.notify_all();
            // Only a guard against a test that never releases it.
            cv_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        }
        if (failing_) return util::Error("disk full");
        lock.unlock();
        return devmanager::writeState(path, state);
    }

    void waitForFirstSave() {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::seconds(20), [&] { return !saves_.empty(); });
    }

    void release() {
        std::lock_guard lock(mu_);
        released_ = true;
        cv_.notify_all();
    }

    std::vector<std::set<std::string>> saves() {
        std::lock_guard lock(mu_);
        return saves_;
    }

private:
    std::mutex mu_;
    bool failing_ = false;
    std::condition_variable cv_;
    bool released_ = false;
    std::vector<std::set<std::string>> saves_;
};

// "first" is created and its save held back; "second" and "third" are
// created meanwhile, and wait for a save of their own.
class HeldSaveTest : public DevManagerTest {
protected:
    void configure(devmanager::Settings& settings) override {
        settings.stateWriter = [this](const std::string& path, const devmanager::State& state) {
            return writer_.write(path, state);
        };
    }

    void SetUp() override {
        DevManagerTest::SetUp();
        admin();  // signed in before there is a file, whose first save is held
        path_ = tempDir() + "/state.json";
        store().path = path_;
    }

    std::map<std::string, grpc::Status> createDuringAHeldSave() {
        const std::string token = admin();
        std::mutex mu;
        std::map<std::string, grpc::Status> outcomes;
        auto create = [&](const std::string& name) {
            pb::User::CreateRequest req;
            req.set_username(name);
            req.set_password("Held!pass1");
            const grpc::Status status = call(&Stub::UserCreate, req, token);
            std::lock_guard lock(mu);
            outcomes[name] = status;
        };
        std::vector<std::thread> threads;
        threads.emplace_back(create, "first");
        writer_.waitForFirstSave();
        threads.emplace_back(create, "second");
        threads.emplace_back(create, "third");
        // Reads save nothing, so they pass while the save is held.
        for (const char* name : {"second", "third"}) {
            for (int tries = 0; tries < 2000 && !exists(name, token); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        {
            std::lock_guard lock(mu);
            EXPECT_TRUE(outcomes.empty()) << "a change was answered before a save held it";
        }
        writer_.release();
        for (std::thread& t : threads) t.join();
        return outcomes;
    }

    bool exists(const std::string& username, const std::string& token) {
        pb::User::Username req;
        req.set_username(username);
        return call(&Stub::UserGet, req, token).ok();
    }

    HeldWriter writer_;
    std::string path_;
};

TEST_F(HeldSaveTest, ChangesMadeDuringASaveGoIntoTheNextOne) {
    const auto outcomes = createDuringAHeldSave();
    for (const auto& [name, status] : outcomes)
        EXPECT_TRUE(status.ok()) << name << ": " << status.error_message();

    const auto saves = writer_.saves();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_TRUE(saves[0].count("first"));
    EXPECT_FALSE(saves[0].count("second") || saves[0].count("third"));
    EXPECT_TRUE(saves[1].count("second") && saves[1].count("third"));
    auto reread = devmanager::openStore(path_, [] { return devmanager::State(); });
    ASSERT_TRUE(reread.ok()) << reread.error().message();
    for (const char* name : {"first", "second", "third"})
        EXPECT_NE(reread->state.account(name), nullptr) << name;
}
TEST_F(HeldSaveTest, AFailedSaveAnswersEveryChangeItHeld) {
    writer_.failEverySave();
    const auto outcomes = createDuringAHeldSave();
    ASSERT_EQ(outcomes.size(), 3u);
    for (const auto& [name, status] : outcomes) {
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL) << name;
        EXPECT_EQ(reason(status), "the change was made but could not be saved: disk full") << name;
        EXPECT_NE(store().state.account(name), nullptr) << name;
    }
    EXPECT_EQ(writer_.saves().size(), 2u) << "second and third share a save";
}

}  // namespace
}  // namespace dmtest
