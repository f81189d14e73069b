#pragma once
// What a program does at its idle moments: its event loop about to wait for the clerk (the programs
// keep no timers or threads of their own). The pieces that hold files register here, platform
// itself knowing no file of the suite's; the programs' start (plat::startProgram) runs them each
// time the loop is about to wait. A procedure must cost next to nothing where it has nothing to do:
// the loop waits many times a second.
namespace plat {

// Registers a procedure to run at the program's idle moments, once however often it is registered.
void atIdle(void (*procedure)());
// Runs the registered procedures in the order they were registered. A call made while one runs
// (a procedure that shows a window spins the loop) returns at once.
void runIdle();

}  // namespace plat
