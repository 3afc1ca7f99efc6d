// netudp.h: a reliable, ordered message transport over UDP for up to 16 players, with
// acknowledgements, resends, a CRC-16 on every datagram, a master-slave or peer-to-peer
// handshake and a mode for players behind address translation. One object per machine, so
// several peers can run in one process; the mmulti_ free functions use a default one.
#pragma once
#include <cstdint>

constexpr int32_t  kNetMaxPlayers      = 16;
constexpr int32_t  kNetMaxWelcomeCount = 15;     // the largest player count a welcome is taken with
constexpr int32_t  kNetRingSize        = 512;    // outgoing and incoming slots per player
constexpr int32_t  kNetMaxDatagram     = 576;
constexpr int32_t  kNetRecordsStart    = 38;     // after length, acknowledgement base and bitmap
constexpr int32_t  kNetRecordsEnd      = 572;    // a record ends at or before this offset
constexpr int32_t  kNetRecordHeader    = 6;      // uint16 length, int32 sequence
constexpr int32_t  kNetMaxMessage      = kNetRecordsEnd - kNetRecordsStart - kNetRecordHeader;   // 528
constexpr int32_t  kNetAckBits         = 256;
constexpr int32_t  kNetEmptyDatagram   = kNetRecordsStart + 4;   // terminator and CRC: 42
constexpr int32_t  kNetHelloSize       = 9;
constexpr int32_t  kNetWelcomeSize     = 11;
constexpr uint8_t  kNetHello           = 0xAA;
constexpr uint8_t  kNetWelcome         = 0xAB;
constexpr uint16_t kNetDefaultPort     = 23513;
constexpr int32_t  kNetPacketRate      = 250;    // datagrams per second per player at most
constexpr int32_t  kNetHelloIntervalMs = 249;
constexpr int32_t  kNetMaxReadsPerPump = 64;     // a flood cannot keep one pump reading forever
constexpr int32_t  kNetExternalReply   = 1024;

enum : int32_t { kNetModeUnset = -1, kNetMasterSlave = 0, kNetPeerToPeer = 1 };

// Messages of one direction with one player, slot = sequence mod 512, each slot with room
// for the longest message. The lengths lie apart from the data, so clearing a ring touches
// only them.
struct NetMessageRing {
    int16_t length[kNetRingSize];                 // 0: empty (acknowledged, or not received yet)
    uint8_t data[kNetRingSize][kNetMaxMessage];
};

// Messages to one player.
struct PeerSendQueue {
    NetMessageRing slots;
    int32_t        nextSequence;    // the sequence the next queued message gets
    int32_t        oldestUnacked;   // every sequence below it is acknowledged
};

// Messages from one player waiting for delivery.
struct PeerReceiveRing {
    NetMessageRing slots;
    int32_t        nextSequence;    // the next sequence to deliver
};

struct NetPeer {
    uint32_t        address;        // IPv4, network byte order; 0 = unknown
    uint16_t        port;           // network byte order
    PeerSendQueue   out;
    PeerReceiveRing in;
    int64_t         lastSendMs;     // the last datagram sent to this player
};

// Players behind address translation: they are accounted for one after another.
struct NetNatFree {
    int32_t active;                 // nothing turns it on
    int32_t waitingFor;             // the player currently waited for
    int32_t allAccounted;
    uint8_t heard[kNetMaxPlayers];          // a datagram came from it
    uint8_t heardByMessage[kNetMaxPlayers]; // a message from it was delivered
};

// Seams to the outside world. The clock gives milliseconds; the resolver gives an IPv4
// address in network byte order and returns 0, or the resolver's error code.
typedef int64_t (*NetClock)(void *context);
typedef int32_t (*NetResolver)(const char *name, uint32_t *address);
typedef int32_t (*NetEventPump)(void);

class NetTransport {
public:
    NetTransport();
    ~NetTransport();
    NetTransport(const NetTransport &)            = delete;
    NetTransport &operator=(const NetTransport &) = delete;

    // Set-up from the command line: 1 when a game of more than one player was set up.
    int32_t mmulti_ParseParameters(int32_t argc, const char *const *argv);
    // Parses, waits until every player is there, then counts as connected.
    void    mmulti_Connect(int32_t argc, const char *const *argv);
    int32_t mmulti_WaitForPlayers(void);                    // 0 when all are there, 1 to call again

    // Messages. Queue: 0, or -1 when refused (fewer than two players, bad player, empty or
    // longer than kNetMaxMessage, or 512 messages to that player still unacknowledged).
    int32_t mmulti_QueuePacket(int32_t player, const uint8_t *data, int32_t n);
    void    mmulti_FlushIfReady(int32_t player);
    void    mmulti_FlushPeer(int32_t player);
    // The next message in order into buffer (room for kNetMaxMessage bytes): its length and
    // *player, or 0 when none.
    int32_t mmulti_GetPacket(int32_t *player, uint8_t *buffer);
    // Flushes, reads and processes datagrams; with a buffer, delivers as mmulti_GetPacket.
    int32_t mmulti_Pump(int32_t *player, uint8_t *buffer);

    // The socket and the clock.
    int32_t mmulti_OpenSocket(int32_t port);                // 1 or 0
    int32_t mmulti_BindPort(int32_t port);                  // 1 or 0
    void    mmulti_CloseSocket(void);
    int64_t mmulti_GetTimeMs(void);                         // 0 when the clock fails
    static int32_t mmulti_ParseAddress(const char *text);   // 1 for "a.b.c.d[:port]"
    int32_t mmulti_SendRaw(int32_t player, const uint8_t *bytes, int32_t n);   // 1 when sent
    // One datagram into buffer (capacity *n in, bytes read out): 1 when one was read; an
    // unknown sender reports this machine's own number.
    int32_t mmulti_ReceiveRaw(int32_t *player, uint8_t *buffer, int32_t *n);

    // Address translation.
    int32_t natfree_IsAccounted(int32_t player);
    void    natfree_NextPlayer(void);
    int32_t natfree_HeardFrom(int32_t player);
    int32_t natfree_MaySendTo(int32_t player);

    // Asks an HTTP service at host:port for this machine's outside address: 1 with the
    // dotted address (empty when the reply has none) in out[32], 0 on failure.
    int32_t getexternaladdress(char *out, const char *host, int32_t port);

    // One datagram read from player `from` (this machine's number for an unknown sender),
    // whose address and port (network byte order) are given for the handshake.
    void ProcessDatagram(int32_t from, uint32_t address, uint16_t port, const uint8_t *bytes, int32_t n);

    // State: plain data, read by tests and the fuzz target.
    NetPeer    peers[kNetMaxPlayers];
    int32_t    playerCount;
    int32_t    myPlayer;
    int32_t    ringHead;
    int32_t    ringNext[kNetMaxPlayers];   // -1 at the end
    int32_t    mode;
    int32_t    packetRate;
    int32_t    connected;
    int32_t    sock;                        // -1 when closed
    NetNatFree natfree;
    uint32_t   lastFromAddress;             // sender of the last datagram read
    uint16_t   lastFromPort;

    // Set-up that a new command line keeps.
    NetClock     clock        = nullptr;   // null: gettimeofday
    void        *clockContext = nullptr;
    NetResolver  resolve;                  // gethostbyname unless replaced
    NetEventPump pumpEvents;               // handleEvents unless replaced
    uint32_t     bindAddress;              // network byte order; all interfaces by default
    int32_t      externalTimeoutMs = 5000;

private:
    void    resetState(void);
    void    linkRing(void);
    void    sendHello(void);
    void    sendWelcome(int32_t player);
    void    takeHello(uint32_t address, uint16_t port);
    void    takeWelcome(int32_t from, int32_t number, int32_t count);
    void    takeData(int32_t from, const uint8_t *bytes, int32_t n);
    void    advanceOldest(PeerSendQueue &q);
    int32_t deliverFrom(int32_t player, int32_t *out, uint8_t *buffer);
    int32_t deliverNext(int32_t *player, uint8_t *buffer);
    int32_t isHead(void) const { return myPlayer == ringHead; }
};

// The default resolver (gethostbyname) and the shared default transport.
int32_t       NetResolveByName(const char *name, uint32_t *address);
NetTransport &NetDefaultTransport(void);

// The same operations on the default transport.
int32_t mmulti_ParseParameters(int32_t argc, const char *const *argv);
void    mmulti_Connect(int32_t argc, const char *const *argv);
int32_t mmulti_WaitForPlayers(void);
int32_t mmulti_QueuePacket(int32_t player, const uint8_t *data, int32_t n);
void    mmulti_FlushIfReady(int32_t player);
void    mmulti_FlushPeer(int32_t player);
int32_t mmulti_GetPacket(int32_t *player, uint8_t *buffer);
int32_t mmulti_Pump(int32_t *player, uint8_t *buffer);
int32_t mmulti_OpenSocket(int32_t port);
int32_t mmulti_BindPort(int32_t port);
void    mmulti_CloseSocket(void);
int64_t mmulti_GetTimeMs(void);
int32_t mmulti_ParseAddress(const char *text);
int32_t mmulti_SendRaw(int32_t player, const uint8_t *bytes, int32_t n);
int32_t mmulti_ReceiveRaw(int32_t *player, uint8_t *buffer, int32_t *n);
int32_t natfree_IsAccounted(int32_t player);
void    natfree_NextPlayer(void);
int32_t natfree_HeardFrom(int32_t player);
int32_t natfree_MaySendTo(int32_t player);
int32_t getexternaladdress(char *out, const char *host, int32_t port);
