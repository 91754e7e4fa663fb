#include <string>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "platform/simulated/SimulatedUserDefaults.h"
#include "relay/UserRelay.h"

namespace quillard::UserRelay {
namespace {

constexpr const char* kRegistrationKey = "0123456789abcdef";

std::string outcome(std::string_view typed, const std::optional<std::string>& key = std::nullopt) {
  const auto address = addressOf(typed, key);
  if (const auto* refusal = std::get_if<Refusal>(&address)) return "refused: " + refusal->reason;
  return std::get<std::string>(address);
}

struct Row {
  const char* typed;
  const char* address;
};

class TypedAddress : public testing::TestWithParam<Row> {};

TEST_P(TypedAddress, IsTheRelayThatThePersonMeant) { EXPECT_EQ(outcome(GetParam().typed), GetParam().address); }

INSTANTIATE_TEST_SUITE_P(Table, TypedAddress,
                         testing::Values(Row{"relay.example", "wss://relay.example/ws"},
                                         Row{"  relay.example \n", "wss://relay.example/ws"},
                                         Row{"relay.example:8443", "wss://relay.example:8443/ws"},
                                         Row{"https://relay.example", "wss://relay.example/ws"},
                                         Row{"https://relay.example/", "wss://relay.example/ws"},
                                         Row{"HTTPS://relay.example/#pair", "wss://relay.example/ws"},
                                         Row{"wss://relay.example/ws", "wss://relay.example/ws"},
                                         Row{"wss://relay.example/quillard/ws", "wss://relay.example/quillard/ws"},
                                         Row{"wss://relay.example/ws?tenant=a", "wss://relay.example/ws?tenant=a"},
                                         Row{"[2001:db8::1]:8443", "wss://[2001:db8::1]:8443/ws"},
                                         Row{"http://localhost:8080", "ws://localhost:8080/ws"},
                                         Row{"localhost:8080", "ws://localhost:8080/ws"},
                                         Row{"https://localhost:8080", "wss://localhost:8080/ws"},
                                         Row{"ws://127.0.0.1:8080/ws", "ws://127.0.0.1:8080/ws"}));

class RefusedAddress : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RefusedAddress, SaysWhy) { EXPECT_EQ(outcome(GetParam().first), "refused: " + std::string(GetParam().second)); }

constexpr const char* kNone = "This is not the address of a relay.";
constexpr const char* kOpen = "Only wss and https addresses can be used, or ws and http of this computer itself.";
INSTANTIATE_TEST_SUITE_P(Table, RefusedAddress,
                         testing::Values(std::pair{"", kNone}, std::pair{"   ", kNone}, std::pair{"a relay", kNone},
                                         std::pair{"wss://", kNone}, std::pair{"https:///ws", kNone},
                                         std::pair{"relay.example:99999", kNone}, std::pair{"relay\\.example", kNone},
                                         std::pair{"http://relay.example", kOpen}, std::pair{"ws://10.0.0.2", kOpen},
                                         std::pair{"ftp://relay.example", kOpen},
                                         std::pair{"wss://me:secret@relay.example",
                                                   "The address must not hold a user or a password."}));

TEST(AddressOfARelay, OfAnyLengthIsNoAddressBeyondItsBound) {
  EXPECT_EQ(outcome("https://relay.example/" + std::string(2'000, 'a')), "refused: " + std::string(kNone));
}

TEST(RegistrationKey, BecomesAPartOfTheAddressAndReplacesTheOneThere) {
  EXPECT_EQ(outcome("relay.example", kRegistrationKey), "wss://relay.example/ws?registration-key=0123456789abcdef");
  EXPECT_EQ(outcome("wss://relay.example/ws?registration-key=older-older-older&a=1", kRegistrationKey),
            "wss://relay.example/ws?a=1&registration-key=0123456789abcdef");
}

TEST(RegistrationKey, ThatCannotBeOneIsRefused) {
  for (const auto& key : {std::string(), std::string("short"), std::string(129, 'a'), std::string(16, ' '),
                          std::string("0123456789abcde&"), std::string("0123456789abcde\n")}) {
    EXPECT_EQ(outcome("relay.example", key), "refused: The operator's key has 16 to 128 letters, digits, or - . _ ~");
  }
}

TEST(StoredRelay, IsReadAgainUntilItIsForgotten) {
  platform::simulated::SimulatedUserDefaults settings;
  EXPECT_EQ(stored(settings), std::nullopt);
  store("wss://relay.example/ws", settings);
  EXPECT_EQ(stored(settings), "wss://relay.example/ws");
  forget(settings);
  EXPECT_EQ(stored(settings), std::nullopt);
}

TEST(StoredRelay, OfAnotherKindOrEmptyIsNone) {
  platform::simulated::SimulatedUserDefaults settings;
  settings.set("quillard.relay-url", true);
  EXPECT_EQ(stored(settings), std::nullopt);
  settings.set("quillard.relay-url", std::string());
  EXPECT_EQ(stored(settings), std::nullopt);
}

}  // namespace
}  // namespace quillard::UserRelay
