// What the broker and the TLS layer said, worded for the member.

#include "share/brokerreasons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane::share;
using zorvane::text::Message;
using zorvane::text::MessageId;

TEST(BrokerReasons, ReasonCodesAreWordedAndUnknownOnesQuoted) {
    struct Case {
        int code;
        Message connect;
        std::optional<Message> disconnect;
        Message send;
    };
    const auto other = [](int code) {
        return Message(MessageId::RoomBrokerOther,
                       {Message::literal("lib"), Message::literal(std::to_string(code))});
    };
    const Case cases[] = {
        // A broker of MQTT 3.1.1 answers a version it does not speak with 1, one of 5 with 0x84.
        {1, Message(MessageId::RoomBrokerNeedsMqtt5), std::nullopt, other(1)},
        {0x84, Message(MessageId::RoomBrokerNeedsMqtt5), other(0x84), other(0x84)},
        // The library's own error numbers are a plain loss of the connection, not a reason.
        {7, other(7), std::nullopt, other(7)},
        {0x87, Message(MessageId::RoomNotAuthorised), Message(MessageId::RoomNotAuthorised),
         Message(MessageId::RoomBrokerNotAuthorised)},
        {0x98, other(0x98), Message(MessageId::RoomBrokerKicked), other(0x98)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connectRefusal(c.code, "lib"), c.connect) << c.code;
        EXPECT_EQ(disconnectReason(c.code, "lib"), c.disconnect) << c.code;
        EXPECT_EQ(sendRefusal(c.code, "lib"), c.send) << c.code;
    }
}

TEST(BrokerReasons, TlsFailuresAreToldByWhatTheyAre) {
    const Message noCertificate(MessageId::RoomCaFileNoCertificate, {Message::literal("ca.pem")});
    struct Case {
        const char* line;
        std::optional<Message> reason;
    };
    const Case cases[] = {
        {"Error: Unable to load CA certificates, check cafile \"ca.pem\".", noCertificate},
        {"OpenSSL Error[0]: error:05800088:x509 certificate routines::no certificate or crl found",
         noCertificate},
        {"OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number",
         Message(MessageId::RoomNotTls)},
        {"OpenSSL Error[0]: error:0A000126:SSL routines::unexpected eof while reading",
         Message(MessageId::RoomNotTls)},
        {"OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed",
         Message(MessageId::RoomTlsFailed)},
        {"OpenSSL Error[0]: error:0A000410:SSL routines::sslv3 alert handshake failure",
         Message(MessageId::RoomTlsFailedDetail,
                 {Message::literal("OpenSSL Error[0]: error:0A000410:SSL routines::sslv3 alert "
                                   "handshake failure")})},
        {"Client sending CONNECT", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tlsFailure(c.line, "ca.pem"), c.reason) << c.line;
    }
}

TEST(BrokerReasons, ACaFileMustHoldACertificateAndIsReadOnlyWhenRegular) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("zorvane-ca-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const char* name, const std::string& content) {
        std::ofstream(dir / name) << content;
        return (dir / name).string();
    };
    const std::string fifo = (dir / "fifo.pem").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto unusable = [](const std::string& path) {
        return Message(MessageId::RoomCaFileUnusable, {Message::literal(path)});
    };
    const auto empty = [](const std::string& path) {
        return Message(MessageId::RoomCaFileNoCertificate, {Message::literal(path)});
    };
    const std::string text = write("notes.txt", "ask on the forum\n");
    const std::string key = write("key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n");
    const std::string pem = write("ca.pem", "junk\n-----BEGIN CERTIFICATE-----\nAAAA\n");
    const std::string missing = (dir / "missing.pem").string();
    struct Case {
        std::string path;
        std::optional<Message> problem;
    };
    const Case cases[] = {
        {missing, unusable(missing)},
        {dir.string(), unusable(dir.string())},
        {fifo, unusable(fifo)},
        {text, empty(text)},
        {key, empty(key)},
        {pem, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caFileProblem(c.path), c.problem) << c.path;
    }
    std::filesystem::remove_all(dir);
}
