#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/simulated/SimulatedBundle.h"
#include "platform/simulated/SimulatedEnvironment.h"
#include "platform/simulated/SimulatedHttpSessions.h"
#include "platform/simulated/SimulatedSecretStore.h"
#include "platform/simulated/SimulatedUserDefaults.h"
#include "relay/PairingConfiguration.h"
#include "relay/RelayTokenRegistration.h"
#include "support/RelayClientWorld.h"

// Secrets that are easy to find are planted everywhere, everything that can fail is made to fail, and then all that was
// printed, described or put into an address is searched for them.
namespace quillard {
namespace {

using namespace std::chrono_literals;
using platform::SecretPlace;
using platform::SecretStatus;
using platform::SecretStatusCode;
using samples::Lines;

template <class T>
concept Printable = requires(std::ostream& stream, const T& value) {
  stream << value;
};
static_assert(!Printable<Secret>, "There is no way to print a secret.");
static_assert(Printable<std::string>);

constexpr const char* kCanary = "c4n4ry";
constexpr const char* kSecrets = R"({"pairingID":"office-1","relayAuthToken":"c4n4ry-token","e2eSecret":"c4n4ry-e2e"})";
constexpr const char* kRelayURL = "wss://c4n4ry-user:c4n4ry-word@relay.example/ws?key=c4n4ry-key#c4n4ry-fragment";
// Bindings connect to no address with a user in it.
constexpr const char* kUsableRelayURL = "wss://relay.example/ws?key=c4n4ry-key#c4n4ry-fragment";

void expectNoCanary(const Lines& texts) {
  EXPECT_FALSE(texts.empty()) << "Nothing was printed: nothing was tried.";
  for (const auto& text : texts) EXPECT_EQ(text.find(kCanary), std::string::npos) << text;
}

// What one failing run of the pairing prints.
Lines linesOfPairing(const std::string& stored, const SecretStatus& status,
                     const std::set<platform::simulated::SecretOperation>& failing) {
  platform::simulated::SimulatedEnvironment environment;
  platform::simulated::SimulatedBundle bundle;
  platform::simulated::SimulatedSecretStore secretStore;
  platform::simulated::SimulatedUserDefaults userDefaults;
  platform::simulated::SimulatedRandom random{platform::simulated::Seed{1}};
  platform::simulated::SimulatedConsole console;
  bundle.setPropertyList("RelayConfig", platform::PropertyListTexts{{"relayURL", "wss://c4n4ry.example"}});
  userDefaults.set("quillard.per-install-e2e-secret", std::string("c4n4ry-legacy"));
  for (const auto place : {SecretPlace::dataProtectionKeychain, SecretPlace::fileKeychain}) {
    (void)secretStore.add(place, "com.quillard.agent", "installation-secrets-v1", Secret{std::string_view{stored}});
    secretStore.fail(place, failing, status);
  }
  PairingConfiguration pairing{{environment, bundle, secretStore, userDefaults, random, console}};
  (void)pairing.launchConfiguration();
  (void)pairing.installationSecrets();
  (void)pairing.payload();
  pairing.rotateInstallationIdentity();
  (void)pairing.installationSecrets();
  return console.lines();
}

TEST(Canaries, StayOutOfWhatThePairingPrints) {
  using enum platform::simulated::SecretOperation;
  const SecretStatus locked{SecretStatusCode::interactionNotAllowed, "The keychain is locked (-25308)."};
  const std::string broken = std::string(kSecrets).substr(0, 80);
  const std::string twice = R"({"c4n4ry":1,"c4n4ry":2})";
  for (const auto& stored : {std::string(kSecrets), broken, twice}) {
    expectNoCanary(linesOfPairing(stored, locked, {copyMatching}));
    expectNoCanary(linesOfPairing(stored, locked, {add, update}));
    expectNoCanary(linesOfPairing(stored, locked, {remove}));
    expectNoCanary(linesOfPairing(stored, locked, {copyMatching, add, update, remove}));
  }
}

TEST(Canaries, StayOutOfWhatTheRegistrationSaysAndOfItsAddress) {
  using platform::HttpOutcome;
  Lines texts;
  for (const HttpOutcome& answer :
       {HttpOutcome{platform::HttpResponse{401}}, HttpOutcome{platform::HttpResponse{410}},
        HttpOutcome{platform::NotHttpResponse{}}, HttpOutcome{platform::TransportError{"No route to host."}}}) {
    for (const std::string relayURL : {kRelayURL, "ws://c4n4ry.example/?c4n4ry", "c4n4ry c4n4ry"}) {
      platform::simulated::VirtualTime time{platform::simulated::Seed{1}};
      platform::simulated::SimulatedHttpSessions web;
      web.setServer([&](const platform::HttpRequest&) { return answer; });
      const auto session = web.makeEphemeralSession(time.mainThread());
      registerRelayAuthToken({relayURL, "office-1"}, Secret{std::string_view{"c4n4ry-token"}}, *session,
                             time.mainThread(),
                             [&](const auto& outcome) { texts.push_back(description(outcome.value())); });
      time.advance(10s);
      for (const auto& request : web.requests()) {
        texts.push_back(request.url);
        texts.push_back(request.body);
      }
    }
  }
  EXPECT_EQ(texts.size(), 4U * (3U + 2U));
  expectNoCanary(texts);
}

// A client whose every secret is a canary; lists, decisions and results hold some, too.
struct CanaryClient {
  samples::RelayClientWorld world;

  explicit CanaryClient(const char* url = kUsableRelayURL) {
    world.client = std::make_unique<RelayClient>(
        RelayClientAccess{.url = url,
                          .relaySecret = Secret{std::string_view{"c4n4ry-token"}},
                          .cryptoSecret = Secret{std::string_view{"c4n4ry-e2e"}}},
        RelayClientCallbacks{.onApprovalRequest = [](const auto&) {},
                             .onSuppressionCommand = [](const auto&) {},
                             .onStatusChange = [](const auto&) {}},
        *world.queue,
        RelayClientDependencies{world.sockets, world.time, world.random, world.console, world.stampClock});
  }
  void hear(const std::string& text) {
    world.sockets.newest()->sendText(text);
    world.run();
  }
  // A request whose sealed command is `command`.
  void hearCommand(const Json& command) {
    const auto payload = std::get<EncryptedRelayPayload>(
        RelayCrypto::seal(command, Secret{std::string_view{"c4n4ry-e2e"}}, world.phonesRandom));
    const auto request = toJson(ApprovalRequestRelayMessage{.decisionID = "d", .encryptedRequest = payload});
    hear(jsonText(request).value());
    hear(jsonText(request).value());  // And once more: a replay.
  }
};

TEST(Canaries, StayOutOfWhatTheClientPrintsAndSends) {
  CanaryClient canaries;
  auto& world = canaries.world;
  const auto socket = world.open();
  auto approval = samples::approval();
  approval.windowTitle = "c4n4ry-title";
  world.publish({approval});
  canaries.hearCommand({{"approvalID", "c4n4ry"}, {"buttonLabel", "c4n4ry"}});
  canaries.hearCommand({{"approvalID", samples::uuid(1).text()}, {"buttonLabel", 7}});
  canaries.hear(R"({"type":"approval.request","decisionID":{"c4n4ry":1}})");
  canaries.hear(R"({"type":"phone.status","phoneConnected":"c4n4ry"})");
  for (int i = 0; i < 2; ++i) {
    world.random.failNextFills(1);
    world.client->publishResult("d", {samples::uuid(1), "c4n4ry-label", "failed", "c4n4ry-error"});
    world.run();
  }
  approval.windowTitle = "c4n4ry \xFF";
  approval.id = samples::uuid(2);
  world.publish({approval});
  socket->holdSends();
  world.client->publishResult("d", {samples::uuid(1), "c4n4ry-label", "failed", "c4n4ry-error"});
  world.run();
  socket->failSends("Full.");
  world.run();
  const auto frames = socket->receivedTexts();
  socket->fail("Reset.");
  world.time.advance(10s);
  EXPECT_GE(world.console.lines().size(), 10U);
  expectNoCanary(world.console.lines());
  expectNoCanary(frames);
}

TEST(Canaries, StayOutOfWhatTheClientPrintsOfAnAddressThatCannotBeUsed) {
  CanaryClient canaries(kRelayURL);
  canaries.world.client->connect();
  canaries.world.time.advance(10s);
  expectNoCanary(canaries.world.console.lines());
}

}  // namespace
}  // namespace quillard
