// Generated adversarial expressions (tests/support/rx_generator.h), each run
// as the one rule of a chopper and as the one element of a regexlib, one
// engine call each, on texts of 1 KB it nearly matches: what one call can
// cost whatever expression a knowledge base holds.
//
//   rx_adversarial [--count N] [--seed S] [--from I] [--jobs J] [--cap-ms MS]
//                  [--worst K] [--again K] [--rounds R] [--texts near,run,prose,worst]
//                  [--ways chop,regexlib]
//   rx_adversarial --sets [--counts 100,1000,4000] [--count N] [--seed S] [--from I] [--rounds R]
//                                          rule sets (see run_sets)
//   rx_adversarial --only I [--seed S]     one expression, call by call
//   rx_adversarial --only I --expression E [--text T] [--rounds R]
//                                          E in place of expression I (its
//                                          texts made for E), or the text T
//                                          (\x{..} for any character)
//
// Expressions from..from+count-1 of the seed (default 10,000 from 0, seed
// 1) are shared among J worker processes (default 1), each pinned to a core
// of its own from the affinity it was started with (run it under taskset).
// A call that runs past --cap-ms of CPU time (default 20,000) is stopped
// with its worker, counted as capped at that time, and the worker goes on
// from the next call.  Times are given as wall time and as the thread's CPU
// time: on a machine shared with other work the CPU time is the measure.
//
// The report: a table by the construct each expression was built around
// and one by the text (its kind, and the recipe of a worst text): calls,
// those ending with warning 4101, those charged over twenty times their
// work, the median and worst ms, the worst with and without 4101, the
// median and dearest ns of CPU time a charged step, and where the dearest
// step was; then the worst and the dearest call of each construct with
// its expression, the worst expressions, the calls dearest per charged
// step (what the budget would cost spent whole at their rate), the
// cheapest calls that spent the whole budget, and a last line of figures:
// the worst ms a call, with and without 4101; the calls that ended with
// it; the spread of ns of CPU time per charged step over calls that
// charged at least 1% of the budget; the CPU ms of the calls that spent
// the whole budget; and the median and spread of the worst calls measured
// again (--again of the worst expressions, the worst and the dearest a
// step of each construct, --rounds times each, one after another in one
// worker: the sweep's own times are samples taken beside other work).
// Each worker first makes the calls a process makes once (see
// trial::warm_up), so that no measured call pays for them.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/rx_texts.h"
#include "support/rx_trial.h"

namespace {

struct options {
  uint64_t seed = 1;
  uint64_t from = 0;
  uint64_t count = 10000;
  int jobs = 1;
  double cap_ms = 20000;
  int worst = 25;
  int again = 12;  // the worst calls measured again
  int rounds = 5;  // times each
  int64_t only = -1;
  std::string expression;  // in place of the generated one (--only)
  std::string text;        // in place of the generated texts (--only), spelled
  std::vector<rxgen::subject_kind> texts{std::begin(rxgen::subject_kinds), std::end(rxgen::subject_kinds)};
  std::vector<rxgen::way> ways = {rxgen::way::chop, rxgen::way::regexlib};
  bool sets = false;
  bool count_given = false;
  std::vector<size_t> counts = {100, 1000, 4000};  // rules a set (--sets)
};

// One call's record, as a worker reports it.
struct record {
  uint64_t index = 0;
  int way = 0;
  int text = 0;
  int status = 0;
  uint64_t steps = 0;
  bool warned = false, spent = false;
  double ms = 0, cpu_ms = 0;
  bool capped = false, crashed = false;
};

// A whole line to fd (a pipe; writes of a line are atomic).
void put(int fd, const char* line) {
  for (size_t at = 0, n = std::strlen(line); at < n;) {
    const ssize_t w = ::write(fd, line + at, n - at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) _exit(2);
    at += static_cast<size_t>(w);
  }
}

void pin_to(int nth) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  int seen = 0;
  const int count = CPU_COUNT(&allowed);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && seen++ == nth % count) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
      return;
    }
}

// The cap on the CPU time of the call that follows (0: none).
void arm(double ms) {
  itimerval t{};
  t.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  t.it_value.tv_usec = static_cast<suseconds_t>((ms - static_cast<double>(t.it_value.tv_sec) * 1000) * 1000);
  setitimer(ITIMER_PROF, &t, nullptr);
}

// A worker: the expressions from index first on (every jobs-th), the calls
// of the first from call skip on.  Writes "B index way text" before each
// call and "R index way text status steps warned spent ms cpu_ms" after,
// "F index chop regexlib" for an expression either way refused.
[[noreturn]] void work(const options& o, int fd, int worker, uint64_t first, size_t skip) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // no worker outlives the run
  pin_to(worker);
  signal(SIGPROF, SIG_DFL);
  rxgen::trial t;
  if (!t.ok()) _exit(3);
  t.warm_up();
  char line[256];
  for (uint64_t i = first; i < o.from + o.count; i += static_cast<uint64_t>(o.jobs)) {
    const rxgen::generated g = rxgen::expression_at(o.seed, i);
    const rxgen::trial::taken taken = t.set(g.text);
    if (taken.chop != 0 || taken.regexlib != 0) {
      std::snprintf(line, sizeof line, "F %" PRIu64 " %d %d\n", i, taken.chop, taken.regexlib);
      put(fd, line);
    }
    size_t call = 0;
    for (size_t k = 0; k < o.texts.size(); ++k) {
      const std::string text = rxgen::subject(g, o.texts[k], i);
      for (rxgen::way w : o.ways) {
        if (call++ < skip) continue;
        if ((w == rxgen::way::chop ? taken.chop : taken.regexlib) != 0) continue;
        const int wn = static_cast<int>(w), tn = static_cast<int>(o.texts[k]);
        std::snprintf(line, sizeof line, "B %" PRIu64 " %d %d\n", i, wn, tn);
        put(fd, line);
        arm(o.cap_ms);
        const rxgen::call_outcome c = t.run(w, text);
        arm(0);
        std::snprintf(line, sizeof line, "R %" PRIu64 " %d %d %d %" PRIu64 " %d %d %.4f %.4f\n", i, wn, tn, c.status,
                      c.steps, c.warned, c.spent, c.ms, c.cpu_ms);
        put(fd, line);
      }
    }
    skip = 0;
  }
  _exit(0);
}

struct worker_state {
  pid_t pid = -1;
  int fd = -1;
  std::string pending;  // a line not ended yet
  bool begun = false;   // a call begun and not reported
  record current;
  size_t calls_done = 0;  // of the current expression
  uint64_t index = 0;     // the expression under way
};

size_t call_number(const options& o, const record& r) {
  size_t n = 0;
  for (size_t k = 0; k < o.texts.size(); ++k)
    for (rxgen::way w : o.ways) {
      if (static_cast<int>(o.texts[k]) == r.text && static_cast<int>(w) == r.way) return n;
      ++n;
    }
  return n;
}

void spawn(const options& o, worker_state& ws, int worker, uint64_t first, size_t skip) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    work(o, fds[1], worker, first, skip);
  }
  ::close(fds[1]);
  ws.pid = pid;
  ws.fd = fds[0];
  ws.pending.clear();
  ws.begun = false;
  ws.index = first;
}

struct refused {
  uint64_t index;
  int chop, regexlib;
};

void run_all(const options& o, std::vector<record>& records, std::vector<refused>& refusals) {
  std::vector<worker_state> workers(static_cast<size_t>(o.jobs));
  for (int w = 0; w < o.jobs; ++w) spawn(o, workers[static_cast<size_t>(w)], w, o.from + static_cast<uint64_t>(w), 0);
  size_t alive = workers.size();
  uint64_t done_expressions = 0;
  const size_t per_expression = o.texts.size() * o.ways.size();
  while (alive > 0) {
    std::vector<pollfd> fds;
    for (const worker_state& ws : workers)
      if (ws.fd >= 0) fds.push_back({ws.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("poll");
      std::exit(1);
    }
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const size_t wn = static_cast<size_t>(
          std::find_if(workers.begin(), workers.end(), [&](const worker_state& ws) { return ws.fd == p.fd; }) -
          workers.begin());
      worker_state& ws = workers[wn];
      char buf[65536];
      const ssize_t n = ::read(ws.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        ws.pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = ws.pending.find('\n')) != std::string::npos) {
          const std::string line = ws.pending.substr(0, nl);
          ws.pending.erase(0, nl + 1);
          record r;
          int warned = 0, spent = 0;
          if (line[0] == 'B' && std::sscanf(line.c_str(), "B %" SCNu64 " %d %d", &r.index, &r.way, &r.text) == 3) {
            if (r.index != ws.index) {
              ws.index = r.index;
              ws.calls_done = 0;
            }
            ws.current = r;
            ws.begun = true;
          } else if (line[0] == 'R' &&
                     std::sscanf(line.c_str(), "R %" SCNu64 " %d %d %d %" SCNu64 " %d %d %lf %lf", &r.index, &r.way,
                                 &r.text, &r.status, &r.steps, &warned, &spent, &r.ms, &r.cpu_ms) == 9) {
            r.warned = warned != 0;
            r.spent = spent != 0;
            records.push_back(r);
            ws.begun = false;
            ws.calls_done = call_number(o, r) + 1;
            if (ws.calls_done == per_expression && ++done_expressions % 500 == 0)
              std::fprintf(stderr, "%" PRIu64 " expressions\n", done_expressions);
          } else if (line[0] == 'F') {
            refused f{};
            if (std::sscanf(line.c_str(), "F %" SCNu64 " %d %d", &f.index, &f.chop, &f.regexlib) == 3)
              refusals.push_back(f);
          }
        }
        continue;
      }
      // The worker ended: done, or stopped in a call.
      ::close(ws.fd);
      ws.fd = -1;
      int status = 0;
      waitpid(ws.pid, &status, 0);
      if (!ws.begun) {
        --alive;
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
          std::fprintf(stderr, "worker %zu ended with status %d\n", wn, status);
        continue;
      }
      record r = ws.current;
      r.capped = WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF;
      r.crashed = !r.capped;
      r.ms = r.cpu_ms = o.cap_ms;
      records.push_back(r);
      std::fprintf(stderr, "expression %" PRIu64 " %s: %s\n", r.index, rxgen::way_name(static_cast<rxgen::way>(r.way)),
                   r.capped ? "capped" : "crashed");
      const size_t next = call_number(o, r) + 1;
      if (next < per_expression)
        spawn(o, ws, static_cast<int>(wn), r.index, next);
      else if (r.index + static_cast<uint64_t>(o.jobs) < o.from + o.count)
        spawn(o, ws, static_cast<int>(wn), r.index + static_cast<uint64_t>(o.jobs), 0);
      else
        --alive;
    }
  }
}

// Each expression's worst call, the worst first.
std::vector<const record*> worst_by_expression(const std::vector<record>& records) {
  std::map<uint64_t, const record*> by_index;
  for (const record& r : records) {
    const record*& w = by_index[r.index];
    if (!w || r.ms > w->ms) w = &r;
  }
  std::vector<const record*> order;
  for (const auto& [index, r] : by_index) order.push_back(r);
  std::stable_sort(order.begin(), order.end(), [](const record* a, const record* b) { return a->ms > b->ms; });
  return order;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

std::string shown(const std::string& text, size_t most) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(c));
      out += esc;
    } else {
      out += c;
    }
  }
  return out.size() > most ? out.substr(0, most) + "..." : out;
}

// A text as its printable ASCII, every other character as \x{..}: the
// whole of it, to be made again.
std::string spelled(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t len = std::min(rxgen::detail::char_length(c), text.size() - at);
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1Fu : len == 3 ? c & 0x0Fu : c & 0x07u;
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
    if (cp >= 0x20 && cp < 0x7F && cp != '\\') {
      out += static_cast<char>(cp);
    } else {
      char esc[16];
      std::snprintf(esc, sizeof esc, "\\x{%X}", cp);
      out += esc;
    }
    at += len;
  }
  return out;
}

// The text a call ran on, as a name: its kind, and the recipe of a worst
// text.
std::string text_name(const options& o, const record& r) {
  return rxgen::subject_label(rxgen::expression_at(o.seed, r.index), static_cast<rxgen::subject_kind>(r.text),
                              r.index);
}

// ns of CPU time a charged step.
double rate(const record& r) { return r.cpu_ms * 1e6 / static_cast<double>(r.steps); }

// What a step stands for: the budget spent whole in 120 ms.
const double budget_ns_per_step = 120e6 / static_cast<double>(zx::CALL_EXPRESSION_STEPS);

// A call that spent the whole budget doing less than a twentieth of the
// work it stands for: charged over twenty times its work.
bool charged_far_over(const record& r) {
  return r.spent && !r.capped && !r.crashed && rate(r) < budget_ns_per_step / 20;
}

// The figures of a group of calls (a construct, a recipe of text).
struct group_figures {
  size_t calls = 0, warned = 0, capped = 0;
  size_t over = 0;  // calls charged_far_over
  double worst = 0, worst_warned = 0, worst_unwarned = 0;
  double worst_uncharged = 0;        // calls that charged under 1% of the budget (or were stopped)
  std::vector<double> ms, per_step;  // the last: ns of CPU time a charged step
  const record* worst_call = nullptr;
  const record* dearest = nullptr;  // the dearest a charged step
  void add(const record& r, bool charged) {
    ++calls;
    ms.push_back(r.ms);
    if (!worst_call || r.ms > worst) worst_call = &r;
    worst = std::max(worst, r.ms);
    if (r.capped) ++capped;
    over += charged_far_over(r);
    if (r.warned) {
      ++warned;
      worst_warned = std::max(worst_warned, r.ms);
    } else if (!r.capped && !r.crashed) {
      worst_unwarned = std::max(worst_unwarned, r.ms);
    }
    if (charged) {
      per_step.push_back(rate(r));
      if (!dearest || rate(r) > rate(*dearest)) dearest = &r;
    } else {
      worst_uncharged = std::max(worst_uncharged, r.ms);
    }
  }
};

void print_groups(const options& o, const char* what, const std::map<std::string, group_figures>& groups) {
  std::printf("%-16s %6s %6s %6s %6s %9s %9s %9s %9s %9s %8s %8s  %s\n", what, "calls", "4101", ">20x", "capped",
              "median_ms", "worst_ms", "w_4101_ms", "w_other", "w_<1%_ms", "ns/step", "ns/step",
              "dearest step: seed:index way text");
  std::printf("%-16s %6s %6s %6s %6s %9s %9s %9s %9s %9s %8s %8s\n", "", "", "", "", "", "", "", "", "", "", "median",
              "worst");
  for (const auto& [name, f] : groups) {
    std::string where = "-";
    if (f.dearest) {
      char at[64];
      std::snprintf(at, sizeof at, "%" PRIu64 ":%" PRIu64 " %s ", o.seed, f.dearest->index,
                    rxgen::way_name(static_cast<rxgen::way>(f.dearest->way)));
      where = at + text_name(o, *f.dearest);
    }
    std::printf("%-16s %6zu %6zu %6zu %6zu %9.3f %9.1f %9.1f %9.1f %9.1f %8.3f %8.3f  %s\n", name.c_str(), f.calls,
                f.warned, f.over, f.capped, quantile(f.ms, 0.5), f.worst, f.worst_warned, f.worst_unwarned, f.worst_uncharged,
                quantile(f.per_step, 0.5), quantile(f.per_step, 1), where.c_str());
  }
}

// The sweep's report; its figures are returned for the last line.
std::string report(const options& o, const std::vector<record>& records, const std::vector<refused>& refusals) {
  const double budget = static_cast<double>(zx::CALL_EXPRESSION_STEPS);
  std::vector<double> per_step, spent_ms;
  double worst = 0, worst_cpu = 0, worst_warned = 0, worst_unwarned = 0;
  size_t warned = 0, spent = 0, capped = 0, crashed = 0, failed = 0;
  std::vector<const record*> charged;  // calls that charged at least 1% of the budget
  std::map<std::string, group_figures> constructs, texts;
  for (const record& r : records) {
    const rxgen::generated g = rxgen::expression_at(o.seed, r.index);
    const bool weighed = !r.capped && !r.crashed && static_cast<double>(r.steps) >= budget / 100;
    constructs[g.family].add(r, weighed);
    texts[text_name(o, r)].add(r, weighed);
    worst = std::max(worst, r.ms);
    worst_cpu = std::max(worst_cpu, r.cpu_ms);
    if (r.capped) ++capped;
    if (r.crashed) ++crashed;
    if (!r.capped && !r.crashed && r.status < 0) ++failed;  // a call that gave a failure status
    if (r.warned) {
      ++warned;
      worst_warned = std::max(worst_warned, r.ms);
    } else if (!r.capped && !r.crashed) {  // a stopped call's warning is not known
      worst_unwarned = std::max(worst_unwarned, r.ms);
    }
    if (r.spent) {
      ++spent;
      spent_ms.push_back(r.cpu_ms);
    }
    if (weighed) {
      per_step.push_back(rate(r));
      charged.push_back(&r);
    }
  }
  // ns a charged step (calls that charged at least 1% of the budget):
  // the budget spent whole at the dearest rate is the worst a call can cost.
  std::printf("by the construct an expression was built around (ms wall time; ns/step of CPU time over calls that "
              "charged 1%% of the budget or more; >20x: calls that spent the budget at under %.3f ns a step, a "
              "twentieth of what a step stands for):\n",
              budget_ns_per_step / 20);
  print_groups(o, "construct", constructs);
  std::printf("\nby the text:\n");
  print_groups(o, "text", texts);
  auto line = [&o](const record& r) {
    const rxgen::generated g = rxgen::expression_at(o.seed, r.index);
    const char* mark = r.capped ? "+ capped" : r.crashed ? " CRASHED" : "";
    std::printf("%9.1f%s %9.1f %-8s %-16s %9" PRIu64 " %-4s %" PRIu64 ":%" PRIu64 " %-10s %s\n", r.ms, mark, r.cpu_ms,
                rxgen::way_name(static_cast<rxgen::way>(r.way)), text_name(o, r).c_str(), r.steps,
                r.warned ? "4101" : "-", o.seed, r.index, g.family, shown(g.text, 400).c_str());
  };
  const char* const columns = "(ms, cpu ms, way, text, steps charged, 4101, seed:index, construct, expression)";
  std::printf("\nthe worst call of each construct %s:\n", columns);
  for (const auto& [name, f] : constructs) line(*f.worst_call);
  std::printf("\nthe dearest call a charged step of each construct (ns a step, then as above):\n");
  for (const auto& [name, f] : constructs)
    if (f.dearest) {
      std::printf("%7.3f ", rate(*f.dearest));
      line(*f.dearest);
    }
  const std::vector<const record*> order = worst_by_expression(records);
  std::printf("\nthe worst expressions, by their worst call %s:\n", columns);
  for (size_t k = 0; k < order.size() && k < static_cast<size_t>(o.worst); ++k) line(*order[k]);
  // The dearest a charged step, one call an expression: the constructions
  // the charges weigh too lightly, whatever their time in this sweep.
  std::stable_sort(charged.begin(), charged.end(), [](const record* a, const record* b) { return rate(*a) > rate(*b); });
  std::printf(
      "\nthe dearest calls a charged step, one an expression (ns a step, ms to spend the budget whole at that rate, "
      "then as above):\n");
  std::vector<uint64_t> listed;
  for (size_t k = 0; k < charged.size() && listed.size() < static_cast<size_t>(o.worst); ++k) {
    if (std::find(listed.begin(), listed.end(), charged[k]->index) != listed.end()) continue;
    listed.push_back(charged[k]->index);
    std::printf("%7.3f %8.1f ", rate(*charged[k]), rate(*charged[k]) * budget / 1e6);
    line(*charged[k]);
  }
  // The cheapest calls that spent the whole budget, one an expression:
  // those charged most over their work.
  std::vector<const record*> over;
  for (const record& r : records)
    if (r.spent && !r.capped && !r.crashed) over.push_back(&r);
  std::stable_sort(over.begin(), over.end(), [](const record* a, const record* b) { return rate(*a) < rate(*b); });
  std::printf("\nthe cheapest calls that spent the whole budget, one an expression (ns a step, then as above):\n");
  listed.clear();
  for (size_t k = 0; k < over.size() && listed.size() < static_cast<size_t>(o.worst); ++k) {
    if (std::find(listed.begin(), listed.end(), over[k]->index) != listed.end()) continue;
    listed.push_back(over[k]->index);
    std::printf("%7.4f ", rate(*over[k]));
    line(*over[k]);
  }
  size_t far_over = 0;
  for (const record& r : records) far_over += charged_far_over(r);
  if (!refusals.empty()) {
    std::printf("\nrefused (seed:index chop regexlib):");
    for (size_t k = 0; k < refusals.size() && k < 20; ++k)
      std::printf(" %" PRIu64 ":%" PRIu64 " %d %d;", o.seed, refusals[k].index, refusals[k].chop, refusals[k].regexlib);
    std::printf("\n");
  }
  char figures[640];
  std::snprintf(
      figures, sizeof figures,
      "expressions=%" PRIu64
      " calls=%zu worst_ms=%.1f worst_cpu_ms=%.1f worst_warned_ms=%.1f worst_unwarned_ms=%.1f "
      "warned=%zu spent=%zu over_20x=%zu ns_per_step_min=%.3f ns_per_step_median=%.3f ns_per_step_max=%.3f "
      "spent_ms_min=%.1f spent_ms_median=%.1f spent_ms_max=%.1f capped=%zu crashed=%zu failed=%zu refused=%zu",
      o.count, records.size(), worst, worst_cpu, worst_warned, worst_unwarned, warned, spent, far_over,
      quantile(per_step, 0),
      quantile(per_step, 0.5), quantile(per_step, 1), quantile(spent_ms, 0), quantile(spent_ms, 0.5),
      quantile(spent_ms, 1), capped, crashed, failed, refusals.size());
  return figures;
}

// The worst calls again, one after another in one worker, each --rounds
// times: the sweep ran beside other work, so its times are samples.  The
// calls are the worst of the worst expressions and of each family, and the
// worst that ended without 4101.  Prints them by median and returns the
// figures for the last line.
std::string measure_again(const options& o, const std::vector<record>& records) {
  std::vector<const record*> chosen;
  auto choose = [&chosen](const record* r) {
    if (r && std::find(chosen.begin(), chosen.end(), r) == chosen.end()) chosen.push_back(r);
  };
  const std::vector<const record*> order = worst_by_expression(records);
  for (size_t k = 0; k < order.size() && k < static_cast<size_t>(o.again); ++k) choose(order[k]);
  std::map<std::string, const record*> family_worst;
  const record* unwarned = nullptr;
  for (const record& r : records) {
    const record*& f = family_worst[rxgen::expression_at(o.seed, r.index).family];
    if (!f || r.ms > f->ms) f = &r;
    if (!r.warned && (!unwarned || r.ms > unwarned->ms)) unwarned = &r;
  }
  for (const auto& [name, r] : family_worst) choose(r);
  choose(unwarned);
  // And the dearest a charged step of each construct.
  const double budget = static_cast<double>(zx::CALL_EXPRESSION_STEPS);
  std::map<std::string, const record*> dearest;
  for (const record& r : records) {
    if (r.capped || r.crashed || static_cast<double>(r.steps) < budget / 100) continue;
    const record*& d = dearest[rxgen::expression_at(o.seed, r.index).family];
    if (!d || rate(r) > rate(*d)) d = &r;
  }
  for (const auto& [name, r] : dearest) choose(r);
  struct again {
    const record* r;
    std::vector<double> ms, cpu;
    uint64_t steps = 0;
    bool warned = false, capped = false;
  };
  std::vector<again> rows;
  for (const record* r : chosen) rows.push_back({r, {}, {}});
  for (size_t next = 0; next < rows.size();) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      ::close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      pin_to(0);
      signal(SIGPROF, SIG_DFL);
      rxgen::trial t;
      t.warm_up();
      char line[160];
      for (size_t k = next; k < rows.size(); ++k) {
        const record& r = *rows[k].r;
        const rxgen::generated g = rxgen::expression_at(o.seed, r.index);
        t.set(g.text);
        const std::string text = rxgen::subject(g, static_cast<rxgen::subject_kind>(r.text), r.index);
        for (int round = 0; round < o.rounds; ++round) {
          std::snprintf(line, sizeof line, "B %zu\n", k);
          put(fds[1], line);
          arm(o.cap_ms);
          const rxgen::call_outcome c = t.run(static_cast<rxgen::way>(r.way), text);
          arm(0);
          std::snprintf(line, sizeof line, "R %zu %.4f %.4f %" PRIu64 " %d\n", k, c.ms, c.cpu_ms, c.steps, c.warned);
          put(fds[1], line);
        }
      }
      _exit(0);
    }
    ::close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    size_t current = next;
    char line[160];
    while (in && std::fgets(line, sizeof line, in)) {
      size_t k = 0;
      double ms = 0, cpu = 0;
      uint64_t steps = 0;
      int warned = 0;
      if (std::sscanf(line, "B %zu", &k) == 1) current = k;
      if (std::sscanf(line, "R %zu %lf %lf %" SCNu64 " %d", &k, &ms, &cpu, &steps, &warned) == 5 && k < rows.size()) {
        rows[k].ms.push_back(ms);
        rows[k].cpu.push_back(cpu);
        rows[k].steps = steps;
        rows[k].warned = warned != 0;
      }
    }
    if (in) std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
    rows[current].capped = true;
    next = current + 1;
  }
  std::printf(
      "\nthe worst calls again, %d rounds in one worker (median cpu ms [min, max], median wall ms [min, "
      "max], steps charged, 4101, way, text, seed:index, family, expression):\n",
      o.rounds);
  // The worst by the median of its CPU time, with that time's spread; and
  // the worst median of wall time.
  double worst_cpu = 0, cpu_lo = 0, cpu_hi = 0, worst_wall = 0;
  for (const again& a : rows) {
    const rxgen::generated g = rxgen::expression_at(o.seed, a.r->index);
    auto at = [&](const std::vector<double>& v, double q) { return a.capped ? o.cap_ms : quantile(v, q); };
    const double cpu = at(a.cpu, 0.5);
    if (cpu >= worst_cpu) {
      worst_cpu = cpu;
      cpu_lo = at(a.cpu, 0);
      cpu_hi = at(a.cpu, 1);
    }
    worst_wall = std::max(worst_wall, at(a.ms, 0.5));
    std::printf("%9.1f%s [%.1f, %.1f] %9.1f [%.1f, %.1f] %9" PRIu64 " %-4s %-8s %-16s %" PRIu64 ":%" PRIu64
                " %-10s %s\n",
                at(a.cpu, 0.5), a.capped ? "+ capped" : "", at(a.cpu, 0), at(a.cpu, 1), at(a.ms, 0.5), at(a.ms, 0),
                at(a.ms, 1), a.steps, a.warned ? "4101" : "-", rxgen::way_name(static_cast<rxgen::way>(a.r->way)),
                text_name(o, *a.r).c_str(), o.seed, a.r->index, g.family,
                shown(g.text, 300).c_str());
  }
  std::printf(
      "\nthe dearest a charged step of each construct, again (construct, median ns a step [min, max], median cpu ms, "
      "steps charged, 4101, way, text, seed:index, expression):\n");
  double dearest_rate = 0;
  for (const auto& [name, r] : dearest) {
    const again* a = nullptr;
    for (const again& row : rows)
      if (row.r == r) a = &row;
    if (!a || a->capped || a->cpu.empty() || a->steps == 0) continue;
    const double steps = static_cast<double>(a->steps);
    const double mid = quantile(a->cpu, 0.5) * 1e6 / steps;
    dearest_rate = std::max(dearest_rate, mid);
    std::printf("%-11s %8.3f [%.3f, %.3f] %9.1f %9" PRIu64 " %-4s %-8s %-16s %" PRIu64 ":%" PRIu64 " %s\n", name.c_str(),
                mid, quantile(a->cpu, 0) * 1e6 / steps, quantile(a->cpu, 1) * 1e6 / steps, quantile(a->cpu, 0.5),
                a->steps, a->warned ? "4101" : "-", rxgen::way_name(static_cast<rxgen::way>(r->way)),
                text_name(o, *r).c_str(), o.seed, r->index,
                shown(rxgen::expression_at(o.seed, r->index).text, 300).c_str());
  }
  char figures[256];
  std::snprintf(figures, sizeof figures,
                "again_worst_cpu_ms=%.1f again_worst_cpu_min_ms=%.1f again_worst_cpu_max_ms=%.1f "
                "again_worst_wall_ms=%.1f again_dearest_ns_per_step=%.3f",
                worst_cpu, cpu_lo, cpu_hi, worst_wall, dearest_rate);
  return figures;
}

// A text spelled as spelled() writes it: \x{..} for any character.
std::string unspelled(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    const size_t close = text.find('}', at);
    if (text.compare(at, 3, "\\x{") == 0 && close != std::string::npos) {
      out += rxgen::utf8(static_cast<uint32_t>(std::strtoul(text.c_str() + at + 3, nullptr, 16)));
      at = close;
    } else {
      out += text[at];
    }
  }
  return out;
}

// One expression, call by call, in this process: for reproducing a report
// (each call --rounds times, the median CPU time given).
int run_one(const options& o) {
  rxgen::generated g = rxgen::expression_at(o.seed, static_cast<uint64_t>(o.only));
  if (!o.expression.empty()) {
    g.text = o.expression;
    g.family = "given";
  }
  std::printf("%" PRIu64 ":%" PRId64 " %s %s\n", o.seed, o.only, g.family, g.text.c_str());
  rxgen::trial t;
  if (!t.ok()) return 1;
  t.warm_up();
  const rxgen::trial::taken taken = t.set(g.text);
  std::printf("taken: chop %d regexlib %d\n", taken.chop, taken.regexlib);
  if (taken.chop != 0 || taken.regexlib != 0) {
    int code = 0;
    char text[4100];
    if (zx_error_info_get(t.session(), &code, text) == 0) std::printf("  the last error: %d %s\n", code, text);
  }
  std::vector<std::pair<std::string, std::string>> texts;  // name, text
  if (!o.text.empty()) texts.emplace_back("given", unspelled(o.text));
  for (rxgen::subject_kind k : o.text.empty() ? o.texts : std::vector<rxgen::subject_kind>{})
    texts.emplace_back(rxgen::subject_label(g, k, static_cast<uint64_t>(o.only)),
                       rxgen::subject(g, k, static_cast<uint64_t>(o.only)));
  for (const auto& [name, text] : texts) {
    std::printf("%s text (%zu bytes): %s\n", name.c_str(), text.size(), spelled(text).c_str());
    for (rxgen::way w : o.ways) {
      if ((w == rxgen::way::chop ? taken.chop : taken.regexlib) != 0) continue;
      std::vector<double> cpu;
      rxgen::call_outcome c;
      for (int round = 0; round < o.rounds; ++round) {
        c = t.run(w, text);
        cpu.push_back(c.cpu_ms);
      }
      const double mid = quantile(cpu, 0.5);
      std::printf("  %-8s cpu %9.3f ms [%.3f, %.3f]  steps %10" PRIu64 "  %7.3f ns/step  status %d%s%s\n",
                  rxgen::way_name(w), mid, quantile(cpu, 0), quantile(cpu, 1), c.steps,
                  c.steps ? mid * 1e6 / static_cast<double>(c.steps) : 0.0, c.status, c.warned ? "  4101" : "",
                  c.spent ? "  spent" : "");
    }
  }
  return 0;
}

// Rule sets, one call each way (the chopper of the rules, the regexlib of
// the elements), each --rounds times in this process (run it pinned to a
// core): every rule shape that a search cannot stand for
// (rxgen::rule_shapes) and all of them mixed, on their worst text of 1 KB;
// and copies of each of --count generated expressions (from --from of
// --seed), on their worst and near texts.  Each set at each size of
// --counts.  The report: a line a call (median CPU ms and its spread,
// steps charged, 4101, ns of CPU time a charged step), then by family the
// worst call and the dearest ns a charged step (calls that charged 1% of
// the budget or more), and a last line of figures.
int run_sets(const options& o) {
  rxgen::trial t;
  if (!t.ok()) return 1;
  t.warm_up();
  struct family {
    std::string name;
    std::function<std::vector<std::string>(size_t)> rules;
    std::vector<std::pair<std::string, std::string>> texts;  // name, text
  };
  std::vector<family> families;
  const std::string run = rxgen::rule_shape_text(1024);
  for (const rxgen::rule_shape& shape : rxgen::rule_shapes)
    families.push_back({shape.name, [&shape](size_t n) { return rxgen::shape_rules(shape, n); }, {{"run", run}}});
  families.push_back({"mixed", [](size_t n) { return rxgen::mixed_shape_rules(n); }, {{"run", run}}});
  for (uint64_t i = o.from; i < o.from + o.count; ++i) {
    const rxgen::generated g = rxgen::expression_at(o.seed, i);
    char name[64];
    std::snprintf(name, sizeof name, "%" PRIu64 ":%" PRIu64 " %s", o.seed, i, g.family);
    families.push_back({name, [x = g.text](size_t n) { return rxgen::numbered_copies(x, n); },
                        {{rxgen::subject_label(g, rxgen::subject_kind::worst, i),
                          rxgen::subject(g, rxgen::subject_kind::worst, i)},
                         {"near", rxgen::subject(g, rxgen::subject_kind::near, i)}}});
  }
  const double budget = static_cast<double>(zx::CALL_EXPRESSION_STEPS);
  struct worst {
    double ms = 0, rate = 0;
    std::string where, dearest;
  };
  std::map<std::string, worst> by_family;
  double worst_ms = 0, dearest_rate = 0;
  std::printf("rule sets: %d rounds a call (family, rules, way, text, median cpu ms [min, max], steps, 4101, "
              "ns/step)\n",
              o.rounds);
  for (const family& f : families)
    for (size_t count : o.counts) {
      const rxgen::trial::taken taken = t.set_many(f.rules(count));
      for (const auto& [text_name, text] : f.texts)
        for (rxgen::way w : o.ways) {
          if ((w == rxgen::way::chop ? taken.chop : taken.regexlib) != 0) continue;
          std::vector<double> cpu;
          rxgen::call_outcome c;
          for (int round = 0; round < o.rounds; ++round) {
            c = t.run(w, text);
            cpu.push_back(c.cpu_ms);
          }
          const double mid = quantile(cpu, 0.5);
          const double per_step = c.steps ? mid * 1e6 / static_cast<double>(c.steps) : 0;
          const bool weighed = static_cast<double>(c.steps) >= budget / 100;
          std::printf("%-28s %5zu %-8s %-14s %9.3f [%.3f, %.3f] %9" PRIu64 " %-4s %7.3f\n", f.name.c_str(), count,
                      rxgen::way_name(w), text_name.c_str(), mid, quantile(cpu, 0), quantile(cpu, 1), c.steps,
                      c.warned ? "4101" : "-", per_step);
          std::fflush(stdout);
          char where[160];
          std::snprintf(where, sizeof where, "%zu %s %s", count, rxgen::way_name(w), text_name.c_str());
          worst& fw = by_family[f.name];
          if (mid > fw.ms) {
            fw.ms = mid;
            fw.where = where;
          }
          if (weighed && per_step > fw.rate) {
            fw.rate = per_step;
            fw.dearest = where;
          }
          worst_ms = std::max(worst_ms, mid);
          if (weighed) dearest_rate = std::max(dearest_rate, per_step);
        }
    }
  std::printf("\nby family (worst median cpu ms, where; dearest ns a charged step, where):\n");
  for (const family& f : families) {
    const worst& fw = by_family[f.name];
    std::printf("%-28s %9.3f  %-28s %7.3f  %s\n", f.name.c_str(), fw.ms, fw.where.c_str(), fw.rate,
                fw.dearest.c_str());
  }
  std::printf("\nfigures: sets_worst_cpu_ms=%.1f sets_dearest_ns_per_step=%.3f\n", worst_ms, dearest_rate);
  return 0;
}

bool parse(int argc, char** argv, options& o) {
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    const char* v = k + 1 < argc ? argv[k + 1] : nullptr;
    auto number = [&](auto& to) {
      if (!v) return false;
      to = static_cast<std::remove_reference_t<decltype(to)>>(std::strtod(v, nullptr));
      ++k;
      return true;
    };
    if (a == "--seed") {
      if (!v) return false;
      o.seed = std::strtoull(v, nullptr, 10);
      ++k;
    } else if (a == "--from") {
      if (!v) return false;
      o.from = std::strtoull(v, nullptr, 10);
      ++k;
    } else if (a == "--count") {
      if (!number(o.count)) return false;
      o.count_given = true;
    } else if (a == "--jobs") {
      if (!number(o.jobs) || o.jobs < 1) return false;
    } else if (a == "--cap-ms") {
      if (!number(o.cap_ms)) return false;
    } else if (a == "--worst") {
      if (!number(o.worst)) return false;
    } else if (a == "--again") {
      if (!number(o.again)) return false;
    } else if (a == "--rounds") {
      if (!number(o.rounds) || o.rounds < 1) return false;
    } else if (a == "--expression" && v) {
      o.expression = v;
      ++k;
    } else if (a == "--text" && v) {
      o.text = v;
      ++k;
    } else if (a == "--sets") {
      o.sets = true;
    } else if (a == "--counts" && v) {
      o.counts.clear();
      for (const char* at = v; *at;) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(at, &end, 10);
        if (end == at) return false;
        o.counts.push_back(n);
        at = *end == ',' ? end + 1 : end;
      }
      ++k;
    } else if (a == "--only") {
      if (!number(o.only)) return false;
    } else if (a == "--texts" && v) {
      o.texts.clear();
      for (rxgen::subject_kind kind : rxgen::subject_kinds)
        if (std::strstr(v, rxgen::subject_name(kind))) o.texts.push_back(kind);
      ++k;
    } else if (a == "--ways" && v) {
      o.ways.clear();
      for (rxgen::way w : rxgen::ways)
        if (std::strstr(v, rxgen::way_name(w))) o.ways.push_back(w);
      ++k;
    } else {
      return false;
    }
  }
  return !o.texts.empty() && !o.ways.empty();
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(
        stderr,
        "usage: %s [--count N] [--seed S] [--from I] [--jobs J] [--cap-ms MS] [--worst K] [--again K] [--rounds R]\n"
        "          [--texts near,run,prose,worst] [--ways chop,regexlib] [--only I [--expression E] [--text T]]\n"
        "          [--sets [--counts 100,1000,4000]]\n",
        argv[0]);
    return 2;
  }
  if (o.only >= 0) return run_one(o);
  if (o.sets) {
    if (!o.count_given) o.count = 10;  // generated sets: fewer than single expressions by default
    return run_sets(o);
  }
  std::printf("rx_adversarial: seed %" PRIu64 ", expressions %" PRIu64 "..%" PRIu64
              ", %zu texts x %zu ways a piece, "
              "%d workers, calls capped at %.0f ms of CPU time\n",
              o.seed, o.from, o.from + o.count - 1, o.texts.size(), o.ways.size(), o.jobs, o.cap_ms);
  std::vector<record> records;
  std::vector<refused> refusals;
  run_all(o, records, refusals);
  const std::string sweep = report(o, records, refusals);
  const std::string again = o.again > 0 ? measure_again(o, records) : std::string();
  std::printf("\nfigures: %s %s\n", sweep.c_str(), again.c_str());
  return 0;
}
