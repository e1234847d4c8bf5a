// A test program that kills a child at its n-th file step: every link,
// unlink, rename, fsync and write of the engine and the object model passes
// through the program's own definitions first (kill_steps.cpp), which count
// the steps and raise SIGKILL at the one asked for.
#pragma once

namespace killsteps {

// Armed in the child only: the step at which it dies (0: none, the steps
// are only counted), and the steps seen so far.
extern bool armed;
extern int killAt;
extern int stepsSeen;

}  // namespace killsteps
