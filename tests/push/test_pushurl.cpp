#include "push/pushurl.h"

#include <gtest/gtest.h>

namespace zorvane::push {
namespace {

using text::MessageId;

TEST(PushUrl, addressesAreCheckedForTheirKind) {
    const struct {
        TargetKind kind;
        const char* url;
        MessageId problem;
    } cases[] = {
        {TargetKind::Discord, "https://discord.com/api/webhooks/1234567890/AbC-d_E",
         MessageId::None},
        {TargetKind::Discord, "https://discord.com/api/v10/webhooks/1234567890/AbC/",
         MessageId::None},
        {TargetKind::Discord, "https://discord.com/api/webhooks/abc/AbC",
         MessageId::PushDiscordAddress},
        {TargetKind::Discord, "https://discord.com/api/webhooks/123",
         MessageId::PushDiscordAddress},
        {TargetKind::Discord, "https://discord.com/api/webhooks/123/a b", MessageId::PushNotHttp},
        {TargetKind::Discord, "ftp://discord.com/api/webhooks/1/a", MessageId::PushNotHttp},
        {TargetKind::Ntfy, "https://ntfy.sh/zorvane_guild-7", MessageId::None},
        {TargetKind::Ntfy, " http://127.0.0.1:8080/topic/ ", MessageId::None},
        {TargetKind::Ntfy, "https://ntfy.sh/", MessageId::PushNtfyAddress},
        {TargetKind::Ntfy, "https://ntfy.sh/a/b", MessageId::PushNtfyAddress},
        {TargetKind::Ntfy, "https://ntfy.sh/topic?x=1", MessageId::PushNtfyAddress},
        {TargetKind::Ntfy, "https://ntfy.sh/主题", MessageId::PushNtfyAddress},
        {TargetKind::Ntfy, "ntfy.sh/topic", MessageId::PushNotHttp},
        {TargetKind::Json, "https://example.org/hook?key=1", MessageId::None},
        {TargetKind::Json, "http://:8080/nohost", MessageId::PushNotHttp},
        {TargetKind::Json, "http://[::1/x", MessageId::PushNotHttp},
        {TargetKind::Json, "", MessageId::PushNotHttp},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkTargetUrl(c.kind, c.url).id, c.problem) << c.url;
    }
}

TEST(PushUrl, typedAddressGetsAScheme) {
    EXPECT_EQ(normaliseTargetUrl("  ntfy.sh/mytopic "), "https://ntfy.sh/mytopic");
    EXPECT_EQ(normaliseTargetUrl("http://10.0.0.2/t"), "http://10.0.0.2/t");
    EXPECT_EQ(normaliseTargetUrl(" "), "");
}

TEST(PushUrl, shownAddressKeepsOnlySchemeHostAndPort) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://discord.com/api/webhooks/123/token", "https://discord.com/…"},
        {"https://ntfy.sh/secret_topic", "https://ntfy.sh/…"},
        {"http://user:pw@10.0.0.2:8080/", "http://10.0.0.2:8080/…"},
        {"https://example.org/?key=abc", "https://example.org/…"},
        {"https://example.org/", "https://example.org/"},
        {"not an address/with/secret", "…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redactedUrl(c.url), c.shown) << c.url;
    }
}

TEST(PushUrl, redactorTakesEverySecretOutOfTexts) {
    const struct {
        TargetKind kind;
        const char* url;
        const char* text;
        std::vector<const char*> secrets;
    } cases[] = {
        {TargetKind::Discord,
         "https://discord.com/api/webhooks/1234567/Tok-en_99",
         "POST https://discord.com/api/webhooks/1234567/Tok-en_99 failed for /api/webhooks/1234567/"
         "Tok-en_99 (Tok-en_99)",
         {"Tok-en_99", "1234567"}},
        {TargetKind::Ntfy,
         "https://ntfy.sh/guild_topic",
         "topic guild_topic unknown",
         {"guild_topic"}},
        // An ntfy topic is the secret whatever word it is.
        {TargetKind::Ntfy, "https://ntfy.sh/push", "topic push unknown", {"push"}},
        {TargetKind::Json,
         "https://al%40ice:p%40ss@example.org/hooks/h00k?key=s3cr3t&x=y",
         "user al@ice pass p@ss and al%40ice:p%40ss at /hooks/h00k with key=s3cr3t",
         {"al@ice", "p@ss", "al%40ice", "p%40ss", "h00k", "s3cr3t"}},
        {TargetKind::Json,
         "https://example.org/a%20b%20c/",
         "path a b c or a%20b%20c",
         {"a b c", "a%20b%20c"}},
    };
    for (const auto& c : cases) {
        Redactor redactor;
        redactor.addUrl(c.url, c.kind);
        const std::string cleaned = redactor.apply(std::string_view(c.text));
        for (const char* secret : c.secrets) {
            EXPECT_EQ(cleaned.find(secret), std::string::npos) << secret << " in " << cleaned;
        }
        EXPECT_NE(cleaned.find("…"), std::string::npos);
    }
}

TEST(PushUrl, redactorReachesIntoMessageValues) {
    Redactor redactor;
    redactor.addUrl("https://ntfy.sh/guild_topic", TargetKind::Ntfy);
    const text::Message message(
        MessageId::PushTargetFailed,
        {text::Message::literal("手机"),
         text::Message(MessageId::PushHttpStatusDetail,
                       {text::Message::literal("404"), text::Message::literal("no guild_topic")})});
    EXPECT_EQ(text::defaultText(redactor.apply(message)),
              "推送到“手机”失败：服务器回答 HTTP 404：no …");
    // The common words of webhook addresses stay readable.
    Redactor discord;
    discord.addUrl("https://discord.com/api/webhooks/1234567/token0", TargetKind::Discord);
    EXPECT_EQ(discord.apply(std::string_view("api webhooks 1234567")), "api webhooks …");
    Redactor generic;
    generic.addUrl("https://example.org/api/hook/Xy7", TargetKind::Json);
    EXPECT_EQ(generic.apply(std::string_view("Unknown hook Xy7 at api")), "Unknown hook … at api");
}

TEST(PushUrl, basicAuthorizationFromTheAddress) {
    const auto parts = splitUrl("https://:tk_abc@ntfy.example.org/t");
    ASSERT_TRUE(parts);
    EXPECT_EQ(basicAuthorization(*parts), "Authorization: Basic OnRrX2FiYw==");
    EXPECT_EQ(requestUrl(*parts), "https://ntfy.example.org/t");
    EXPECT_EQ(basicAuthorization(*splitUrl("https://ntfy.sh/t")), "");
}

} // namespace
} // namespace zorvane::push
