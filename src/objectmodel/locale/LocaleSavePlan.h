// What one save of the knowledge base will write, settled before the first
// write, so that a save writes every file a change must reach or none.
//
// The locales walk the tree as the save will (LocaleImp::PlanSave), each
// entering what it would write: a deep locale its own file, a shallow one
// its file when the changes it would take alter it.  Whatever cannot be
// written is entered as a refusal, with its reason: a read-only locale a
// change must reach, a file another holder has locked, a folder that takes
// no writes.  The lock of every shallow file to be written is taken here and
// held until the plan ends, so that no other process takes it between the
// check and the write.
//
// Once the plan holds no refusal, Keep records the save in the engine's save
// journal, which sets every target's present bytes aside: should a write
// fail, PutBack returns each target to what it was (a file that did not
// exist is removed again); Commit makes the new set stand once every write
// succeeded.  A crash between the two leaves the journal, and the next load
// of a locale (by any process) puts every target back.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tarvex82.h"

namespace TVPP {

class LocaleSavePlan {
 public:
  explicit LocaleSavePlan(zx_session_info_* session) : session_(session) {}
  // Frees the locks held; a save still open is put back.
  ~LocaleSavePlan();
  LocaleSavePlan(const LocaleSavePlan&) = delete;
  LocaleSavePlan& operator=(const LocaleSavePlan&) = delete;

  // A deep locale writes target (and removes superseded, when not empty).
  void WriteDeep(const std::string& iso, const std::string& target, const std::string& superseded);
  // A shallow locale writes its file (the engine's name for it): its lock is
  // taken now and held; a refusal when it cannot be.
  void WriteShallow(const std::string& iso, const std::string& fileName);
  void Refuse(const std::string& iso, const std::string& reason);

  // Every locale entered once (a locale reached twice is planned once).
  bool FirstVisit(const std::string& iso) { return visited_.insert(iso).second; }
  bool Refused() const { return !refusals_.empty(); }
  // ExceptionMultiple "Locales could not be saved; nothing was written",
  // one line per refusal ("<ISO>: <reason>").
  [[noreturn]] void ThrowRefusals() const;
  const std::vector<std::string>& Targets() const { return targets_; }

  // Sets the targets' present bytes aside (ExceptionSingle when one cannot be).
  void Keep();
  // Every target back as it was; what cannot be put back is left to the
  // next recovery.
  void PutBack();
  // The new set stands; ExceptionSingle, with every target put back, when
  // that cannot be recorded.
  void Commit();

 private:
  void Target(const std::string& iso, const std::string& path);

  zx_session_info_* session_;
  std::set<std::string> visited_;
  std::vector<std::string> refusals_;
  std::vector<std::string> targets_;
  zx_save_journal* journal_ = nullptr;
  std::vector<zx_lock*> locks_;
};

// Tests only: of the locale files a save writes, the one after the next
// count fails as an engine write failure would.  A negative count (the
// default) injects nothing.
void LocaleWriteFailAfter(int count);
// Called before each write of a locale file; throws the injected failure.
void LocaleWriteAttempt(const std::string& path);

}  // namespace TVPP
