// What every kind's Run does around its engine call, in one scope:
//   1. the definition must be valid: ExceptionConstraintViolated "Definition
//      is not valid" otherwise;
//   2. the head box is answered with null, nothing run (Proceed() false);
//   3. a box type the kind has no box for: ExceptionInvalidInput "Node type is
//      not valid for this definition";
//   4. the locale is made current.
// Then the scope owns, until it goes, the run's result record, the pool
// block of its token array and the Output being built: each is freed on
// every way out, a throw included, unless the Output is handed out.
#pragma once

#include <functional>
#include <memory>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/kinds/KindTraits.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "tvpp/Output.h"

namespace TVPP {

class RunScope {
 public:
  RunScope(const DefinitionImp& definition, const NodeType& type, const KindTraits& traits);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  // False for the head box: Run answers null.
  bool Proceed() const { return proceed_; }

  // The record init makes (init (Record**) -> status), freed by release
  // (Record*) when the scope goes; a failure throws ExceptionSingle, a
  // record missing without a status "Out of memory".
  template <class Record, class Init, class Release>
  Record* MakeRecord(Init&& init, Release release) {
    Record* record = nullptr;
    const int status = init(&record);
    if (record) freeRecord_ = [record, release] { release(record); };
    ZxCheck(session_, status);
    if (!record) throw ExceptionSingleImp(source_, MSG_OUT_OF_MEMORY);
    return record;
  }

  // A pool block of bytes for the run's token array, zeroed; "Out of
  // memory" when the pool gives none.
  void* Tokens(unsigned bytes);

  // The Output being built; handed out by Release.
  template <class O>
  O* Keep(O* output) {
    output_.reset(output);
    return output;
  }
  Output* Release() { return output_.release(); }

 private:
  zx_session_info_* session_;
  const char* source_;
  bool proceed_ = true;
  std::function<void()> freeRecord_;
  void* tokens_ = nullptr;
  std::unique_ptr<Output> output_;
};

}  // namespace TVPP
