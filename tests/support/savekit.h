// savekit.h: the save participants of the creatures, the run-list, the queen, the ra, the
// snakes and the bubbles, in the full save's order, for the tests, a fuzz target and its
// seeds. Each participant object is made once and kept for the run, as the registry keeps its
// own (they are never freed).
#pragma once
#include <cstdint>
#include <iterator>

#include "saveregistry.h"

struct CreatureSaveEntry {
    const char *name;
    SaveParticipant *(*factory)(void);
};
inline constexpr CreatureSaveEntry kCreatureSaves[] = {
    {"anubis", NewAnubisSaver}, {"spider", NewSpiderSaver},      {"wasp", NewWaspSaver},
    {"runlist", NewRunListSaver}, {"rat", NewRatSaver},          {"mummy", NewMummySaver},
    {"lion", NewLionSaver},     {"fish", NewFishSaver},          {"lava", NewLavaCreatureSaver},
    {"rex", NewRexSaver},       {"roach", NewRoachSaver},        {"scorp", NewScorpSaver},
    {"set", NewSetSaver},       {"queen", NewQueenSaver},        {"ra", NewRaSaver},
    {"snake", NewSnakeSaver},   {"bubbles", NewBubblesSaver},
};
constexpr int32_t kCreatureSaveCount = int32_t(std::size(kCreatureSaves));

// The participant made by the factory (a plain array, not a container, so it outlives the
// leak check at exit).
inline SaveParticipant *creatureSaver(SaveParticipant *(*factory)(void))
{
    static SaveParticipant *(*factories[kCreatureSaveCount + 8])(void);
    static SaveParticipant *made[kCreatureSaveCount + 8];
    int32_t i = 0;
    while (i < kCreatureSaveCount + 8 && factories[i] && factories[i] != factory) i++;
    if (i == kCreatureSaveCount + 8) return nullptr;
    if (!factories[i]) factories[i] = factory, made[i] = factory();
    return made[i];
}
