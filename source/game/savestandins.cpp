// savestandins.cpp: participants of modules whose save records are not written yet. Each
// factory here gives none (the registry skips it) until the module's own definition replaces it.
#include "saveregistry.h"

