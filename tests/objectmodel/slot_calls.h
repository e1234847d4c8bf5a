// What the suites do with the slot list (DefinitionSlots.h): call any slot
// with default arguments, tell whether a definition answers it, and give a
// test kind a trivial answer to every slot a kind must supply.  The rows name
// TVPP's types unqualified: expand TVPP_SLOT_TRIVIAL where they are visible.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Output.h"
#include "tvpp/StartEndPair.h"

namespace tvpptest {

// A default value of any slot result, void included.
template <class T>
T SlotDefault() {
  if constexpr (!std::is_void_v<T>) return T{};
}

// Inside a test kind: every slot the base leaves to the kinds, answered with
// a default value and nothing else (Clone gives null, Destroy does nothing:
// the test owns the object).  The test kind still supplies the Definition
// interface.
#define TVPP_SLOT_TRIVIAL(number, policy, kinds, result, name, params, qual) \
  TVPP_SLOT_TRIVIAL_##policy(result, name, params, qual)
#define TVPP_SLOT_TRIVIAL_KIND(result, name, params, qual) \
  result name params qual override { return ::tvpptest::SlotDefault<result>(); }
#define TVPP_SLOT_TRIVIAL_NA(result, name, params, qual)
#define TVPP_SLOT_TRIVIAL_BASE(result, name, params, qual)
#define TVPP_SLOT_TRIVIAL_BASE_PROTECTED(result, name, params, qual)
#define TVPP_SLOT_TRIVIAL_DESTRUCTOR(result, name, params, qual)
#define TVPP_SLOT_TRIVIAL_COVARIANT(result, name, params, qual)

// What a slot hands out is ended here.
template <class R>
void DisposeSlotResult(R& result) {
  if constexpr (std::is_same_v<R, TVPP::Output*>)
    delete result;
  else if constexpr (std::is_same_v<R, TVPP::CategoryLikelihoodImp*>)
    TVPP::PoolDestroy(result);
  else
    (void)result;
}

// What a slot fills into an argument for the caller to end is ended here
// (the match-code windows).
template <class A>
void DisposeSlotArgument(A& argument) {
  if constexpr (std::is_same_v<A, TVPP::MatchcodePositions>) {
    for (auto& entry : argument)
      for (TVPP::StartEndPair* pair : entry.second) TVPP::PoolDestroy(pair);
    argument.clear();
  } else {
    (void)argument;
  }
}

template <class F>
struct DefaultCall;
template <class R, class... P>
struct DefaultCall<R(P...)> {
  // Calls method with a default value for every parameter (empty texts and
  // lists, 0, false, null pointers).
  template <class Method>
  static void Call(Method method, TVPP::DefinitionImp& definition) {
    std::tuple<std::remove_cv_t<std::remove_reference_t<P>>...> arguments{};
    std::apply(
        [&](auto&... a) {
          // Ended also when the call throws half-way.
          struct Arguments {
            std::tuple<decltype(a)&...> held;
            ~Arguments() {
              std::apply([](auto&... each) { (DisposeSlotArgument(each), ...); }, held);
            }
          } guard{std::tie(a...)};
          if constexpr (std::is_void_v<R>) {
            (definition.*method)(a...);
          } else {
            R result = (definition.*method)(a...);
            DisposeSlotResult(result);
          }
        },
        arguments);
  }
};

// A caller for every public slot that is not a kind's own (not applicable
// or with a base answer).
struct SlotCaller {
  unsigned number;
  void (*call)(TVPP::DefinitionImp& definition);
};

#define TVPP_SLOT_CALLER(number, policy, kinds, result, name, params, qual) \
  TVPP_SLOT_CALLER_##policy(number, result, name, params, qual)
#define TVPP_SLOT_CALLER_NA(number, result, name, params, qual)                                       \
  {number, [](TVPP::DefinitionImp& d) {                                                               \
     DefaultCall<result params>::Call(static_cast<result(TVPP::DefinitionImp::*) params qual>(        \
                                          &TVPP::DefinitionImp::name),                                \
                                      d);                                                             \
   }},
#define TVPP_SLOT_CALLER_BASE(number, result, name, params, qual) TVPP_SLOT_CALLER_NA(number, result, name, params, qual)
#define TVPP_SLOT_CALLER_KIND(number, result, name, params, qual)
#define TVPP_SLOT_CALLER_BASE_PROTECTED(number, result, name, params, qual)
#define TVPP_SLOT_CALLER_DESTRUCTOR(number, result, name, params, qual)
#define TVPP_SLOT_CALLER_COVARIANT(number, result, name, params, qual)

inline const std::vector<SlotCaller>& SlotCallers() {
  using namespace TVPP;
  static const std::vector<SlotCaller> callers{TVPP_DEFINITION_SLOTS(TVPP_SLOT_CALLER)};
  return callers;
}

// Whether the definition answers the slot: false exactly when the call
// throws the base's not-applicable failure; any other outcome (a value, an
// engine failure, a refused argument) is an answer.
inline bool SlotAnswers(TVPP::DefinitionImp& definition, const SlotCaller& caller) {
  try {
    caller.call(definition);
  } catch (const TVPP::ExceptionConstraintViolatedImp& e) {
    return !(e.Message() == std::string("Error: ") + TVPP::MSG_NOT_APPLICABLE &&
             std::string(e.Source()) == "ImplementDefinition");
  } catch (...) {
  }
  return true;
}

// The not-applicable slots a definition of type answers against those its
// rows name it in: the names of the slots where the two differ.  (Slots with
// a base answer always answer, so only the not-applicable ones can tell.)
inline std::vector<std::string> SlotsAnsweredAgainstTheList(TVPP::DefinitionImp& definition,
                                                            TVPP::DefinitionType type) {
  std::vector<std::string> differing;
  for (const SlotCaller& caller : SlotCallers()) {
    const TVPP::DefinitionSlot& slot = TVPP::DEFINITION_SLOTS[caller.number];
    if (slot.policy != TVPP::SlotPolicy::NotApplicable) continue;
    if (SlotAnswers(definition, caller) != slot.SuppliedBy(type))
      differing.push_back(std::to_string(slot.number) + " " + slot.name);
  }
  return differing;
}

}  // namespace tvpptest
