// The pusher against real HTTP servers on the loopback interface.

#include "push/pusher.h"
#include "push/relay.h"

#include "tests/net/localservers.h"
#include "tests/push/fakepushclock.h"
#include "tests/support/tempdir.h"
#include "tests/support/waitfor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>

namespace zorvane::push {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::FakePushClock;
using testing::LocalHttpServer;

constexpr auto kLimit = 60s; // generous: a passing test returns as soon as all is sent

struct Received {
    std::string path; // with the query
    std::string authorization;
    std::string contentType;
    std::string body;
};

// A webhook server that records every POST and answers from a script (the last answer
// repeats): status, body and extra headers.
class WebhookServer {
public:
    struct Answer {
        Answer(int code = 204, std::string text = {}, std::string wait = {})
            : status(code), body(std::move(text)), retryAfter(std::move(wait)) {}
        int status;
        std::string body;
        std::string retryAfter;
    };

    explicit WebhookServer(std::vector<Answer> script = {{}}) : m_script(std::move(script)) {
        m_server.server().Post(
            ".*", [this](const httplib::Request& request, httplib::Response& response) {
                Answer answer;
                {
                    const std::lock_guard lock(m_mutex);
                    std::string path = request.path;
                    if (!request.params.empty()) {
                        path += '?';
                        for (const auto& [key, value] : request.params) {
                            path += key + '=' + value;
                        }
                    }
                    m_received.push_back({path, request.get_header_value("Authorization"),
                                          request.get_header_value("Content-Type"), request.body});
                    answer = m_script[std::min(m_received.size(), m_script.size()) - 1];
                }
                response.status = answer.status;
                if (!answer.retryAfter.empty()) {
                    response.set_header("Retry-After", answer.retryAfter);
                }
                if (!answer.body.empty()) {
                    response.set_content(answer.body, "application/json");
                }
            });
        m_server.start();
    }

    std::string url(std::string_view rest) const { return m_server.base() + std::string(rest); }
    std::vector<Received> received() const {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    LocalHttpServer m_server;
    std::vector<Answer> m_script;
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};

// Holds every request until released (or destroyed), like a server that hangs.
class StallingServer {
public:
    StallingServer() {
        m_server.server().Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
            response.status = 204;
        });
        m_server.start();
    }
    ~StallingServer() { release(); }
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int entered() const {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }
    std::string url(std::string_view rest) const { return m_server.base() + std::string(rest); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_released = false;
    LocalHttpServer m_server; // last: stopped before the state its handler uses goes
};

PushTarget targetOf(TargetKind kind, std::string url, TargetScope scope = TargetScope::Player) {
    PushTarget target;
    target.id = std::string(targetKindName(kind)) + "-target";
    target.name = "公会";
    target.kind = kind;
    target.url = std::move(url);
    target.scope = scope;
    return target;
}

PusherOptions optionsWith(PushClock* clock, DeliveryPolicy policy = {}) {
    PusherOptions options;
    options.clock = clock;
    options.policy = policy;
    return options;
}

PusherOptions relayOptions(PushClock* clock, RelayBook* relays) {
    PusherOptions options = optionsWith(clock);
    options.relays = relays;
    return options;
}

PushSettings settingsOf(std::vector<PushTarget> targets) {
    PushSettings settings;
    settings.targets = std::move(targets);
    return settings;
}

AlertEvent leadEvent(std::int64_t dueUtc, std::string boss = "黑龙") {
    return AlertEvent{AlertKind::LeadTime, 5, std::move(boss), "3线", "二区", dueUtc};
}

std::vector<AlertEvent> spawns(int count, std::int64_t dueUtc) {
    std::vector<AlertEvent> events;
    for (int n = 0; n < count; ++n) {
        events.push_back({AlertKind::Spawn, 0, "boss" + std::to_string(n), "", "", dueUtc});
    }
    return events;
}

TEST(Pusher, eachKindOfTargetReceivesItsOwnBody) {
    WebhookServer server;
    FakePushClock clock;
    const std::int64_t due = clock.utcNow() + 300;
    const AlertEvent event = leadEvent(due);
    const struct {
        TargetKind kind;
        std::string url;
        std::string path;
        std::function<void(const Json&)> check;
    } cases[] = {
        {TargetKind::Discord, "/api/webhooks/42/tok_en", "/api/webhooks/42/tok_en",
         [&](const Json& body) {
             EXPECT_EQ(body["username"], "Zorvane");
             EXPECT_EQ(body["allowed_mentions"]["parse"], Json::array());
             ASSERT_EQ(body["embeds"].size(), 1u);
             const Json& embed = body["embeds"][0];
             EXPECT_EQ(embed["title"], "黑龙 3线 @ 二区 5 分钟后刷新");
             EXPECT_EQ(embed["description"], "刷新时间 <t:" + std::to_string(due) +
                                                 ":t> · <t:" + std::to_string(due) + ":R>");
             EXPECT_EQ(embed["color"], discordColour(AlertKind::LeadTime));
             EXPECT_EQ(embed["timestamp"], "2026-12-07T10:05:00Z");
         }},
        {TargetKind::Ntfy, "/guild_topic", "/",
         [&](const Json& body) {
             EXPECT_EQ(body["topic"], "guild_topic");
             EXPECT_EQ(body["title"], "黑龙 3线 @ 二区 5 分钟后刷新");
             EXPECT_EQ(body["message"], text::defaultText(dueAtText(event)));
             EXPECT_EQ(body["priority"], 4);
             EXPECT_EQ(body["tags"], Json::array({"hourglass_flowing_sand"}));
         }},
        {TargetKind::Json, "/hook?key=k3y", "/hook?key=k3y",
         [&](const Json& body) {
             EXPECT_EQ(body["v"], 1);
             EXPECT_EQ(body["id"], eventId(event));
             EXPECT_EQ(body["kind"], "lead");
             EXPECT_EQ(body["minutes"], 5);
             EXPECT_EQ(body["boss"], "黑龙");
             EXPECT_EQ(body["line"], "3线");
             EXPECT_EQ(body["server"], "二区");
             EXPECT_EQ(body["due"], "2026-12-07T10:05:00Z");
             EXPECT_EQ(body["dueUtc"], due);
             EXPECT_EQ(body["secondsLeft"], 300);
             EXPECT_EQ(body["title"], "黑龙 3线 @ 二区 5 分钟后刷新");
         }},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        Pusher pusher(optionsWith(&clock));
        pusher.configure(settingsOf({targetOf(c.kind, server.url(c.url))}));
        pusher.enqueue(event);
        ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
        const std::vector<Received> received = server.received();
        ASSERT_EQ(received.size(), ++count);
        EXPECT_EQ(received.back().path, c.path);
        EXPECT_EQ(received.back().contentType, "application/json");
        EXPECT_EQ(received.back().authorization, "");
        const Json body = Json::parse(received.back().body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << received.back().body;
        c.check(body);
        const TargetStatus status = pusher.statuses().at(0);
        EXPECT_EQ(status.delivered, 1);
        EXPECT_TRUE(status.ok);
        EXPECT_EQ(status.lastDeliveredUtc, clock.utcNow());
    }
}

// A member who quits and starts again within minutes of a spawn fires its alert anew.
TEST(Pusher, whatWasSentIsNotSentAgainByTheNextRun) {
    WebhookServer server;
    const testing::TempDir dir;
    FakePushClock clock;
    PusherOptions options = optionsWith(&clock);
    options.sentFile = sentFileFor(dir.path() / "push.json");
    const PushTarget phone = targetOf(TargetKind::Ntfy, server.url("/t_opic"));
    PushTarget other = targetOf(TargetKind::Json, server.url("/hook"));
    const AlertEvent spawn{AlertKind::Spawn, 0, "黑龙", "", "", clock.utcNow() - 30};
    {
        Pusher first(options);
        first.configure(settingsOf({phone}));
        first.enqueue(spawn);
        ASSERT_TRUE(first.waitUntilIdle(kLimit));
        ASSERT_EQ(server.received().size(), 1u);
    }
    const std::vector<SentRecord> firstRun = {{phone.id, eventId(spawn), expiresUtc(spawn)}};
    EXPECT_EQ(readSentFile(options.sentFile, clock.utcNow()), firstRun);
    const struct {
        const char* name;
        std::vector<PushTarget> targets;
        AlertEvent event;
        std::vector<std::string> paths; // what the next run posts
    } cases[] = {
        {"the same alert to the same target", {phone}, spawn, {}},
        {"the same alert to a target that did not have it", {phone, other}, spawn, {"/hook"}},
        {"another alert", {phone}, leadEvent(clock.utcNow() + 300), {"/"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeSentFile(options.sentFile, firstRun));
        const std::size_t before = server.received().size();
        Pusher next(options);
        next.configure(settingsOf(c.targets));
        next.enqueue(c.event);
        ASSERT_TRUE(next.waitUntilIdle(kLimit)) << c.name;
        std::vector<std::string> paths;
        for (std::size_t i = before; i < server.received().size(); ++i) {
            paths.push_back(server.received()[i].path);
        }
        EXPECT_EQ(paths, c.paths) << c.name;
    }
}

TEST(Pusher, textsAreWordedByTheWindowsWording) {
    WebhookServer server;
    FakePushClock clock;
    PusherOptions options = optionsWith(&clock);
    options.wording = [](const text::Message& m) { return "[en] " + text::defaultText(m); };
    Pusher pusher(options);
    pusher.configure(settingsOf({targetOf(TargetKind::Ntfy, server.url("/t_opic"))}));
    pusher.enqueue(leadEvent(clock.utcNow() + 300));
    ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
    ASSERT_EQ(server.received().size(), 1u);
    const Json body = Json::parse(server.received()[0].body);
    EXPECT_EQ(body["title"], "[en] 黑龙 3线 @ 二区 5 分钟后刷新");
}

TEST(Pusher, userAndPasswordTravelAsBasicAuthorizationNotInTheAddress) {
    WebhookServer server;
    Pusher pusher;
    const std::string base = server.url("");
    pusher.configure(settingsOf(
        {targetOf(TargetKind::Ntfy, "http://al%40ice:pa55@" + base.substr(7) + "/private_topic")}));
    pusher.enqueue(leadEvent(std::time(nullptr) + 600));
    ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].authorization, "Basic YWxAaWNlOnBhNTU="); // al@ice:pa55
    EXPECT_EQ(server.received()[0].path, "/");
}

TEST(Pusher, aSlowServerNeverHoldsUpTheCaller) {
    StallingServer server;
    DeliveryPolicy policy;
    policy.timeout = 30s;
    Pusher pusher(optionsWith(nullptr, policy));
    pusher.configure(settingsOf({targetOf(TargetKind::Json, server.url("/hook"))}));
    const std::int64_t due = std::time(nullptr) + 3600;
    pusher.enqueue(leadEvent(due, "一"));
    ASSERT_TRUE(testing::waitFor([&] { return server.entered() == 1; }));
    // The first post hangs in the server; the next alert is queued at once, and nothing has
    // ended yet (a caller that waited for the post would only return after the time-out).
    pusher.enqueue(leadEvent(due, "二"));
    TargetStatus status = pusher.statuses().at(0);
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.delivered, 0);
    EXPECT_EQ(status.waiting, 2);
    server.release();
    ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
    EXPECT_EQ(pusher.statuses().at(0).delivered, 2);
}

TEST(Pusher, aServerThatNeverAnswersTimesOut) {
    StallingServer server;
    DeliveryPolicy policy;
    policy.timeout = 300ms;
    policy.maxAttempts = 1;
    Pusher pusher(optionsWith(nullptr, policy));
    pusher.configure(settingsOf({targetOf(TargetKind::Json, server.url("/hook"))}));
    pusher.enqueue(leadEvent(std::time(nullptr) + 3600));
    ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
    const TargetStatus status = pusher.statuses().at(0);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(text::defaultText(status.lastError), "尝试 1 次后放弃：0.3 秒内没有回答");
    EXPECT_EQ(text::defaultText(failureNotice(status)),
              "推送到“公会”失败：尝试 1 次后放弃：0.3 秒内没有回答");
}

TEST(Pusher, failuresAreRetriedWithGrowingWaitsAndTheLastErrorStaysVisible) {
    using Answer = WebhookServer::Answer;
    const struct {
        const char* name;
        std::vector<Answer> script;
        std::vector<std::chrono::milliseconds> waits;
        int requests;
        int delivered;
        const char* lastError;
    } cases[] = {
        {"recovers",
         {{503, R"({"message":"busy"})"}, {503}, {502}, {204}},
         {2s, 4s, 8s},
         4,
         1,
         "服务器回答 HTTP 502"},
        {"gives up", {{500}}, {2s, 4s, 8s}, 4, 0, "尝试 4 次后放弃：服务器回答 HTTP 500"},
        {"server asks to wait",
         {{429, R"({"retry_after": 6.5})", "7"}, {204}},
         {7s},
         2,
         1,
         "服务器回答 HTTP 429"},
        {"refused at once",
         {{404, R"({"message":"Unknown Webhook"})"}},
         {},
         1,
         0,
         "服务器回答 HTTP 404：Unknown Webhook"},
    };
    for (const auto& c : cases) {
        WebhookServer server(c.script);
        FakePushClock clock;
        DeliveryPolicy policy;
        policy.maxAttempts = 4;
        Pusher pusher(optionsWith(&clock, policy));
        pusher.configure(settingsOf({targetOf(TargetKind::Json, server.url("/hook"))}));
        pusher.enqueue(leadEvent(clock.utcNow() + 3600));
        ASSERT_TRUE(pusher.waitUntilIdle(kLimit)) << c.name;
        EXPECT_EQ(clock.waits(), c.waits) << c.name;
        EXPECT_EQ(server.received().size(), static_cast<std::size_t>(c.requests)) << c.name;
        const TargetStatus status = pusher.statuses().at(0);
        EXPECT_EQ(status.delivered, c.delivered) << c.name;
        EXPECT_EQ(status.failed, 1 - c.delivered) << c.name;
        EXPECT_EQ(status.ok, c.delivered == 1) << c.name;
        EXPECT_EQ(text::defaultText(status.lastError), c.lastError) << c.name;
        EXPECT_GT(status.lastErrorUtc, 0) << c.name;
    }
}

TEST(Pusher, eachTargetKeepsToItsRateLimit) {
    const struct {
        TargetKind kind;
        std::string path;
        int alerts;
        std::size_t requests;
        std::vector<std::chrono::milliseconds> waits;
    } cases[] = {
        // ntfy: ten at once, then one every three seconds.
        {TargetKind::Ntfy, "/rate_topic", 13, 13, {3s, 3s, 3s}},
        // Discord: ten alerts per message, five messages at once, then one every two seconds.
        {TargetKind::Discord, "/api/webhooks/1/rate", 65, 7, {2s, 2s}},
    };
    for (const auto& c : cases) {
        WebhookServer server;
        FakePushClock clock;
        Pusher pusher(optionsWith(&clock));
        pusher.configure(settingsOf({targetOf(c.kind, server.url(c.path))}));
        const std::vector<AlertEvent> events = spawns(c.alerts, clock.utcNow() + 60);
        pusher.enqueue(events);
        ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
        EXPECT_EQ(server.received().size(), c.requests);
        EXPECT_EQ(clock.waits(), c.waits);
        EXPECT_EQ(pusher.statuses().at(0).delivered, c.alerts);
    }
}

TEST(Pusher, noSecretOfAnAddressReachesAnyStatus) {
    using Answer = WebhookServer::Answer;
    const struct {
        TargetKind kind;
        std::string url;
        std::vector<Answer> script;
        std::vector<std::string> secrets;
    } cases[] = {
        {TargetKind::Discord,
         "/api/webhooks/9876543/tok_S3CRET",
         {{404, R"({"message":"Unknown Webhook /api/webhooks/9876543/tok_S3CRET"})"}},
         {"tok_S3CRET", "9876543"}},
        {TargetKind::Ntfy,
         "/topic_S3CRET",
         {{403, R"({"error":"forbidden: topic_S3CRET"})"}},
         {"topic_S3CRET"}},
        {TargetKind::Json,
         "/hook/pathS3CRET?key=keyS3CRET",
         {{400, "bad key keyS3CRET for /hook/pathS3CRET?key=keyS3CRET"}},
         {"keyS3CRET", "pathS3CRET"}},
    };
    for (const auto& c : cases) {
        WebhookServer server(c.script);
        Pusher pusher;
        pusher.configure(settingsOf({targetOf(c.kind, server.url(c.url))}));
        pusher.enqueue(leadEvent(std::time(nullptr) + 3600));
        ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
        const TargetStatus status = pusher.statuses().at(0);
        ASSERT_FALSE(status.lastError.empty()) << c.url;
        for (const std::string& said :
             {text::defaultText(status.lastError), text::defaultText(failureNotice(status)),
              status.shownUrl}) {
            for (const std::string& secret : c.secrets) {
                EXPECT_EQ(said.find(secret), std::string::npos) << said;
            }
        }
    }
    // A server that cannot be reached: libcurl's own reason, cleaned the same way.
    DeliveryPolicy policy;
    policy.maxAttempts = 1;
    Pusher pusher(optionsWith(nullptr, policy));
    const std::string url =
        "http://user_S3CRET:pw_S3CRET@127.0.0.1:" + std::to_string(testing::closedPort()) +
        "/pathS3CRET";
    pusher.configure(settingsOf({targetOf(TargetKind::Json, url)}));
    pusher.enqueue(leadEvent(std::time(nullptr) + 3600));
    ASSERT_TRUE(pusher.waitUntilIdle(kLimit));
    const TargetStatus status = pusher.statuses().at(0);
    EXPECT_EQ(status.lastError.id, text::MessageId::PushGaveUp);
    EXPECT_EQ(text::defaultText(failureNotice(status)).find("S3CRET"), std::string::npos);
    EXPECT_EQ(status.shownUrl.find("S3CRET"), std::string::npos);
}

TEST(Pusher, targetsWithAnUnusableAddressShowWhyAtOnce) {
    struct Listener final : PushListener {
        void pushStatusChanged(const TargetStatus& status) override {
            const std::lock_guard lock(mutex);
            seen.push_back(status);
        }
        std::mutex mutex;
        std::vector<TargetStatus> seen;
    } listener;
    PusherOptions options;
    options.listener = &listener;
    Pusher pusher(options);
    pusher.configure(
        settingsOf({targetOf(TargetKind::Discord, "https://discord.com/channels/1/2")}));
    ASSERT_TRUE(testing::waitFor([&] {
        const std::lock_guard lock(listener.mutex);
        return !listener.seen.empty();
    }));
    const std::lock_guard lock(listener.mutex);
    EXPECT_EQ(listener.seen[0].lastError.id, text::MessageId::PushDiscordAddress);
    EXPECT_FALSE(listener.seen[0].ok);
}

// Two members relaying the same room channel, their books joined as the room's broker
// would join them.
class RoomLink final : public RelayOutbox {
public:
    RoomLink(RelayBook& to, const PushClock& clock) : m_to(to), m_clock(clock) {}
    void publishPresence(const RelayPresence& presence) override {
        m_to.presenceReceived(presence);
    }
    void publishClaim(const RelayClaim& claim) override {
        m_to.claimReceived(claim, m_clock.utcNow());
    }

private:
    RelayBook& m_to;
    const PushClock& m_clock;
};

TEST(Pusher, aRoomWithTwoRelaysPostsEachEventOnce) {
    const std::string first(32, '1');
    const std::string second(32, '2');
    const struct {
        const char* name;
        bool firstHasIt; // the first-ranked relay fires the alert
        bool secondHasIt;
        bool firstLeft; // the first-ranked relay left the room before
        std::vector<std::chrono::milliseconds> secondWaits;
        const char* poster;
    } cases[] = {
        {"both fire", true, true, false, {kTakeOverDelay}, "first"},
        {"first does not track the boss", false, true, false, {kTakeOverDelay}, "second"},
        {"first has left", false, true, true, {}, "second"},
    };
    for (const auto& c : cases) {
        WebhookServer server;
        const PushTarget room =
            targetOf(TargetKind::Discord, server.url("/api/webhooks/5/room"), TargetScope::Room);
        FakePushClock firstClock;
        FakePushClock secondClock;
        RelayBook firstBook("guild", first);
        RelayBook secondBook("guild", second);
        RoomLink toSecond(secondBook, firstClock);
        RoomLink toFirst(firstBook, secondClock);
        firstBook.setOutbox(&toSecond);
        secondBook.setOutbox(&toFirst);
        Pusher firstPusher(relayOptions(&firstClock, &firstBook));
        Pusher secondPusher(relayOptions(&secondClock, &secondBook));
        firstPusher.configure(settingsOf({room}));
        secondPusher.configure(settingsOf({room}));

        // An event that `first` ranks first for.
        const std::string channel = firstBook.channelFor(room.url);
        const std::vector<RelayPresence> both = {firstBook.ownPresence(), secondBook.ownPresence()};
        AlertEvent event = leadEvent(firstClock.utcNow() + 3600);
        while (relayOrder(eventId(event), channel, event.kind, both).front() != first) {
            ++event.dueUtc;
        }
        if (c.firstLeft) {
            secondBook.relayLeft(first);
        }
        if (c.firstHasIt) {
            firstPusher.enqueue(event);
            ASSERT_TRUE(firstPusher.waitUntilIdle(kLimit));
        }
        if (c.secondHasIt) {
            secondPusher.enqueue(event);
            ASSERT_TRUE(secondPusher.waitUntilIdle(kLimit));
        }
        EXPECT_EQ(server.received().size(), 1u) << c.name;
        EXPECT_EQ(secondClock.waits(), c.secondWaits) << c.name;
        const bool firstPosted = std::string(c.poster) == "first";
        EXPECT_EQ(secondPusher.statuses().at(0).delivered, firstPosted ? 0 : 1) << c.name;
        EXPECT_EQ(secondPusher.statuses().at(0).relayed, firstPosted ? 1 : 0) << c.name;
        firstBook.setOutbox(nullptr);
        secondBook.setOutbox(nullptr);
    }
}

} // namespace
} // namespace zorvane::push
