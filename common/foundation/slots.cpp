/*
 * Defines the suite's slot table, zero-filled so that each slot starts closed.
 */
#include "common/foundation/slots.h"

std::array<std::int16_t, 256> Gbl_FileNo{};
