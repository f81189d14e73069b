/*
 * Runs a shared list of procedures once, back to front.
 */
#include "platform/core/program_end.h"

#include "platform/core/procedure_list.h"

namespace plat {

namespace {

ProcedureList& procedures() {
  static ProcedureList list;
  return list;
}

}  // namespace

void atProgramEnd(void (*procedure)()) { procedures().add(procedure); }

void runProgramEnd() {
  // Emptied before the calls: a procedure registered meanwhile waits for another run.
  const auto list = procedures().take();
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

}  // namespace plat
