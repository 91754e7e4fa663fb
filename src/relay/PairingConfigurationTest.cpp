#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/simulated/SimulatedBundle.h"
#include "platform/simulated/SimulatedConsole.h"
#include "platform/simulated/SimulatedEnvironment.h"
#include "platform/simulated/SimulatedRandom.h"
#include "platform/simulated/SimulatedSecretStore.h"
#include "platform/simulated/SimulatedUserDefaults.h"
#include "relay/PairingConfiguration.h"
#include "relay/UserRelay.h"

namespace quillard {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using platform::SecretPlace;
using platform::SecretStatus;
using platform::SecretStatusCode;
using enum platform::simulated::SecretOperation;

constexpr auto kFirst = SecretPlace::dataProtectionKeychain;
constexpr auto kSecond = SecretPlace::fileKeychain;
constexpr const char* kAccount = "installation-secrets-v1";
constexpr const char* kDefaultsKey = "quillard.installation-secrets-v1";
constexpr const char* kLegacyPairingID = "quillard.per-install-pairing-id";
constexpr const char* kLegacySecret = "quillard.per-install-e2e-secret";
constexpr const char* kStored = R"({"pairingID":"stored-1","relayAuthToken":"tok","e2eSecret":"e2e"})";
const SecretStatus kMissing{SecretStatusCode::missingEntitlement, "A required entitlement is missing (-34018)."};
const SecretStatus kLocked{SecretStatusCode::interactionNotAllowed, "The keychain is locked (-25308)."};
const std::string kLockedLine = "Unable to read installation-secrets-v1 from Keychain: " + kLocked.text;

// What a user's account holds, and the runs of the agent in it.
struct Installation {
  platform::simulated::SimulatedEnvironment environment;
  platform::simulated::SimulatedBundle bundle;
  platform::simulated::SimulatedSecretStore secretStore;
  platform::simulated::SimulatedUserDefaults userDefaults;
  platform::simulated::SimulatedRandom random{platform::simulated::Seed{7}};
  platform::simulated::SimulatedConsole console;
  std::unique_ptr<PairingConfiguration> run = newRun();
  std::size_t callsOfTheTest = 0;

  std::unique_ptr<PairingConfiguration> newRun() {
    return std::make_unique<PairingConfiguration>(
        PairingDependencies{environment, bundle, secretStore, userDefaults, random, console});
  }
  void restart() { run = newRun(); }
  void setRelay(std::string_view url, std::string_view pairingID = "office") {
    environment.set("QUILLARD_RELAY_URL", url);
    environment.set("QUILLARD_PAIRING_ID", pairingID);
  }
  void putInKeychain(SecretPlace place, std::string_view text) {
    ASSERT_EQ(secretStore.add(place, "com.quillard.agent", kAccount, Secret{text}).code, SecretStatusCode::success);
    callsOfTheTest = secretStore.calls().size();
  }
  void putInDefaults(std::string_view text) { userDefaults.set(kDefaultsKey, Bytes(text.begin(), text.end())); }
  [[nodiscard]] std::optional<std::string> inDefaults() const {
    const auto value = userDefaults.object(kDefaultsKey);
    if (!value) return std::nullopt;
    const auto& bytes = std::get<Bytes>(*value);
    return std::string(bytes.begin(), bytes.end());
  }
  [[nodiscard]] bool wroteToKeychain() const {
    const auto calls = secretStore.calls();
    return std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(callsOfTheTest), calls.end(),
                       [](const auto& call) { return call.first != copyMatching; });
  }
};

// ---- Which relay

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

// ---- Who this installation is

TEST(InstallationIdentity, IsMadeOnceAndKeptInTheBetterKeychain) {
  Installation installation;
  const auto made = installation.run->installationSecrets("office");
  EXPECT_TRUE(made.isUsable());
  EXPECT_TRUE(made.pairingID.starts_with("office-"));
  EXPECT_EQ(made.relayAuthToken.text().size(), 64U);
  EXPECT_EQ(made.e2eSecret.text().size(), 64U);
  EXPECT_FALSE(made.relayAuthToken == made.e2eSecret);
  EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), installationSecretsText(made)->text());
  EXPECT_EQ(installation.secretStore.stored(kSecond, kAccount), std::nullopt);
  EXPECT_EQ(installation.run->installationSecrets(), made);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets("other"), made);
  EXPECT_EQ(installation.console.lines(), Lines{});
}

TEST(InstallationIdentity, IsKeptInTheFileKeychainWhereTheBetterOneCannotBeUsed) {
  Installation installation;
  installation.secretStore.fail(kFirst, kMissing);
  const auto made = installation.run->installationSecrets();
  EXPECT_EQ(installation.secretStore.stored(kSecond, kAccount), installationSecretsText(made)->text());
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), made);
  EXPECT_EQ(installation.console.lines(), Lines{});
}

TEST(InstallationIdentity, LeavesNoSecondCopyBesideTheBetterKeychain) {
  Installation installation;
  installation.putInKeychain(kSecond, R"({"pairingID":"x","relayAuthToken":"a","e2eSecret":" "})");
  const auto made = installation.run->installationSecrets();
  EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), installationSecretsText(made)->text());
  EXPECT_EQ(installation.secretStore.stored(kSecond, kAccount), std::nullopt);
}

TEST(InstallationIdentity, IsCopiedFromTheKeychainToTheUserDefaults) {
  Installation installation;
  installation.putInKeychain(kSecond, kStored);
  EXPECT_EQ(installation.run->installationSecrets().pairingID, "stored-1");
  EXPECT_EQ(installation.inDefaults(), kStored);
}

TEST(InstallationIdentity, ComesFromTheUserDefaultsOfOlderBuilds) {
  Installation installation;
  installation.putInDefaults(kStored);
  EXPECT_EQ(installation.run->installationSecrets().pairingID, "stored-1");
  EXPECT_FALSE(installation.wroteToKeychain());
}

TEST(InstallationIdentity, TakesOverTheSinglePiecesOfTheOldestBuilds) {
  Installation installation;
  installation.userDefaults.set(kLegacyPairingID, std::string(" legacy/id \n"));
  installation.userDefaults.set(kLegacySecret, std::string("\tlegacy-secret "));
  const auto made = installation.run->installationSecrets("seed");
  EXPECT_EQ(made.pairingID, "legacy/id");
  EXPECT_EQ(made.e2eSecret.text(), "legacy-secret");
  EXPECT_EQ(made.relayAuthToken.text().size(), 64U);
  EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), installationSecretsText(made)->text());
}

TEST(InstallationIdentity, PassesOverBlankPiecesAndPiecesOfAnotherKind) {
  Installation installation;
  installation.userDefaults.set(kLegacyPairingID, std::string(" "));
  installation.userDefaults.set(kLegacySecret, 7.0);
  installation.userDefaults.set(kDefaultsKey, std::string(kStored));
  const auto made = installation.run->installationSecrets("seed");
  EXPECT_TRUE(made.pairingID.starts_with("seed-"));
  EXPECT_EQ(made.e2eSecret.text().size(), 64U);
}

TEST(InstallationIdentity, IsReplacedWhenWhatIsStoredIsBroken) {
  for (const auto* broken : {R"({"pairingID":"p","relayAuthToken":"t","e2eSecret":""})", "no JSON", "", "{}",
                             R"({"pairingID":"p","pairingID":"q","relayAuthToken":"t","e2eSecret":"e"})"}) {
    Installation installation;
    installation.putInKeychain(kFirst, broken);
    installation.putInDefaults(broken);
    const auto made = installation.run->installationSecrets();
    EXPECT_TRUE(made.pairingID.starts_with("quillard-"));
    EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), installationSecretsText(made)->text());
  }
}

TEST(InstallationIdentity, OfAnOlderBuildIsUsedWhenTheKeychainsIsBroken) {
  Installation installation;
  installation.putInKeychain(kFirst, "broken");
  installation.putInDefaults(kStored);
  EXPECT_EQ(installation.run->installationSecrets().pairingID, "stored-1");
}

TEST(InstallationIdentity, IsNeverWrittenOverBecauseItCouldNotBeRead) {
  for (const auto& failure : {kLocked, SecretStatus{SecretStatusCode::accessDenied, "Denied."},
                              SecretStatus{SecretStatusCode::other, "Broken."}}) {
    for (const auto place : {kFirst, kSecond}) {
      Installation installation;
      installation.putInKeychain(place, kStored);
      installation.secretStore.fail(place, {copyMatching}, failure);
      const auto forThisRun = installation.run->installationSecrets();
      EXPECT_TRUE(forThisRun.isUsable());
      EXPECT_NE(forThisRun.pairingID, "stored-1");
      EXPECT_EQ(installation.run->installationSecrets(), forThisRun);
      EXPECT_FALSE(installation.wroteToKeychain());
      EXPECT_EQ(installation.inDefaults(), std::nullopt);
      EXPECT_EQ(installation.console.lines(),
                Lines{"Unable to read installation-secrets-v1 from Keychain: " + failure.text});
      installation.secretStore.recover(place);
      installation.restart();
      EXPECT_EQ(installation.run->installationSecrets().pairingID, "stored-1");
    }
  }
}

TEST(InstallationIdentity, ComesFromItsCopyWhileTheKeychainIsLocked) {
  Installation installation;
  installation.putInKeychain(kFirst, kStored);
  (void)installation.run->installationSecrets();
  installation.secretStore.fail(kFirst, kLocked);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets().pairingID, "stored-1");
  EXPECT_EQ(installation.console.lines(), Lines{kLockedLine});
}

TEST(InstallationIdentity, ComesFromItsCopyWhileTheKeychainIsLockedAtTheSecondStartAlready) {
  Installation installation;
  const auto made = installation.run->installationSecrets();
  installation.secretStore.fail(kFirst, kLocked);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), made);
  EXPECT_EQ(installation.console.lines(), Lines{kLockedLine});
}

TEST(InstallationIdentity, ComesFromItsCopyWhereNoKeychainTookIt) {
  Installation installation;
  for (const auto place : {kFirst, kSecond}) installation.secretStore.fail(place, {add, update}, kLocked);
  const auto made = installation.run->installationSecrets();
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), made);
}

TEST(InstallationIdentity, IsUsedForThisRunWhenItCannotBeStored) {
  Installation installation;
  for (const auto place : {kFirst, kSecond}) installation.secretStore.fail(place, {add, update}, kLocked);
  const auto made = installation.run->installationSecrets();
  EXPECT_TRUE(made.isUsable());
  EXPECT_EQ(installation.run->installationSecrets(), made);
  EXPECT_EQ(installation.console.lines(),
            Lines(2, "Unable to update installation-secrets-v1 from Keychain: " + kLocked.text));
}

TEST(InstallationIdentity, IsMadeEvenWhenTheSecureGeneratorFails) {
  Installation installation;
  installation.random.failNextFills(3);
  const auto made = installation.run->installationSecrets();
  EXPECT_EQ(made.pairingID.size(), std::string("quillard-").size() + 32);
  EXPECT_EQ(made.relayAuthToken.text().size(), 64U);
  EXPECT_EQ(made.e2eSecret.text().size(), 64U);
}

TEST(InstallationIdentity, IsTheSameForAllWhoAskAtOnce) {
  Installation installation;
  installation.setRelay("wss://relay");
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (auto& answer : answers) {
    threads.emplace_back([&] { answer = installation.run->launchConfiguration()->pairingID; });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answers, std::vector<std::string>(8, installation.run->installationSecrets().pairingID));
}

// ---- Rotation

TEST(Rotation, GivesANewIdentityThatLasts) {
  Installation installation;
  installation.setRelay("wss://relay");
  const auto before = installation.run->installationSecrets("office");
  installation.run->rotateInstallationIdentity();
  const auto after = installation.run->installationSecrets("office");
  EXPECT_NE(after.pairingID, before.pairingID);
  EXPECT_FALSE(after.relayAuthToken == before.relayAuthToken);
  EXPECT_FALSE(after.e2eSecret == before.e2eSecret);
  EXPECT_EQ(installation.run->launchConfiguration()->pairingID, after.pairingID);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), after);
}

TEST(Rotation, ForgetsThePiecesOfOlderBuildsToo) {
  Installation installation;
  installation.userDefaults.set(kLegacyPairingID, std::string("legacy"));
  installation.userDefaults.set(kLegacySecret, std::string("legacy-secret"));
  installation.putInDefaults(kStored);
  installation.putInKeychain(kFirst, kStored);
  installation.putInKeychain(kSecond, kStored);
  installation.run->rotateInstallationIdentity();
  for (const auto* key : {kLegacyPairingID, kLegacySecret, kDefaultsKey}) {
    EXPECT_EQ(installation.userDefaults.object(key), std::nullopt) << key;
  }
  EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), std::nullopt);
  EXPECT_EQ(installation.secretStore.stored(kSecond, kAccount), std::nullopt);
  EXPECT_TRUE(installation.run->installationSecrets().pairingID.starts_with("quillard-"));
}

TEST(Rotation, DoesNotFallBackToWhatTheKeychainRefusesToDelete) {
  Installation installation;
  installation.putInKeychain(kFirst, kStored);
  EXPECT_EQ(installation.run->installationSecrets().pairingID, "stored-1");
  installation.secretStore.fail(kFirst, {remove}, kLocked);
  installation.run->rotateInstallationIdentity();
  EXPECT_EQ(installation.console.lines(),
            Lines{"Unable to delete installation-secrets-v1 from Keychain: " + kLocked.text});
  const auto after = installation.run->installationSecrets();
  EXPECT_NE(after.pairingID, "stored-1");
  EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), installationSecretsText(after)->text());
}

// Each takes away what a run of the agent can store, from the moment of the rotation on.
struct StorageFailure {
  const char* name;
  void (*begin)(Installation& installation);
};
const std::vector<StorageFailure> kStorageFailures{
    {"nothing fails", [](Installation&) {}},
    {"the better keychain is locked", [](Installation& it) { it.secretStore.fail(kFirst, kLocked); }},
    {"both keychains are locked",
     [](Installation& it) {
       it.secretStore.fail(kFirst, kLocked);
       it.secretStore.fail(kSecond, kLocked);
     }},
    {"nothing is deleted",
     [](Installation& it) {
       it.secretStore.fail(kFirst, {remove}, kLocked);
       it.secretStore.fail(kSecond, {remove}, kLocked);
     }},
    {"nothing is written or deleted",
     [](Installation& it) {
       it.secretStore.fail(kFirst, {add, update, remove}, kLocked);
       it.secretStore.fail(kSecond, {add, update, remove}, kLocked);
     }},
    {"the better keychain is not there", [](Installation& it) { it.secretStore.fail(kFirst, kMissing); }}};

TEST(Rotation, RetiresAnIdentityForEveryLaterRun) {
  for (const auto& failure : kStorageFailures) {
    for (const bool recovers : {false, true}) {
      SCOPED_TRACE(std::string(failure.name) + (recovers ? ", and recovers" : ""));
      Installation installation;
      const auto before = installation.run->installationSecrets();
      failure.begin(installation);
      installation.run->rotateInstallationIdentity();
      const auto after = installation.run->installationSecrets();
      EXPECT_NE(after.pairingID, before.pairingID);
      if (recovers) {
        for (const auto place : {kFirst, kSecond}) installation.secretStore.recover(place);
      }
      for (int restart = 0; restart < 3; ++restart) {
        installation.restart();
        EXPECT_EQ(installation.run->installationSecrets(), after) << "restart " << restart;
      }
      if (recovers) {
        EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), installationSecretsText(after)->text())
            << "Nothing is left of the old one.";
        EXPECT_EQ(installation.secretStore.stored(kSecond, kAccount), std::nullopt);
      }
    }
  }
}

TEST(Rotation, RetiresWhatALockedKeychainHidesToo) {
  Installation installation;
  installation.putInKeychain(kFirst, kStored);
  installation.secretStore.fail(kFirst, kLocked);
  const auto forThisRun = installation.run->installationSecrets();
  EXPECT_NE(forThisRun.pairingID, "stored-1");
  installation.run->rotateInstallationIdentity();
  const auto after = installation.run->installationSecrets();
  installation.secretStore.recover(kFirst);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), after) << "Whoever unpaired meant every phone.";
  EXPECT_EQ(installation.secretStore.stored(kFirst, kAccount), installationSecretsText(after)->text());
}

TEST(Rotation, RetiresAnIdentityThatABackupBringsBack) {
  Installation installation;
  installation.putInKeychain(kFirst, kStored);
  (void)installation.run->installationSecrets();
  installation.run->rotateInstallationIdentity();
  const auto after = installation.run->installationSecrets();
  ASSERT_EQ(
      installation.secretStore.update(kFirst, "com.quillard.agent", kAccount, Secret{std::string_view{kStored}}).code,
      SecretStatusCode::success);
  installation.putInDefaults(kStored);
  installation.restart();
  EXPECT_NE(installation.run->installationSecrets().pairingID, "stored-1");
  EXPECT_NE(after.pairingID, "stored-1");
}

TEST(Rotation, RetiresThePiecesOfOlderBuildsThatComeBack) {
  Installation installation;
  installation.userDefaults.set(kLegacyPairingID, std::string("legacy"));
  installation.userDefaults.set(kLegacySecret, std::string("legacy-secret"));
  EXPECT_EQ(installation.run->installationSecrets().pairingID, "legacy");
  installation.run->rotateInstallationIdentity();
  installation.userDefaults.set(kLegacyPairingID, std::string("legacy"));
  installation.userDefaults.set(kLegacySecret, std::string("legacy-secret"));
  installation.restart();
  const auto after = installation.run->installationSecrets();
  EXPECT_NE(after.pairingID, "legacy");
  EXPECT_NE(after.e2eSecret.text(), "legacy-secret");
}

TEST(Rotation, RemembersABoundedNumberOfIdentities) {
  Installation installation;
  std::set<std::string> identities;
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(identities.insert(installation.run->installationSecrets().pairingID).second);
    installation.run->rotateInstallationIdentity();
  }
  const auto retired =
      std::get<std::vector<std::string>>(*installation.userDefaults.object("quillard.retired-pairing-ids"));
  EXPECT_EQ(retired.size(), 64U);
  EXPECT_TRUE(identities.contains(retired.back()));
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

// ---- Further identities

// The identity of this number, in a run of its own.
std::unique_ptr<PairingConfiguration> further(Installation& installation, int number) {
  return std::make_unique<PairingConfiguration>(
      PairingDependencies{installation.environment, installation.bundle, installation.secretStore,
                          installation.userDefaults, installation.random, installation.console},
      number);
}

TEST(FurtherIdentity, IsKeptBesideTheFirstAndLeavesItAlone) {
  Installation installation;
  const auto first = installation.run->installationSecrets();
  const auto second = further(installation, 2)->installationSecrets();
  EXPECT_NE(second.pairingID, first.pairingID);
  EXPECT_NE(second.relayAuthToken, first.relayAuthToken);
  EXPECT_NE(second.e2eSecret, first.e2eSecret);
  EXPECT_EQ(further(installation, 2)->installationSecrets(), second);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), first);
  further(installation, 2)->rotateInstallationIdentity();
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), first);
  EXPECT_EQ(further(installation, 2)->storedSecrets(), std::nullopt);
}

TEST(FurtherIdentity, TakesNothingOverFromOlderBuilds) {
  Installation installation;
  installation.userDefaults.set("quillard.per-install-pairing-id", std::string("old-1"));
  installation.userDefaults.set("quillard.per-install-e2e-secret", std::string("old-secret"));
  const auto second = further(installation, 2)->installationSecrets();
  EXPECT_NE(second.pairingID, "old-1");
  EXPECT_NE(second.e2eSecret.text(), "old-secret");
}

TEST(FurtherIdentity, ThatWasGivenUpWhileTheKeychainWasLockedDoesNotComeBack) {
  Installation installation;
  const auto before = further(installation, 2)->installationSecrets();
  for (const auto place : {SecretPlace::dataProtectionKeychain, SecretPlace::fileKeychain}) {
    installation.secretStore.fail(place, kLocked);
  }
  const auto run = further(installation, 2);
  EXPECT_EQ(run->storedSecrets(), before) << "From the copy.";
  run->rotateInstallationIdentity();
  for (const auto place : {SecretPlace::dataProtectionKeychain, SecretPlace::fileKeychain}) {
    installation.secretStore.recover(place);
  }
  EXPECT_EQ(further(installation, 2)->storedSecrets(), std::nullopt);
  EXPECT_NE(further(installation, 2)->installationSecrets().pairingID, before.pairingID);
}

TEST(FurtherIdentity, IsKeptInTheSettingsWhereTheKeychainIsLocked) {
  Installation installation;
  for (const auto place : {SecretPlace::dataProtectionKeychain, SecretPlace::fileKeychain}) {
    installation.secretStore.fail(place, kLocked);
  }
  const auto made = further(installation, 2)->installationSecrets();
  EXPECT_EQ(further(installation, 2)->storedSecrets(), made);
}

TEST(StoredSecrets, AreNeverMade) {
  Installation installation;
  EXPECT_EQ(installation.run->storedSecrets(), std::nullopt);
  EXPECT_FALSE(installation.wroteToKeychain());
  EXPECT_EQ(installation.inDefaults(), std::nullopt);
  const auto made = installation.run->installationSecrets();
  EXPECT_EQ(installation.run->storedSecrets(), made);
}

// ---- The key that proves who is the computer

TEST(ComputersKey, IsMadeWhenItIsAskedForAndStaysWithTheIdentity) {
  Installation installation;
  const auto before = installation.run->installationSecrets();
  EXPECT_TRUE(before.computerKey.isEmpty());
  const auto with = installation.run->secretsWithComputerKey();
  EXPECT_EQ(with.computerKey.text().size(), 64U);
  EXPECT_EQ(with.pairingID, before.pairingID);
  EXPECT_EQ(with.relayAuthToken, before.relayAuthToken);
  EXPECT_EQ(installation.run->secretsWithComputerKey(), with);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), with);
  installation.run->rotateInstallationIdentity();
  EXPECT_TRUE(installation.run->installationSecrets().computerKey.isEmpty());
}

TEST(ComputersKey, IsInNoCode) {
  Installation installation;
  installation.setRelay("wss://relay.example/ws");
  const auto key = installation.run->secretsWithComputerKey().computerKey;
  const auto text = pairingPayloadText(installation.run->payload().value());
  EXPECT_EQ(text->text().find(key.text()), std::string_view::npos);
}

TEST(ComputersKey, MadeWhileTheKeychainWasLockedIsFoundInTheCopy) {
  Installation installation;
  (void)installation.run->installationSecrets();
  installation.restart();
  for (const auto place : {SecretPlace::dataProtectionKeychain, SecretPlace::fileKeychain}) {
    installation.secretStore.fail(place, kLocked);
  }
  const auto with = installation.run->secretsWithComputerKey();
  for (const auto place : {SecretPlace::dataProtectionKeychain, SecretPlace::fileKeychain}) {
    installation.secretStore.recover(place);
  }
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), with);
  installation.userDefaults.remove(kDefaultsKey);
  installation.restart();
  EXPECT_EQ(installation.run->installationSecrets(), with) << "The keychain has it by now.";
}

}  // namespace
}  // namespace quillard
