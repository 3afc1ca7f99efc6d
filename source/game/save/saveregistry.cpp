// saveregistry.cpp: the participant ring and its registration in file order.
#include "saveregistry.h"

namespace {

// The do-nothing head of the ring. Pointing at itself makes an empty ring, so appending needs no
// null checks, and a walk ends on returning to it.
struct Sentinel final : SaveParticipant {
    Sentinel() { prev = next = this; }
    void Save() override {}
    void Load() override {}
};
Sentinel sentinel;

}  // namespace

// Following next from here visits the participants in the order they were appended, which is file
// order.
SaveParticipant *const saveParticipants = &sentinel;

// Links p in just before the sentinel, which is the tail of the ring. The order of calls therefore
// decides where p's record sits in the file.
void AppendSaveParticipant(SaveParticipant *p)
{
    p->next = &sentinel;
    p->prev = sentinel.prev;
    sentinel.prev->next = p;
    sentinel.prev = p;
}

void RegisterSaveParticipants(void)
{
    static SaveParticipant *(*const factories[])(void) = {
        NewWorldSaver,    NewWorldObjectsSaver, NewSwitchesSaver, NewMoveSectorSaver, NewLightingSaver,
        NewRandomSaver,   NewAnimsSaver,        NewStatusSaver,   NewViewSaver,       NewRegenSaver,
        NewPlayerSaver,   NewWeaponsSaver,      NewBulletsSaver,  NewGrenadesSaver,   NewAnubisSaver,
        NewSpiderSaver,   NewWaspSaver,         NewRunListSaver,  NewRatSaver,        NewMummySaver,
        NewLionSaver,     NewFishSaver,         NewLavaCreatureSaver, NewRexSaver,    NewRoachSaver,
        NewScorpSaver,    NewSetSaver,          NewQueenSaver,    NewRaSaver,         NewSnakeSaver,
        NewBubblesSaver,
    };
    // A ring that already holds anything means registration has happened, so a second call adds
    // nothing.
    if (sentinel.next != &sentinel)
        return;   // registered once per run
    // A factory that returns null is skipped, and the rest keep their order.
    for (auto factory : factories)
        if (SaveParticipant *p = factory())
            AppendSaveParticipant(p);
}
