// servicetables.h: every table of services and function pointers that the game and the engine
// call through, walked entry by entry, so the program's start-up can be checked to have
// filled each entry it should (entries left empty on purpose are declared with their table).
#pragma once
#include "servicetable.h"

// Visits every entry of every table, in a fixed order.
void VisitServiceTables(ServiceEntryVisitor visit, void *user);
