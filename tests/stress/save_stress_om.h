// What the object-model members of the save stress run count, in a file
// that save_stress maps and each save_stress_om process maps again (they
// run the object model over the shared engine, so they are programs of
// their own).
#pragma once

#include <atomic>

struct OmCounts {
  std::atomic<long> opens, mixed, lost, refused, unexplained, saves, saves_refused, saves_waited, saves_replaced;
  char first_problem[512];
  std::atomic<int> problem_taken;
};
