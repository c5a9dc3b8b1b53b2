#include "share/roomlink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace zorvane::share;

TEST(RoomLink, ReadsGoodLinks) {
    struct Case {
        const char* text;
        RoomLink expected;
        const char* normal; // formatRoomLink of the result
    };
    const Case cases[] = {
        {"mqtt://broker.example.org/guild",
         {false, "", "broker.example.org", 1883, "guild"},
         "mqtt://broker.example.org/guild"},
        {"mqtts://broker.example.org/guild",
         {true, "", "broker.example.org", 8883, "guild"},
         "mqtts://broker.example.org/guild"},
        {"MQTTS://alice@10.0.0.5:9000/raid-1",
         {true, "alice", "10.0.0.5", 9000, "raid-1"},
         "mqtts://alice@10.0.0.5:9000/raid-1"},
        {"mqtt://bob@host:1883/r", {false, "bob", "host", 1883, "r"}, "mqtt://bob@host/r"},
        {"mqtt://[::1]/room", {false, "", "::1", 1883, "room"}, "mqtt://[::1]/room"},
        {"mqtts://u@[2001:db8::7]:8884/公会",
         {true, "u", "2001:db8::7", 8884, "公会"},
         "mqtts://u@[2001:db8::7]:8884/公会"},
        {"mqtt://h:65535/x", {false, "", "h", 65535, "x"}, "mqtt://h:65535/x"},
    };
    for (const Case& c : cases) {
        RoomLink link;
        zorvane::text::Message reason;
        ASSERT_TRUE(parseRoomLink(c.text, link, reason))
            << c.text << ": " << zorvane::text::defaultText(reason);
        EXPECT_EQ(link, c.expected) << c.text;
        EXPECT_EQ(formatRoomLink(link), c.normal) << c.text;
        RoomLink again;
        ASSERT_TRUE(parseRoomLink(formatRoomLink(link), again, reason)) << c.text;
        EXPECT_EQ(again, link) << c.text;
    }
}

TEST(RoomLink, RefusesBadLinksWithAReason) {
    struct Case {
        const char* text;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"", "mqtt://"},
        {"http://host/room", "mqtt://"},
        {"mqtt:/host/room", "mqtt://"},
        {"mqtt://host", "没有房间"},
        {"mqtt://host/", "没有房间"},
        {"mqtt:///room", "没有主机"},
        {"mqtt://host:/room", "端口"},
        {"mqtt://host:0/room", "端口"},
        {"mqtt://host:65536/room", "端口"},
        {"mqtt://host:12a/room", "端口"},
        {"mqtt://host:000001883/room", "端口"},
        {"mqtt://user:secret@host/room", "密码"},
        {"mqtt://@host/room", "用户名"},
        {"mqtt://ho st/room", "主机"},
        {"mqtt://host_name/room", "主机"},
        {"mqtt://[::1/room", "“]”"},
        {"mqtt://[zz::1]/room", "IPv6"},
        {"mqtt://[::1]x/room", "IPv6 地址之后"},
        {"mqtt://::1/room", "主机"},
        {"mqtt://host/room/sub", "“/”"},
        {"mqtt://host/room?x=1", "“?”"},
        {"mqtt://host/room#frag", "“#”"},
        {"mqtt://host/a+b", "“+”"},
        {"mqtt://host/a%2Fb", "“%”"},
        {"mqtt://host/a b", "空格"},
        {"mqtt://host/a\tb", "控制字符"},
    };
    for (const Case& c : cases) {
        RoomLink link{true, "keep", "keep", 1, "keep"};
        const RoomLink before = link;
        zorvane::text::Message reason;
        EXPECT_FALSE(parseRoomLink(c.text, link, reason)) << c.text;
        const std::string said = zorvane::text::defaultText(reason);
        EXPECT_NE(said.find(c.reasonPart), std::string::npos) << c.text << " gave: " << said;
        EXPECT_EQ(link, before) << c.text;
    }
    // A NUL anywhere is refused: inside the brackets the address check stopped at it and
    // let the bytes after it through into the host.
    using namespace std::string_literals;
    const std::pair<std::string, const char*> nulCases[] = {
        {"mqtt://[::1\0evil]/room"s, "IPv6"},
        {"mqtt://[\0::1]/room"s, "IPv6"},
        {"mqtt://ho\0st/room"s, "主机"},
        {"mqtt://us\0er@host/room"s, "用户名"},
        {"mqtt://host/ro\0om"s, "控制字符"},
    };
    for (const auto& [text, reasonPart] : nulCases) {
        RoomLink link{true, "keep", "keep", 1, "keep"};
        zorvane::text::Message reason;
        EXPECT_FALSE(parseRoomLink(text, link, reason)) << text.size();
        EXPECT_NE(zorvane::text::defaultText(reason).find(reasonPart), std::string::npos)
            << zorvane::text::defaultText(reason);
        EXPECT_EQ(link.host, "keep");
    }
    RoomLink link;
    zorvane::text::Message reason;
    EXPECT_FALSE(parseRoomLink("mqtt://h/" + std::string(kMaxRoomBytes + 1, 'r'), link, reason));
    EXPECT_TRUE(parseRoomLink("mqtt://h/" + std::string(kMaxRoomBytes, 'r'), link, reason));
}
