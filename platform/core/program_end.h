#pragma once
// What a program does as it ends, however its event loop was left: by its own close, or by SIGTERM
// or SIGHUP (a desktop logging out, a closed terminal), which leave the loop without the close the
// windows make. The pieces that hold files register here, platform itself knowing no file of the
// suite's; the programs' start (plat::startProgram) runs them once the loop is left and the windows
// are gone.
namespace plat {

// Registers a procedure to run at the program's end, once however often it is registered.
void atProgramEnd(void (*procedure)());
// Runs the registered procedures, the last registered first, and forgets them.
void runProgramEnd();

}  // namespace plat
