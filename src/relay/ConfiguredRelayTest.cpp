#include <gtest/gtest.h>

#include "relay/PairingConfiguration.h"
#include "relay/UserRelay.h"
#include "support/Installation.h"

namespace quillard {
namespace {

using namespace test;

TEST(EnvironmentConfiguration, TakesTheFirstOfEachPairOfNames) {
  Installation installation;
  installation.environment.set("FARROWLIGHT_RELAY_URL", "wss://second");
  installation.environment.set("FARROWLIGHT_PAIRING_ID", "two");
  EXPECT_EQ(installation.run->environmentConfiguration(), (RelayLaunchConfiguration{"wss://second", "two"}));
  installation.environment.set("QUILLARD_RELAY_URL", "wss://first");
  EXPECT_EQ(installation.run->environmentConfiguration(), (RelayLaunchConfiguration{"wss://first", "two"}));
  installation.environment.set("QUILLARD_PAIRING_ID", "one");
  EXPECT_EQ(installation.run->environmentConfiguration(), (RelayLaunchConfiguration{"wss://first", "one"}));
}

TEST(EnvironmentConfiguration, CountsAnEmptyFirstNameAsFound) {
  Installation installation;
  installation.environment.set("FARROWLIGHT_RELAY_URL", "wss://second");
  installation.environment.set("FARROWLIGHT_PAIRING_ID", "two");
  installation.environment.set("QUILLARD_RELAY_URL", "");
  EXPECT_EQ(installation.run->environmentConfiguration(), std::nullopt);
  installation.environment.unset("QUILLARD_RELAY_URL");
  installation.environment.set("QUILLARD_PAIRING_ID", "");
  EXPECT_EQ(installation.run->environmentConfiguration(), std::nullopt);
}

TEST(LaunchConfiguration, DoesNotMixTheEnvironmentWithTheBuiltInFile) {
  Installation installation;
  installation.bundle.setPropertyList(
      "RelayConfig", platform::PropertyListTexts{{"relayURL", "wss://built-in"}, {"pairingID", "built"}});
  installation.environment.set("QUILLARD_RELAY_URL", "wss://environment");
  const auto configuration = installation.run->launchConfiguration();
  ASSERT_TRUE(configuration.has_value());
  EXPECT_EQ(configuration->relayURL, "wss://built-in");
  EXPECT_TRUE(configuration->pairingID.starts_with("built-")) << configuration->pairingID;
}

TEST(LaunchConfiguration, PrefersTheEnvironmentWhenItIsWhole) {
  Installation installation;
  installation.bundle.setPropertyList(
      "RelayConfig", platform::PropertyListTexts{{"relayURL", "wss://built-in"}, {"pairingID", "built"}});
  installation.setRelay("wss://environment", "Team Mac-01");
  const auto configuration = installation.run->launchConfiguration();
  ASSERT_TRUE(configuration.has_value());
  EXPECT_EQ(configuration->relayURL, "wss://environment");
  EXPECT_TRUE(configuration->pairingID.starts_with("team-mac-")) << configuration->pairingID;
}

TEST(LaunchConfiguration, CarriesTheInstallationsOwnIdentifier) {
  Installation installation;
  installation.setRelay("wss://relay", "configured");
  installation.putInKeychain(kFirst, kStored);
  EXPECT_EQ(installation.run->launchConfiguration(), (RelayLaunchConfiguration{"wss://relay", "stored-1"}));
}

TEST(LaunchConfiguration, IsAbsentWithoutARelayAndMakesNoSecretsThen) {
  Installation installation;
  EXPECT_EQ(installation.run->launchConfiguration(), std::nullopt);
  EXPECT_EQ(installation.run->payload(), std::nullopt);
  EXPECT_TRUE(installation.secretStore.calls().empty());
  EXPECT_EQ(installation.console.lines(), Lines{});
}

TEST(LaunchConfiguration, StaysForTheProcessOnceItIsKnown) {
  Installation installation;
  installation.setRelay("wss://relay");
  const auto first = installation.run->launchConfiguration();
  installation.setRelay("wss://other");
  EXPECT_EQ(installation.run->launchConfiguration(), first);
}

TEST(BundledConfiguration, SaysWhyItCannotBeRead) {
  using List = platform::simulated::SimulatedBundle::PropertyList;
  const std::vector<std::pair<List, std::string>> table{
      {platform::PropertyListTexts{}, "relayURL: Expected a text."},
      {platform::PropertyListTexts{{"relayURL", "wss://x"}}, "pairingID: Expected a text."},
      {platform::PropertyListTexts{{"pairingID", "p"}}, "relayURL: Expected a text."},
      {platform::ResourceError{"The property list is malformed."}, "The property list is malformed."}};
  for (const auto& [list, why] : table) {
    Installation installation;
    installation.bundle.setPropertyList("RelayConfig", list);
    EXPECT_EQ(installation.run->bundledConfiguration(), std::nullopt);
    EXPECT_EQ(installation.console.lines(), Lines{"Unable to read bundled relay configuration: " + why});
  }
  Installation installation;
  installation.bundle.setPropertyList("RelayConfig", platform::ResourceError{"Permission denied."});
  EXPECT_EQ(installation.run->launchConfiguration(), std::nullopt);
  EXPECT_EQ(installation.console.lines(), Lines{"Unable to read bundled relay configuration: Permission denied."});
}

TEST(ConfiguredRelay, FollowsTheEnvironmentAndReadsTheBuiltInFileOnce) {
  Installation installation;
  EXPECT_EQ(installation.run->configuredRelay(), std::nullopt);
  EXPECT_FALSE(installation.run->isRelayConfigured());
  installation.setRelay("wss://environment");
  EXPECT_EQ(installation.run->configuredRelay()->relayURL, "wss://environment");
  EXPECT_TRUE(installation.run->isRelayConfigured());
  EXPECT_TRUE(installation.secretStore.calls().empty()) << "No identity is made.";

  Installation broken;
  broken.bundle.setPropertyList("RelayConfig", platform::ResourceError{"The property list is malformed."});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(broken.run->isRelayConfigured());
  EXPECT_EQ(broken.console.lines().size(), 1U);
}

TEST(ConfiguredRelay, IsTheOneThatTheUserChoseWhereNothingElseNamesOne) {
  Installation installation;
  EXPECT_EQ(installation.run->relayOrigin(), std::nullopt);
  UserRelay::store("wss://chosen/ws", installation.userDefaults);
  EXPECT_EQ(installation.run->configuredRelay(), (RelayLaunchConfiguration{"wss://chosen/ws", "quillard"}));
  EXPECT_EQ(installation.run->relayOrigin(), RelayOrigin::user);
  EXPECT_TRUE(installation.run->isRelayConfigured());

  installation.setRelay("wss://environment");
  EXPECT_EQ(installation.run->configuredRelay()->relayURL, "wss://environment");
  EXPECT_EQ(installation.run->relayOrigin(), RelayOrigin::environment);
}

TEST(ConfiguredRelay, OfTheBuiltInFileComesBeforeTheUsersChoice) {
  Installation installation;
  installation.bundle.setPropertyList(
      "RelayConfig", platform::PropertyListTexts{{"relayURL", "wss://built-in"}, {"pairingID", "built"}});
  UserRelay::store("wss://chosen/ws", installation.userDefaults);
  EXPECT_EQ(installation.run->configuredRelay()->relayURL, "wss://built-in");
  EXPECT_EQ(installation.run->relayOrigin(), RelayOrigin::bundle);
}

TEST(ConfiguredRelay, ThatTheUserChoosesAnewLeavesTheIdentityAsItIs) {
  Installation installation;
  UserRelay::store("wss://first/ws", installation.userDefaults);
  const auto before = installation.run->launchConfiguration();
  const auto code = installation.run->payload();
  UserRelay::store("wss://second/ws", installation.userDefaults);
  EXPECT_EQ(installation.run->launchConfiguration(), before) << "until it is told";
  installation.run->relayWasChosen();
  const auto after = installation.run->launchConfiguration();
  EXPECT_EQ(after->relayURL, "wss://second/ws");
  EXPECT_EQ(after->pairingID, before->pairingID);
  EXPECT_EQ(installation.run->payload()->backendURL, "https://second");
  EXPECT_TRUE(installation.run->payload()->e2eSecret == code->e2eSecret);
}

TEST(ConfiguredRelay, CountsOnlyWithAnAddressThatCanBeUsed) {
  Installation installation;
  installation.bundle.setPropertyList(
      "RelayConfig", platform::PropertyListTexts{{"relayURL", "wss://built-in"}, {"pairingID", "built"}});
  EXPECT_TRUE(installation.run->isRelayConfigured());
  installation.setRelay("wss:///ws");
  EXPECT_EQ(installation.run->configuredRelay()->relayURL, "wss:///ws");
  EXPECT_FALSE(installation.run->isRelayConfigured()) << "The environment comes first, usable or not.";
}

// ---- The pairing code

TEST(BackendBaseURL, KeepsHostAndPortOnly) {
  const std::vector<std::pair<std::string, std::string>> table{
      {"wss://relay.example/ws?room=7#x", "https://relay.example"},
      {"wss://relay.example:8443/ws/", "https://relay.example:8443"},
      {"ws://localhost:8080/ws", "http://localhost:8080"},
      {"WSS://Relay.Example/", "https://Relay.Example"},
      {"Ws://127.0.0.1", "http://127.0.0.1"},
      {"https://relay.example/ws", "http://relay.example"},
      {"wss://[2001:db8::7]:443/ws", "https://[2001:db8::7]:443"},
      {"wss://user:canary@relay.example/ws", "https://relay.example"}};
  for (const auto& [relay, base] : table) EXPECT_EQ(PairingConfiguration::backendBaseURL(relay), base);
}

TEST(BackendBaseURL, IsAbsentForWhatIsNoUrlWithAHost) {
  for (const auto* text :
       {"", " ", "relay.example", "wss:", "wss:///ws", "wss://a b", "wss://h:99999", "wss://h\\@x/"}) {
    EXPECT_EQ(PairingConfiguration::backendBaseURL(text), std::nullopt) << text;
  }
}

TEST(PairingCode, SaysHowToReachAndToReadThisInstallation) {
  Installation installation;
  installation.setRelay("wss://relay.example/ws");
  const auto payload = installation.run->payload();
  ASSERT_TRUE(payload.has_value());
  const auto secrets = installation.run->installationSecrets();
  EXPECT_EQ(payload->type, "quillard.pairing");
  EXPECT_EQ(payload->version, 1);
  EXPECT_EQ(payload->backendURL, "https://relay.example");
  EXPECT_EQ(payload->pairingID, secrets.pairingID);
  EXPECT_EQ(payload->relaySecret, secrets.relayAuthToken);
  EXPECT_EQ(payload->e2eSecret, secrets.e2eSecret);
}

TEST(PairingCode, NamesAnHttpAddressForAnUnencryptedRelay) {
  Installation installation;
  installation.setRelay("ws://127.0.0.1:8080/ws");
  EXPECT_EQ(installation.run->payload()->backendURL, "http://127.0.0.1:8080");
}

TEST(PairingCode, IsAbsentWhenTheAddressIsNotValid) {
  Installation installation;
  installation.setRelay("not a URL");
  EXPECT_EQ(installation.run->payload(), std::nullopt);
}

TEST(PairingCode, ChangesWithTheIdentityOnly) {
  Installation installation;
  installation.setRelay("wss://relay.example");
  const auto before = *installation.run->payload();
  EXPECT_EQ(installation.run->payload(), before);
  installation.run->rotateInstallationIdentity();
  const auto after = *installation.run->payload();
  EXPECT_NE(after.pairingID, before.pairingID);
  EXPECT_FALSE(after.relaySecret == before.relaySecret);
  EXPECT_FALSE(after.e2eSecret == before.e2eSecret);
  EXPECT_EQ(after.backendURL, before.backendURL);
}

}  // namespace
}  // namespace quillard
