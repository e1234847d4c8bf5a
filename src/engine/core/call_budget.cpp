// The time backstop of a call: coarse looks at the clocks, and the stop.
#include "engine/core/call_budget.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "engine/core/fault.h"
#include "engine/core/sess.h"

namespace zx {

namespace {

constexpr int MSG_CALL_STOPPED = 1487;  // CPU ms taken, ms a call may take

int64_t clock_ns(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The wall clock of the looks: the coarse one where there is one (a few ns
// a read), which lags the true time by at most its resolution.
#ifdef CLOCK_MONOTONIC_COARSE
constexpr clockid_t WALL = CLOCK_MONOTONIC_COARSE;
#else
constexpr clockid_t WALL = CLOCK_MONOTONIC;
#endif

int64_t wall_resolution() {
  static const int64_t ns = [] {
    timespec t{};
    return clock_getres(WALL, &t) == 0 ? static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec : 0;
  }();
  return ns;
}

// Every counter spent, their own warnings taken as given: the stop's
// warning says why the rest finds nothing.
void call_stop(zx_session_info_& s, uint64_t used, uint64_t limit) {
  call_budget& c = s.call;
  c.stopped = true;
  c.rounds_left = 0;
  c.expressions.left = 0;
  c.expressions.spent = true;
  c.parse_steps = 0;
  c.parse_reported = true;
  c.keyed_runs = 0;
  c.keyed_reported = true;
  c.similar_steps = 0;
  c.similar_reported = true;
  ZX_REPORT(&s, W_CALL_STOPPED, MSG_CALL_STOPPED, static_cast<long long>(used / 1000000),
            static_cast<long long>(limit / 1000000));
}

}  // namespace

bool call_clock_look(zx_session_info_& s) {
  call_budget& c = s.call;
  if (c.stopped) return false;
  c.rounds_left = CALL_CLOCK_ROUNDS;
  call_clock& k = c.clock;
  const int64_t now = clock_ns(WALL);
  if (!k.looked) {
    k.looked = true;
    k.wall_first = now;
    k.wall_next = now + CALL_CPU_FIRST_NS;
    return true;
  }
  if (now < k.wall_next) return true;
  const int64_t cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID);
  if (!k.cpu_read) {
    k.cpu_read = true;
    k.cpu_first = cpu;
    // The wall time since the first look stands for CPU time only up to the
    // window the first look opened: past it the thread waited (a loaded
    // machine, a lock), and time spent waiting is never taken for work.
    k.before = std::min<int64_t>(now - k.wall_first, CALL_CPU_FIRST_NS) + wall_resolution();
  }
  const uint64_t used = static_cast<uint64_t>(std::max<int64_t>(cpu - k.cpu_first + k.before, 0));
  const uint64_t limit = fault_backstop() ? fault_backstop() : CALL_CPU_NS;
  if (used < limit) {
    // The CPU clock runs no faster than the wall clock (which lags): it
    // cannot reach the limit before then.
    const uint64_t wait = std::min<uint64_t>(limit - used, std::numeric_limits<int64_t>::max() - now);
    k.wall_next = now + static_cast<int64_t>(wait);
    return true;
  }
  call_stop(s, used, limit);
  return false;
}

static_assert((CALL_STEPS_PER_ROUND & (CALL_STEPS_PER_ROUND - 1)) == 0, "the matcher shifts by it");

void call_backstop_wire(zx_session_info_& s) {
  rx::step_budget& b = s.call.expressions;
  b.rounds = &s.call.rounds_left;
  b.steps_per_round = CALL_STEPS_PER_ROUND;
  b.look = [](void* caller) { return call_clock_look(*static_cast<zx_session_info_*>(caller)); };
  b.caller = &s;
}

void call_budget_scale(call_budget& c, uint32_t k) {
  auto times = [k](uint64_t n) {
    return n > std::numeric_limits<uint64_t>::max() / k ? std::numeric_limits<uint64_t>::max() : n * k;
  };
  c.phonetics_steps = times(c.phonetics_steps);
  c.expressions.left = times(c.expressions.left);
  c.parse_steps = times(c.parse_steps);
  c.similar_steps = times(c.similar_steps);
  c.keyed_runs = static_cast<int32_t>(std::min<uint64_t>(times(static_cast<uint64_t>(c.keyed_runs)),
                                                         std::numeric_limits<int32_t>::max()));
}

}  // namespace zx
