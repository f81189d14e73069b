/*
 * Runs the registered procedures in order, keeping them for the next turn.
 */
#include "platform/core/program_idle.h"

#include "platform/core/procedure_list.h"

namespace plat {

namespace {

ProcedureList& procedures() {
  static ProcedureList list;
  return list;
}
thread_local bool t_running = false;

}  // namespace

void atIdle(void (*procedure)()) { procedures().add(procedure); }

void runIdle() {
  // A procedure that re-enters the event loop would otherwise start the list again inside itself.
  if (t_running) return;
  t_running = true;
  for (std::size_t i = 0; auto* procedure = procedures().at(i); ++i) procedure();
  t_running = false;
}

}  // namespace plat
