#include <gtest/gtest.h>

#include "companion/relay/push/PushAddresses.h"
#include "companion/relay/push/PushEndpoint.h"

namespace quillard::relayserver {
namespace {

PushHosts hostsOf(const std::vector<std::string>& patterns) {
  PushHosts hosts;
  for (const auto& pattern : patterns) EXPECT_TRUE(hosts.add(pattern)) << pattern;
  return hosts;
}

bool isAllowed(const PushHosts& hosts, const std::string& text) {
  const auto endpoint = PushEndpoint::parse(text);
  return endpoint && hosts.allows(*endpoint);
}

TEST(PushEndpoint, HasAHostAPortAndATarget) {
  const auto plain = PushEndpoint::parse("https://push.example/send/a%2Fb?x=1");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (PushEndpoint{.host = "push.example", .port = 443, .target = "/send/a%2Fb?x=1"}));
  EXPECT_EQ(plain->origin(), "https://push.example");
  EXPECT_EQ(PushEndpoint::parse("https://push.example:8443/")->origin(), "https://push.example:8443");
  EXPECT_EQ(PushEndpoint::parse("https://push.example:443/")->origin(), "https://push.example");
  EXPECT_EQ(PushEndpoint::parse("https://[2001:db8::1]:8443/a")->origin(), "https://[2001:db8::1]:8443");
  EXPECT_TRUE(PushEndpoint::parse("https://192.0.2.1/a")->isAddress);
}

TEST(PushEndpoint, IsNothingThatAnotherReaderCouldTakeOtherwise) {
  for (const std::string text : {
           "",
           "https://",
           "https:///a",
           "https://push.example",
           "http://push.example/a",
           "HTTPS://push.example/a",
           "https:/push.example/a",
           "https:\\\\push.example/a",
           " https://push.example/a",
           "https://push.example/a ",
           "https://push.example/a b",
           "https://push.example/a\r\nHost: other.example",
           "https://push.example/a\n",
           "https://push.example/\xC3\xA4",
           "https://push.example/a#b",
           "https://push.example/%",
           "https://push.example/%4",
           "https://push.example/%zz",
           "https://push.example/a\\b",
           "https://push.example/a\"b",
           "https://user@push.example/a",
           "https://user:word@push.example/a",
           "https://push.example@other.example/a",
           "https://push.example\\@other.example/a",
           "https://push.example:/a",
           "https://push.example:0/a",
           "https://push.example:0443/a",
           "https://push.example:65536/a",
           "https://push.example:+443/a",
           "https://push.example:443:443/a",
           "https://PUSH.example/a",
           "https://push.example./a",
           "https://.push.example/a",
           "https://push..example/a",
           "https://-push.example/a",
           "https://push_.example/a",
           "https://push%2eexample/a",
           "https://push.ex\xC3\xA4mple/a",
           "https://localhost/a",
           "https://127.1/a",
           "https://2130706433/a",
           "https://0x7f000001/a",
           "https://0x7f.0.0.1/a",
           "https://0177.0.0.1/a",
           "https://127.0.0.1./a",
           "https://127.000.000.001/a",
           "https://push.0x7f/a",
           "https://push.1/a",
           "https://::1/a",
           "https://[::1/a",
           "https://[]/a",
           "https://[127.0.0.1]/a",
           "https://[::ffff:127.0.0.1]/a",
           "https://[::FFFF:7f00:1]/a",
           "https://[fe80::1%25eth0]/a",
           "https://[push.example]/a",
       }) {
    EXPECT_FALSE(PushEndpoint::parse(text)) << text;
  }
  EXPECT_FALSE(PushEndpoint::parse("https://push.example/" + std::string(2048, 'a')));
  EXPECT_FALSE(PushEndpoint::parse("https://" + std::string(64, 'a') + ".example/"));
  EXPECT_FALSE(PushEndpoint::parse(std::string("https://push.example/a\0b", 24)));
}

TEST(PushHosts, AreComparedAsAWhole) {
  const auto hosts = hostsOf({"push.example", "*.push.example", "other.example:8443", "127.0.0.1:8443"});
  EXPECT_TRUE(isAllowed(hosts, "https://push.example/a"));
  EXPECT_TRUE(isAllowed(hosts, "https://eu.push.example/a"));
  EXPECT_TRUE(isAllowed(hosts, "https://a.eu.push.example/a"));
  EXPECT_TRUE(isAllowed(hosts, "https://other.example:8443/a"));
  EXPECT_TRUE(isAllowed(hosts, "https://127.0.0.1:8443/a"));
  EXPECT_FALSE(isAllowed(hosts, "https://other.example/a"));
  EXPECT_FALSE(isAllowed(hosts, "https://push.example:8443/a"));
  EXPECT_FALSE(isAllowed(hosts, "https://evilpush.example/a"));
  EXPECT_FALSE(isAllowed(hosts, "https://push.example.evil.example/a"));
  EXPECT_FALSE(isAllowed(hosts, "https://evil.example/push.example"));
  EXPECT_FALSE(isAllowed(hosts, "https://127.0.0.1/a"));
  EXPECT_FALSE(isAllowed(PushHosts(), "https://push.example/a"));
}

TEST(PushHosts, AreTheLargeServicesOfToday) {
  const auto hosts = hostsOf(PushHosts::large());
  for (const std::string text : {"https://fcm.googleapis.com/fcm/send/a:b", "https://fcm.googleapis.com/wp/a",
                                 "https://updates.push.services.mozilla.com/wpush/v2/a", "https://web.push.apple.com/a",
                                 "https://wns2-par02p.notify.windows.com/w/?token=a"}) {
    EXPECT_TRUE(isAllowed(hosts, text)) << text;
  }
  EXPECT_FALSE(isAllowed(hosts, "https://googleapis.com/a"));
  EXPECT_FALSE(isAllowed(hosts, "https://mozilla.com/a"));
}

TEST(PushHosts, TakeNoPatternThatSaysSomethingElse) {
  for (const std::string pattern :
       {"", "*", "*.", "*.*", "*.com.", "com", "push.*", "*push.example", "https://push.example", "push.example/a",
        "push.example:", "push.example:0", "*.127.0.0.1", "PUSH.example"}) {
    EXPECT_FALSE(PushHosts().add(pattern)) << pattern;
  }
}

TEST(PushAddresses, AreThoseOfTheOpenNetOnly) {
  for (const char* text : {"93.184.215.14", "8.8.8.8", "172.15.255.255", "172.32.0.1", "100.63.255.255", "192.0.1.1",
                           "223.255.255.255", "2606:4700::1111", "2a00:1450:4001::1", "2400:cb00::1"}) {
    EXPECT_TRUE(isPublicAddress(IpAddress::parse(text).value())) << text;
  }
  for (const char* text : {"0.0.0.0",
                           "0.1.2.3",
                           "10.0.0.1",
                           "100.64.0.1",
                           "100.127.255.255",
                           "127.0.0.1",
                           "127.255.255.255",
                           "169.254.169.254",
                           "172.16.0.1",
                           "172.31.255.255",
                           "192.0.0.1",
                           "192.0.2.1",
                           "192.88.99.1",
                           "192.168.1.1",
                           "198.18.0.1",
                           "198.19.255.255",
                           "198.51.100.1",
                           "203.0.113.1",
                           "224.0.0.1",
                           "239.255.255.255",
                           "240.0.0.1",
                           "255.255.255.255",
                           "::",
                           "::1",
                           "::127.0.0.1",
                           "::ffff:127.0.0.1",
                           "::ffff:10.0.0.1",
                           "::ffff:169.254.169.254",
                           "64:ff9b::7f00:1",
                           "64:ff9b:1::1",
                           "100::1",
                           "2001::1",
                           "2001:10::1",
                           "2001:db8::1",
                           "2002:7f00:1::1",
                           "3fff::1",
                           "5f00::1",
                           "fc00::1",
                           "fd12:3456::1",
                           "fe80::1",
                           "fec0::1",
                           "ff02::1"}) {
    EXPECT_FALSE(isPublicAddress(IpAddress::parse(text).value())) << text;
  }
}

}  // namespace
}  // namespace quillard::relayserver
