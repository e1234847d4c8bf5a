// An object-model member of the save stress run (save_stress starts it with
// its "object model" option): as a user of the team, it opens ENUSA (EN and
// L1 with it) through ObtainZem and ActivateLocale again and again, or, as
// the saver, also renames the marked token of each of the three locales to
// another version and saves them with Zem::Save, until it is killed.  Every
// open must find one version in all three files (0 mixed) that a save wrote
// (0 lost), throw nothing (0 refused), and open a locale read-only only
// with a load error that says why (0 unexplained).
//
//   save_stress_om <root> <counts file> <saver|reader> <uid> <gid> <umask> <seed>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "save_stress_om.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;

constexpr int VERSIONS = 16;  // as save_stress
constexpr gid_t GROUP = 5000;
// Each locale's marked token, "<name> v<version>".
const char* const ISOS[] = {"L1", "EN", "ENUSA"};
const char* const MARKED[] = {"Word v", "Family Name v", "Number v"};

OmCounts* counts = nullptr;

void Problem(const std::string& text) {
  if (counts->problem_taken.exchange(1) == 0)
    std::snprintf(counts->first_problem, sizeof counts->first_problem, "%s", text.c_str());
}

// The marked token of the locale, and its version (-1 when none is).
Token* Marked(Locale* locale, size_t i, int& version) {
  version = -1;
  const std::string prefix = MARKED[i];
  for (Datatype* datatype : locale->Datatypes())
    for (Token* token : datatype->Tokens())
      if (token->Name().compare(0, prefix.size(), prefix) == 0) {
        version = std::atoi(token->Name().c_str() + prefix.size());
        return token;
      }
  return nullptr;
}

// ENUSA opened: the three locales, or why not (a problem noted).
bool Open(const std::string& root, Locale* (&locales)[3], int (&versions)[3]) {
  ++counts->opens;
  Zem* zem = ObtainZem();
  try {
    zem->Path(root);
    Locale* at = zem->ActivateLocale("ENUSA");
    for (size_t i = 3; i-- > 0; at = at ? at->Parent() : nullptr) locales[i] = at;
  } catch (const Exception& e) {
    ++counts->refused;
    Problem(std::string("an open threw: ") + e.what());
    return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    if (!locales[i] || locales[i]->ISO() != ISOS[i]) {
      ++counts->lost;
      Problem("ENUSA's chain is not ENUSA, EN, L1");
      return false;
    }
    const std::vector<std::string>& errors = locales[i]->LoadErrors().Errors();
    // Content the fixture's locales hold may give load errors of its own;
    // read-only must come with a line saying why, and only then.
    bool said = false;
    for (const std::string& line : errors) said = said || line.find("loaded read-only") != std::string::npos;
    const bool explained = said == locales[i]->ReadOnly();
    if (!explained) {
      ++counts->unexplained;
      Problem(std::string(ISOS[i]) + (locales[i]->ReadOnly() ? " read-only" : " editable") +
              (errors.empty() ? ", no load error" : ", load error: " + errors[0]));
    }
    Marked(locales[i], i, versions[i]);
  }
  if (versions[0] < 0 || versions[1] < 0 || versions[2] < 0 || versions[0] >= VERSIONS) {
    ++counts->lost;
    Problem("a file of no version");
    return false;
  }
  if (versions[0] != versions[1] || versions[1] != versions[2]) {
    ++counts->mixed;
    Problem("versions " + std::to_string(versions[0]) + " " + std::to_string(versions[1]) + " " +
            std::to_string(versions[2]));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) return 2;
  const std::string root = argv[1];
  const bool saver = std::string(argv[3]) == "saver";
  const uid_t uid = static_cast<uid_t>(std::atoi(argv[4]));
  const gid_t gid = static_cast<gid_t>(std::atoi(argv[5]));
  const int fd = open(argv[2], O_RDWR);
  void* mem = fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(OmCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mem == MAP_FAILED) return 2;
  counts = static_cast<OmCounts*>(mem);
  const gid_t groups[] = {gid, GROUP};
  if (setgroups(2, groups) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return 1;
  umask(static_cast<mode_t>(std::strtol(argv[6], nullptr, 8)));
  std::mt19937 random(static_cast<unsigned>(std::atoi(argv[7])));
  for (;;) {
    Locale* locales[3] = {};
    int versions[3] = {-1, -1, -1};
    const bool opened = Open(root, locales, versions);
    if (saver && opened && !locales[0]->ReadOnly() && !locales[1]->ReadOnly() && !locales[2]->ReadOnly()) {
      const int v = static_cast<int>(random() % VERSIONS);
      const char* step = "renaming the tokens";
      try {
        for (size_t i = 0; i < 3; ++i) {
          int was = -1;
          if (Token* token = Marked(locales[i], i, was)) token->Name(MARKED[i] + std::to_string(v));
        }
        step = "saving";
        ObtainZem()->Save();
        ++counts->saves;
      } catch (const Exception& e) {
        // A wait for the folders that ran out (the engine's saves hold them
        // in turn) is no fault.
        const std::string what = e.what();
        if (what.find("TV error -802") != std::string::npos) {
          ++counts->saves_waited;
        } else if (what.find("TV error -6005") != std::string::npos) {
          // The engine's members write without taking the files' locks: a
          // file replaced under this member's lock is refused, rightly.
          ++counts->saves_replaced;
        } else {
          ++counts->saves_refused;
          Problem(std::string("a save was refused, ") + step + ": " + what);
        }
      }
    }
    ReleaseZem();
    usleep(static_cast<useconds_t>(random() % 20000));
  }
}
