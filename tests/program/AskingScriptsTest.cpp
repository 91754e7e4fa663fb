#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

// What is ready-made for programs that ask.
namespace quillard {
namespace {

using nlohmann::json;
using test::ChildProcess;

// ---- The scripts, with a `quillard` of the test's own that writes down what it is asked and ends as it is told.

class AskingScripts : public testing::Test {
 protected:
  AskingScripts() {
    std::ofstream(folder.path() + "/quillard")
        << "#!/bin/sh\nfor piece; do echo \"$piece\" >> '" << folder.path() << "/asked'; done\n"
        << "case \"$*\" in *--text*) cat >> '" << folder.path() << "/asked';; esac\n"
        << "[ ! -f '" << folder.path() << "/says' ] || cat '" << folder.path() << "/says'\n"
        << "exit $(cat '" << folder.path() << "/ends')\n";
    std::filesystem::permissions(folder.path() + "/quillard", std::filesystem::perms::owner_all);
  }
  void quillardEndsWith(int wanted, const std::string& says = "") {
    std::ofstream(folder.path() + "/ends") << wanted;
    std::ofstream(folder.path() + "/says") << says;
  }
  // Its output, line by line; the exit code goes to `code`.
  std::vector<std::string> run(const std::vector<std::string>& command, const std::string& input = "",
                               const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment{"PATH=" + folder.path() + ":/usr/bin:/bin", "HOME=" + folder.path(),
                                         "LC_ALL=C.UTF-8"};
    environment.insert(environment.end(), more.begin(), more.end());
    ChildProcess process({.command = command, .environment = environment, .input = input});
    std::vector<std::string> lines;
    while (const auto line = process.readLine()) lines.push_back(*line);
    code = process.wait().value_or(-1);
    return lines;
  }
  [[nodiscard]] std::string asked() const {
    std::ifstream file(folder.path() + "/asked");
    return {std::istreambuf_iterator<char>(file), {}};
  }
  [[nodiscard]] static std::string script(const std::string& name) { return std::string(ASKING_SCRIPTS) + "/" + name; }

  const test::TemporaryFolder folder;
  int code = -1;
};

TEST_F(AskingScripts, ACommandRunsWhenItIsApproved) {
  const std::vector<std::string> command{"/bin/bash", "-c",
                                         ". '" + script("with-approval.sh") + "'; with-approval echo done"};
  quillardEndsWith(0);
  EXPECT_EQ(run(command), std::vector<std::string>{"done"});
  EXPECT_EQ(code, 0);
  EXPECT_NE(asked().find("\nRun echo?\n"), std::string::npos) << asked();
  EXPECT_NE(asked().find("\necho done\n"), std::string::npos) << asked();
  for (const int refusal : {1, 3, 4, 130}) {
    quillardEndsWith(refusal);
    EXPECT_EQ(run(command), std::vector<std::string>{});
    EXPECT_EQ(code, refusal);
  }
}

TEST_F(AskingScripts, AKeysUseIsConfirmedAndASecretIsNeverAskedFor) {
  quillardEndsWith(0);
  run({script("ssh-askpass"), "Enter passphrase for key:"});
  EXPECT_EQ(code, 1);
  run({script("ssh-askpass"), "Are you sure?"}, "", {"SSH_ASKPASS_PROMPT=none"});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(asked(), "");
  run({script("ssh-askpass"), "Allow use of key id_ed25519?\nKey fingerprint SHA256:x."}, "",
      {"SSH_ASKPASS_PROMPT=confirm"});
  EXPECT_EQ(code, 0);
  EXPECT_NE(asked().find("\nAllow use of key id_ed25519?\n"), std::string::npos) << asked();
  EXPECT_NE(asked().find("Key fingerprint SHA256:x."), std::string::npos) << asked();
  quillardEndsWith(1);
  run({script("ssh-askpass"), "Allow?"}, "", {"SSH_ASKPASS_PROMPT=confirm"});
  EXPECT_EQ(code, 1);
}

TEST_F(AskingScripts, APinentryConfirmsOnThePhone) {
  const std::string talk =
      "OPTION ttyname=/dev/tty\nSETDESC Use the key%0ASHA256:x of _ann%25?\nSETOK _Allow\nSETCANCEL Deny\nCONFIRM\n"
      "DANCE\nBYE\n";
  quillardEndsWith(0);
  const std::string unknown = "ERR 83886355 Unknown command";
  EXPECT_EQ(run({script("pinentry-confirm")}, talk),
            (std::vector<std::string>{"OK Quillard", "OK", "OK", "OK", "OK", "OK", unknown, "OK"}));
  EXPECT_EQ(code, 0);
  for (const char* const piece : {"\nUse the key\n", "\nAllow\n", "\n--deny\nDeny\n", "SHA256:x of ann%?"}) {
    EXPECT_NE(asked().find(piece), std::string::npos) << piece << " in\n" << asked();
  }
  for (const int refusal : {1, 3, 4, 6, 130}) {
    quillardEndsWith(refusal);
    EXPECT_EQ(run({script("pinentry-confirm")}, talk).at(5), "ERR 83886194 Not confirmed") << refusal;
  }
}

TEST_F(AskingScripts, APinentryLeavesPassphrasesToTheComputersOwn) {
  quillardEndsWith(0);
  const std::string talk = "SETDESC Passphrase\nGETPIN\nBYE\n";
  EXPECT_EQ(run({script("pinentry-confirm")}, talk, {"PINENTRY_AT_COMPUTER=/nowhere/pinentry"}).at(2),
            "ERR 83886149 The pinentry for passphrases cannot be run");
  const std::string own = folder.path() + "/own";
  std::ofstream(own) << "#!/bin/sh\necho OK own\nwhile read -r line; do echo \"$line\" >> '" << folder.path()
                     << "/own-read'\n[ \"$line\" != GETPIN ] || echo 'D correct'\necho OK\ndone\n";
  std::filesystem::permissions(own, std::filesystem::perms::owner_all);
  EXPECT_EQ(run({script("pinentry-confirm")}, talk, {"PINENTRY_AT_COMPUTER=" + own}),
            (std::vector<std::string>{"OK Quillard", "OK", "D correct", "OK", "OK"}));
  std::ifstream read(folder.path() + "/own-read");
  EXPECT_EQ((std::string{std::istreambuf_iterator<char>(read), {}}), "SETDESC Passphrase\nGETPIN\n");
  EXPECT_EQ(asked(), "") << "nothing of it goes to the phone";
}

TEST_F(AskingScripts, APushToMainIsAskedForAndOthersAreNot) {
  quillardEndsWith(1);
  run({script("pre-push"), "origin", "git@host:x.git"}, "refs/heads/topic 1 refs/heads/topic 2\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(asked(), "");
  run({script("pre-push"), "origin", "git@host:x.git"},
      "refs/heads/topic 1 refs/heads/topic 2\na 1 refs/heads/main 2\n");
  EXPECT_EQ(code, 1);
  EXPECT_NE(asked().find("\nPush to main of origin?\n"), std::string::npos) << asked();
  quillardEndsWith(0);
  run({script("pre-push"), "origin", "git@host:x.git"}, "a 1 refs/heads/main 2\n");
  EXPECT_EQ(code, 0);
}

TEST_F(AskingScripts, APushToMainIsAskedForHoweverItsSourceIsWritten) {
  quillardEndsWith(1);
  const std::string address = "https://ann:s3cret@host.example/x.git";
  for (const auto* pushed :
       {"HEAD^{/fix me} 1 refs/heads/main 2\n", "a b 1 refs/heads/main 2 c 1 refs/heads/master 2\n",
        "refs/heads/topic 1 refs/heads/topic 2\na 1 refs/heads/main 2"}) {
    run({script("pre-push"), address, address}, pushed);
    EXPECT_EQ(code, 1) << pushed;
  }
  EXPECT_EQ(asked().find("s3cret"), std::string::npos) << asked();
  EXPECT_NE(asked().find("\nPush to main of https://host.example/x.git?\n"), std::string::npos) << asked();
}

TEST_F(AskingScripts, AQuestionIsNeverAnOption) {
  quillardEndsWith(0);
  run({script("ssh-askpass"), "-h x"}, "", {"SSH_ASKPASS_PROMPT=confirm"});
  EXPECT_NE(asked().find("\n--\n-h x\n"), std::string::npos) << asked();
  std::filesystem::remove(folder.path() + "/quillard");
  std::filesystem::create_symlink(QUILLARD_PROGRAM, folder.path() + "/quillard");
  for (const char* const question : {"-h x", "--help"}) {
    run({script("ssh-askpass"), question}, "", {"SSH_ASKPASS_PROMPT=confirm", "XDG_RUNTIME_DIR=" + folder.path()});
    EXPECT_EQ(code, 3) << "asked, but no agent runs: " << question;
  }
}

// Each `quillard ask …` of a text, to the end of its line or quotation.
std::vector<std::string> askCommandsIn(const std::string& file) {
  std::ifstream stream(file);
  std::vector<std::string> commands;
  for (std::string line; std::getline(stream, line);) {
    const bool isTold = line.starts_with("    ") || line.find("ExecStartPre=") != std::string::npos;
    const auto at = line.find("quillard ask ");
    if (isTold && at != std::string::npos) commands.push_back(line.substr(at, line.find('`', at) - at));
  }
  return commands;
}

TEST_F(AskingScripts, WhatThePageAndTheUnitTellToRunIsUnderstood) {
  std::filesystem::remove(folder.path() + "/quillard");
  std::filesystem::create_symlink(QUILLARD_PROGRAM, folder.path() + "/quillard");
  auto commands = askCommandsIn(ASKING_PAGE);
  ASSERT_GE(commands.size(), 3U) << "of the beginning, a unit and a CI job";
  for (const auto& command : askCommandsIn(script("approved-job@.service"))) commands.push_back(command);
  for (const auto& command : commands) {
    run({"/bin/sh", "-c", command}, "", {"XDG_RUNTIME_DIR=" + folder.path(), "GITHUB_SHA=0123"});
    EXPECT_EQ(code, 3) << "no agent runs, and that is all that is wrong: " << command;
  }
}

TEST_F(AskingScripts, TheUnitOfAJobIsOneThatSystemdTakes) {
  if (!std::filesystem::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  const auto verify = [this] {
    return run(
        {"/bin/sh", "-c", "systemd-analyze verify --user '" + folder.path() + "/approved-job@backup.service' 2>&1"}, "",
        {"XDG_RUNTIME_DIR=" + folder.path()});
  };
  std::filesystem::copy_file(script("approved-job@.service"), folder.path() + "/approved-job@backup.service");
  std::filesystem::create_directories(folder.path() + "/.local/bin");
  for (const char* const name : {"quillard", "backup"}) {
    std::filesystem::create_symlink("/bin/true", folder.path() + "/.local/bin/" + name);
  }
  EXPECT_EQ(verify(), std::vector<std::string>{});
  EXPECT_EQ(code, 0);
  std::filesystem::remove(folder.path() + "/.local/bin/quillard");
  (void)verify();
  EXPECT_NE(code, 0) << "a unit that cannot run is found out";
}

TEST_F(AskingScripts, ACodingAgentsToolIsApprovedOrBlocked) {
  const std::string tool = R"({"tool_name":"Bash","tool_input":{"command":"rm -rf build"}})";
  const auto decide = [&](const std::string& input) {
    const auto lines = run({script("agent-hook")}, input);
    return lines.size() == 1 ? json::parse(lines[0]) : json();
  };
  quillardEndsWith(0, R"({"version":1,"outcome":"answered","label":"Allow","index":0,"by":"phone"})");
  EXPECT_EQ(decide(tool), (json{{"decision", "approve"}}));
  EXPECT_NE(asked().find("\nUse Bash?\n"), std::string::npos) << asked();
  EXPECT_NE(asked().find("\"command\": \"rm -rf build\""), std::string::npos) << asked();
  quillardEndsWith(1, R"({"version":1,"outcome":"answered","label":"Deny","index":1,"by":"phone"})");
  EXPECT_EQ(decide(tool), (json{{"decision", "block"}, {"reason", "Denied on the phone."}}));
  quillardEndsWith(4, R"({"version":1,"outcome":"timedOut","message":"Nobody answered in time."})");
  EXPECT_EQ(decide(tool), (json{{"decision", "block"}, {"reason", "Nobody answered in time."}}));
  for (const std::string& input : {std::string(""), std::string("[]"), std::string("no json"),
                                   R"({"tool_input":")" + std::string(70'000, 'x') + "\"}",
                                   R"({"tool_input":)" + std::string(5'000, '[') + std::string(5'000, ']') + "}"}) {
    EXPECT_EQ(decide(input).at("decision"), "block") << input.substr(0, 20);
  }
  quillardEndsWith(1, "null");
  EXPECT_EQ(decide(tool).at("decision"), "block") << "what is printed is no object";
  quillardEndsWith(2, "");
  EXPECT_EQ(decide(tool).at("decision"), "block") << "also when nothing can be said";
}

}  // namespace
}  // namespace quillard
