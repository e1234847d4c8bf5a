// An import killed at any point: ENUSA's definitions of the demonstration
// knowledge base exported, then imported back (every library name taken,
// so each copy gets a "(2)" name with its object renamed) in a child
// process killed (SIGKILL) at its n-th file step (each link, unlink,
// rename, fsync and write).  A new import and save afterwards leaves the
// base exactly as an import and save without the kill does: no temporary
// file, lock file, record or unused library copy of the killed one stays.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "demo_import.h"
#include "kb_fixture.h"

#include "kill_steps.h"

using killsteps::armed;
using killsteps::killAt;
using killsteps::stepsSeen;

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under root with its bytes; lock files only by name.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) found[entry.path().string()] = Bytes(entry.path().string());
  return found;
}

class ImportKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    folder_ = kb_.root() + "-export";
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The base as it was before any import.
  void PutBack(const std::map<std::string, std::string>& clean) {
    for (const auto& entry : Contents(kb_.root()))
      if (!clean.count(entry.first)) fs::remove(entry.first);
    for (const auto& file : clean)
      if (Bytes(file.first) != file.second) std::ofstream(file.first, std::ios::binary | std::ios::trunc) << file.second;
  }

  // Runs body in a child: its exit (9 when killed), the steps it counted.
  int InChild(const std::function<void()>& body, int kill, int& steps) {
    int pipes[2];
    if (pipe(pipes) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(pipes[0]);
      int status = 0;
      try {
        stepsSeen = 0;
        killAt = kill;
        armed = true;
        body();
        armed = false;
        ReleaseZem();
      } catch (...) {
        armed = false;
        status = 2;
      }
      const int seen = stepsSeen;
      if (::write(pipes[1], &seen, sizeof seen) != sizeof seen) status = 3;
      _exit(status);
    }
    close(pipes[1]);
    steps = -1;
    if (read(pipes[0], &steps, sizeof steps) != sizeof steps) steps = -1;
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? 9 : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  tvpptest::Kb kb_;
  std::string folder_;
};

TEST_F(ImportKillTest, ANewImportLeavesNothingOfOneKilledAtAnyStep) {
  std::map<std::string, LibraryType> libraries;
  int steps = 0;
  const std::string root = kb_.root(), folder = folder_;
  // Exported in a child: the object model is one per process.
  {
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipes[0]);
      std::string said;
      for (const auto& library : tvpptest::ExportEnusa(root, folder))
        said += library.first + "\t" + std::to_string(library.second) + "\n";
      _exit(::write(pipes[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    close(pipes[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(pipes[0]);
    waitpid(child, nullptr, 0);
    for (size_t at = 0; at < said.size();) {
      const size_t end = said.find('\n', at), tab = said.find('\t', at);
      if (end == std::string::npos || tab == std::string::npos || tab > end) break;
      libraries[said.substr(at, tab - at)] = static_cast<LibraryType>(std::stoi(said.substr(tab + 1, end - tab - 1)));
      at = end + 1;
    }
  }
  ASSERT_GE(libraries.size(), 2u);
  const auto importOnly = [&] { tvpptest::ImportIntoEnusa(root, folder, libraries); };
  const auto importAndSave = [&] {
    tvpptest::ImportIntoEnusa(root, folder, libraries);
    ObtainZem()->Save();
  };
  const std::map<std::string, std::string> clean = Contents(root);

  // What an import and save leave without a kill; the steps of the import.
  ASSERT_EQ(InChild(importAndSave, 0, steps), 0);
  const std::map<std::string, std::string> expected = Contents(root);
  PutBack(clean);
  ASSERT_EQ(InChild(importOnly, 0, steps), 0);
  ASSERT_GT(steps, 0);
  PutBack(clean);

  // Every other step of the first copy (its record, the copy, its renamed
  // object, its link into place), then steps spread over the rest.
  std::vector<int> kills;
  for (int n = 1; n <= steps; n += n < 24 ? 2 : std::max(1, steps / 5)) kills.push_back(n);
  kills.push_back(steps);
  for (const int n : kills) {
    SCOPED_TRACE("killed at step " + std::to_string(n) + " of " + std::to_string(steps));
    int taken = 0;
    ASSERT_EQ(InChild(importOnly, n, taken), 9);
    ASSERT_EQ(InChild(importAndSave, 0, taken), 0);
    const std::map<std::string, std::string> found = Contents(root);
    std::vector<std::string> extra, missing;
    for (const auto& file : found)
      if (!expected.count(file.first)) extra.push_back(file.first);
    for (const auto& file : expected)
      if (!found.count(file.first)) missing.push_back(file.first);
    EXPECT_EQ(extra, std::vector<std::string>{});
    EXPECT_EQ(missing, std::vector<std::string>{});
    PutBack(clean);
  }
}

}  // namespace
