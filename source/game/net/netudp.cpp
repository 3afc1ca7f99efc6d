// netudp.cpp: the message protocol of the UDP transport: queueing, building data datagrams
// with their acknowledgements, reading and checking datagrams, the handshake and delivery
// in order.
#include "netudp.h"

#include <arpa/inet.h>
#include <cstring>

#include "log.h"
#include "netcrc.h"

static uint16_t getU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
static int32_t  getI32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
static void     putU16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
static void     putI32(uint8_t *p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}
static int32_t  slotOf(int64_t sequence) { return int32_t(sequence & (kNetRingSize - 1)); }

// ---- queueing and sending -----------------------------------------------------------

void NetTransport::advanceOldest(PeerSendQueue &q)
{
    while (q.oldestUnacked < q.nextSequence && q.slots.length[slotOf(q.oldestUnacked)] == 0) q.oldestUnacked++;
}

int32_t NetTransport::mmulti_QueuePacket(int32_t player, const uint8_t *data, int32_t n)
{
    if (playerCount < 2 || player < 0 || player >= kNetMaxPlayers) return -1;
    // A message that cannot fit one datagram would hold back every later one for good.
    if (!data || n <= 0 || n > kNetMaxMessage) return -1;
    PeerSendQueue &q = peers[player].out;
    advanceOldest(q);
    // The slot of the next sequence still holds an unacknowledged message: the ring is full.
    if (q.nextSequence - q.oldestUnacked >= kNetRingSize) return -1;
    const int32_t slot   = slotOf(q.nextSequence);
    q.slots.length[slot] = int16_t(n);
    memcpy(q.slots.data[slot], data, size_t(n));
    q.nextSequence++;
    if (peers[player].address) mmulti_FlushPeer(player);
    return 0;
}

void NetTransport::mmulti_FlushIfReady(int32_t player)
{
    if (player >= 0 && player < kNetMaxPlayers && peers[player].address) mmulti_FlushPeer(player);
}

void NetTransport::mmulti_FlushPeer(int32_t player)
{
    if (player < 0 || player >= kNetMaxPlayers) return;
    NetPeer      &peer = peers[player];
    const int64_t now  = mmulti_GetTimeMs();
    if (now < peer.lastSendMs) peer.lastSendMs = now;   // the clock went backwards
    if (now - peer.lastSendMs < 1000 / packetRate) return;
    peer.lastSendMs = now;

    uint8_t d[kNetMaxDatagram];
    memset(d, 0, sizeof d);
    // What this machine holds from that player: the next sequence it will deliver and a bit
    // for each later one already here.
    const PeerReceiveRing &in = peer.in;
    putI32(d + 2, in.nextSequence);
    for (int32_t k = 0; k < kNetAckBits; k++)
        if (in.slots.length[slotOf(int64_t(in.nextSequence) + k)]) d[6 + k / 8] |= uint8_t(1 << (k % 8));

    // Every unacknowledged message goes out again in every datagram, oldest first.
    PeerSendQueue &q = peer.out;
    advanceOldest(q);
    int32_t at = kNetRecordsStart;
    for (int32_t s = q.oldestUnacked; s < q.nextSequence; s++) {
        const int32_t length = q.slots.length[slotOf(s)];
        if (!length) continue;
        if (at + kNetRecordHeader + length > kNetRecordsEnd) break;
        putU16(d + at, uint32_t(length));
        putI32(d + at + 2, s);
        memcpy(d + at + kNetRecordHeader, q.slots.data[slotOf(s)], size_t(length));
        at += kNetRecordHeader + length;
    }
    putU16(d + at, 0);
    const int32_t length = at + 2;
    putU16(d, uint32_t(length));
    putU16(d + length, NetCrc16(d, length));
    if (natfree.active && !natfree_IsAccounted(player)) return;
    mmulti_SendRaw(player, d, length + 2);
}

void NetTransport::sendHello(void)
{
    uint8_t d[kNetHelloSize];
    putU16(d, kNetHelloSize - 2);
    putI32(d + 2, -1);
    d[6] = kNetHello;
    putU16(d + 7, NetCrc16(d, 7));
    peers[ringHead].lastSendMs = mmulti_GetTimeMs();
    mmulti_SendRaw(ringHead, d, kNetHelloSize);
}

void NetTransport::sendWelcome(int32_t player)
{
    uint8_t d[kNetWelcomeSize];
    putU16(d, kNetWelcomeSize - 2);
    putI32(d + 2, -1);
    d[6] = kNetWelcome;
    d[7] = uint8_t(player);
    d[8] = uint8_t(playerCount);
    putU16(d + 9, NetCrc16(d, 9));
    mmulti_SendRaw(player, d, kNetWelcomeSize);
}

// ---- receiving ----------------------------------------------------------------------

void NetTransport::ProcessDatagram(int32_t from, uint32_t address, uint16_t port, const uint8_t *bytes, int32_t n)
{
    if (from < 0 || from >= kNetMaxPlayers) return;
    // From an unknown sender only a hello to the head is looked at: that is how players
    // join. Anything else from it is dropped unread.
    const bool unknown = from == myPlayer;
    if (unknown && !(isHead() && playerCount >= 2 && n == kNetHelloSize)) return;
    // The length field must describe exactly the datagram read, and the CRC must match.
    if (n < 8 || n > kNetMaxDatagram) return;
    const int32_t length = getU16(bytes);
    if (length + 2 != n || getU16(bytes + length) != NetCrc16(bytes, length)) return;

    if (getI32(bytes + 2) == -1) {
        if (n == kNetHelloSize && bytes[6] == kNetHello) {
            if (isHead() && playerCount >= 2) takeHello(address, port);
        } else if (n == kNetWelcomeSize && bytes[6] == kNetWelcome && !unknown) {
            takeWelcome(from, bytes[7], bytes[8]);
        }
        return;
    }
    if (unknown || n < kNetEmptyDatagram) return;
    takeData(from, bytes, n);
}

void NetTransport::takeHello(uint32_t address, uint16_t port)
{
    int32_t player = -1;
    for (int32_t i = 1; i < playerCount && player < 0; i++)
        if (peers[i].address == address && peers[i].port == port) player = i;
    for (int32_t i = 1; i < playerCount && player < 0; i++)
        if (!peers[i].address) player = i;
    if (player < 0) return;   // every place is taken by someone else
    peers[player].address = address;
    peers[player].port    = port;
    sendWelcome(player);
    if (natfree.active && !natfree.heard[player]) {
        logPrintf("natfree: heard from player %d\n", player);
        natfree.heard[player] = 1;
    } else {
        const uint8_t *a = reinterpret_cast<const uint8_t *>(&address);   // network order: first byte first
        logPrintf("mmulti: player %d connected! (%d.%d.%d.%d:%d)\n", player, a[0], a[1], a[2], a[3], ntohs(port));
    }
}

void NetTransport::takeWelcome(int32_t from, int32_t number, int32_t count)
{
    // Only the head this machine was told about gives out numbers, and only numbers of
    // players other than the head that fit the count. A welcome counts at most 15 players,
    // one fewer than the tables hold: one that counts 16 is ignored like any count past it.
    if (isHead() || from != ringHead) return;
    if (count < 2 || count > kNetMaxWelcomeCount || number < 1 || number >= count) return;
    myPlayer    = number;
    playerCount = count;
    linkRing();
    connected = 1;
    if (natfree.active) {
        logPrintf("natfree: heard from player %d (head).\n", ringHead);
        natfree.heard[ringHead] = 1;
    }
}

void NetTransport::takeData(int32_t from, const uint8_t *bytes, int32_t n)
{
    // Every record must lie inside the datagram and the list must end with its 0 before the
    // CRC; nothing is taken from a datagram that breaks either.
    const int32_t end = n - 2;   // offset of the CRC
    int32_t       at  = kNetRecordsStart;
    for (;;) {
        if (at + 2 > end) return;
        const int32_t size = getU16(bytes + at);
        if (!size) break;
        if (size > kNetMaxMessage || at + kNetRecordHeader + size + 2 > end) return;
        at += kNetRecordHeader + size;
    }
    if (at + 2 != end) return;

    // Acknowledgements: a base cannot pass what was queued, and a bit only counts for a
    // message still outstanding (an older bit may name a slot now holding a newer message).
    PeerSendQueue &q    = peers[from].out;
    int64_t        base = getI32(bytes + 2);
    if (base > q.nextSequence) base = q.nextSequence;
    for (; q.oldestUnacked < base; q.oldestUnacked++) q.slots.length[slotOf(q.oldestUnacked)] = 0;
    for (int32_t k = 0; k < kNetAckBits; k++) {
        const int64_t s = base + k;
        if (s < q.oldestUnacked || s >= q.nextSequence) continue;
        if (bytes[6 + k / 8] & (1 << (k % 8))) q.slots.length[slotOf(s)] = 0;
    }

    // Records: only sequences inside the incoming window, each taken once.
    PeerReceiveRing &in = peers[from].in;
    for (at = kNetRecordsStart; getU16(bytes + at); at += kNetRecordHeader + getU16(bytes + at)) {
        const int32_t size     = getU16(bytes + at);
        const int64_t sequence = getI32(bytes + at + 2);
        if (sequence < in.nextSequence || sequence >= int64_t(in.nextSequence) + kNetRingSize) continue;
        const int32_t slot = slotOf(sequence);
        if (in.slots.length[slot]) continue;
        memcpy(in.slots.data[slot], bytes + at + kNetRecordHeader, size_t(size));
        in.slots.length[slot] = int16_t(size);
    }
}

// ---- pumping and delivery -----------------------------------------------------------

int32_t NetTransport::deliverFrom(int32_t player, int32_t *out, uint8_t *buffer)
{
    if (player < 0 || player >= kNetMaxPlayers || player == myPlayer) return 0;
    PeerReceiveRing &in = peers[player].in;
    const int32_t    slot   = slotOf(in.nextSequence);
    const int32_t    length = in.slots.length[slot];
    if (!length) return 0;
    memcpy(buffer, in.slots.data[slot], size_t(length));
    in.slots.length[slot] = 0;
    in.nextSequence++;
    if (out) *out = player;
    if (natfree.active && !natfree.allAccounted && player == natfree.waitingFor && !natfree.heardByMessage[player]) {
        logPrintf("natfree: heard from player %d.\n", player);
        natfree.heardByMessage[player] = 1;
        natfree_NextPlayer();
    }
    return length;
}

int32_t NetTransport::deliverNext(int32_t *player, uint8_t *buffer)
{
    if (isHead()) {
        for (int32_t p = ringNext[ringHead]; p >= 0; p = ringNext[p])
            if (int32_t n = deliverFrom(p, player, buffer)) return n;
        return 0;
    }
    if (mode == kNetPeerToPeer) {
        for (int32_t p = ringHead; p >= 0; p = ringNext[p])
            if (int32_t n = deliverFrom(p, player, buffer)) return n;
        return 0;
    }
    return deliverFrom(ringHead, player, buffer);
}

int32_t NetTransport::mmulti_Pump(int32_t *player, uint8_t *buffer)
{
    if (connected) {
        if (mode == kNetMasterSlave && !isHead()) {
            mmulti_FlushIfReady(ringHead);
        } else {
            for (int32_t p = ringHead; p >= 0; p = ringNext[p])
                if (p != myPlayer) mmulti_FlushIfReady(p);
        }
    }
    // One byte more than a datagram may have, so an over-long one shows as such.
    uint8_t d[kNetMaxDatagram + 1];
    for (int32_t reads = 0; reads < kNetMaxReadsPerPump; reads++) {
        int32_t from = myPlayer, n = int32_t(sizeof d);
        if (!mmulti_ReceiveRaw(&from, d, &n)) break;
        ProcessDatagram(from, lastFromAddress, lastFromPort, d, n);
    }
    return buffer ? deliverNext(player, buffer) : 0;
}

int32_t NetTransport::mmulti_GetPacket(int32_t *player, uint8_t *buffer)
{
    if (playerCount < 2) return 0;
    return mmulti_Pump(player, buffer);
}
