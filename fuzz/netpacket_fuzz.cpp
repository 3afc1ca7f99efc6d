// netpacket_fuzz.cpp: one datagram, as read from a known player, fed to a transport whose
// players are set up. The first byte chooses the machine: 0 the head of a three-player
// master-slave game (the datagram from player 1), 1 a slave of it (from the head), 2 the
// last of three peers (from player 1). The transport has no socket, so nothing is sent.
// Whatever the bytes, the counters stay ordered, the game stays within 16 players and every
// message delivered afterwards fits a datagram.
#include <arpa/inet.h>
#include <new>

#include "fuzz_common.h"
#include "netudp.h"

static int64_t fixedClock(void *) { return 1000000; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t role = fuzz::takeSelector(data, size) % 3;
    // The transport is 8.7 MB, nearly all of it message bytes that a slot reads only up to its
    // length: it is made once and built again in place for each input (the constructor resets
    // every count, length and player), not allocated anew (14-35 inputs a second).
    static NetTransport *const t = new NetTransport();
    t->~NetTransport();
    new (t) NetTransport();
    t->clock       = fixedClock;
    t->pumpEvents  = nullptr;
    t->resolve     = nullptr;
    t->playerCount = 3;
    t->mode        = role == 2 ? kNetPeerToPeer : kNetMasterSlave;
    t->myPlayer    = role == 0 ? 0 : role == 1 ? 1 : 2;
    t->connected   = 1;
    t->ringNext[0] = 1, t->ringNext[1] = 2, t->ringNext[2] = -1;
    for (int32_t p = 0; p < 3; p++) {
        if (p == t->myPlayer) continue;
        t->peers[p].address = htonl(0x7F000001);
        t->peers[p].port    = htons(uint16_t(40000 + p));
    }
    const int32_t from = role == 1 ? 0 : 1;
    // Messages to the sender, for its acknowledgements to act on.
    const uint8_t message[3] = {1, 2, 3};
    for (int32_t i = 0; i < 20; i++)
        if (t->mmulti_QueuePacket(from, message, 1 + i % 3) != 0) abort();

    t->ProcessDatagram(from, t->peers[from].address, t->peers[from].port, data, int32_t(size));

    if (t->playerCount < 1 || t->playerCount > kNetMaxPlayers) abort();
    if (t->myPlayer < 0 || t->myPlayer >= t->playerCount) abort();
    for (const NetPeer &p : t->peers)
        if (p.out.oldestUnacked > p.out.nextSequence || p.out.nextSequence - p.out.oldestUnacked > kNetRingSize) abort();
    uint8_t buffer[kNetMaxMessage];
    int32_t player = -1, delivered = 0;
    while (int32_t n = t->mmulti_Pump(&player, buffer)) {
        if (n < 1 || n > kNetMaxMessage || player != from) abort();
        if (++delivered > int32_t(size / 7)) abort();   // a record takes at least 7 bytes
    }
    return 0;
}
