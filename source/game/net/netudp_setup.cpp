// netudp_setup.cpp: setting the UDP transport up: the command line (port, mode, player
// count and player addresses), the player ring and waiting for every player to be there.
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "events.h"
#include "netudp.h"

// Name lookup defaults to NetResolveByName, the event pump between waits to handleEvents, and
// binding to every local interface.
NetTransport::NetTransport()
    : resolve(NetResolveByName), pumpEvents(handleEvents), bindAddress(htonl(INADDR_ANY))
{
    sock = -1;
    // Zeroed, natfree is inactive, so the send and receive paths skip all their
    // address-translation checks.
    memset(&natfree, 0, sizeof natfree);
    lastFromAddress = 0;
    lastFromPort    = 0;
    resetState();
}

NetTransport::~NetTransport() { mmulti_CloseSocket(); }

// An address of 0 marks a player as not known: mmulti_SendRaw refuses it and mmulti_ReceiveRaw
// skips it when matching senders.
void NetTransport::resetState(void)
{
    const int64_t now = mmulti_GetTimeMs();
    for (NetPeer &p : peers) {
        // The message bytes stay as they are: a slot is read only up to its length.
        memset(p.out.slots.length, 0, sizeof p.out.slots.length);
        memset(p.in.slots.length, 0, sizeof p.in.slots.length);
        p.out.nextSequence  = 0;
        p.out.oldestUnacked = 0;
        p.in.nextSequence   = 0;
        p.address           = 0;
        p.port              = htons(kNetDefaultPort);
        // Starting every peer's last send at now makes the hello interval count from the reset.
        p.lastSendMs        = now;
    }
    playerCount = 1;
    myPlayer    = 0;
    ringHead    = 0;
    mode        = kNetModeUnset;
    packetRate  = kNetPacketRate;
    connected   = 0;
    linkRing();
}

// Chains players in order and ends the chain with -1; for example, with playerCount 3, ringNext
// becomes {1, 2, -1, -1, ...}, and ringHead is player 0.
void NetTransport::linkRing(void)
{
    ringHead = 0;
    for (int32_t i = 0; i < kNetMaxPlayers; i++) ringNext[i] = i + 1 < playerCount ? i + 1 : -1;
}

static bool isSwitch(const char *a, const char *letters) { return (a[0] == '-' || a[0] == '/') && a[1] && strchr(letters, a[1]); }
// Needs a value after the letter, as in "-p23513"; a bare "-p" is not a port switch.
static bool isPortSwitch(const char *a) { return isSwitch(a, "pP") && a[2]; }

// All digits and at most 65535; -1 otherwise.
static int32_t portNumber(const char *text)
{
    // The range is checked after each digit, so a long string cannot overflow: for "70000" the
    // value goes 7, 70, 700, 7000, 70000, and then returns -1.
    int32_t value = 0;
    if (!*text) return -1;
    for (const char *c = text; *c; c++) {
        if (!isdigit(uint8_t(*c))) return -1;
        value = value * 10 + (*c - '0');
        if (value > 65535) return -1;
    }
    return value;
}

int32_t NetTransport::mmulti_ParseAddress(const char *text)
{
    if (!text || !*text) return 0;
    const char  *colon = strchr(text, ':');
    const size_t n     = colon ? size_t(colon - text) : strlen(text);
    char         host[16];   // "255.255.255.255" and its terminator
    if (n == 0 || n >= sizeof host) return 0;
    memcpy(host, text, n);
    host[n] = 0;
    in_addr a;
    if (inet_pton(AF_INET, host, &a) != 1) return 0;
    if (colon && colon[1] && portNumber(colon + 1) < 0) return 0;
    return 1;
}

int32_t NetTransport::mmulti_ParseParameters(int32_t argc, const char *const *argv)
{
    resetState();

    int32_t port = kNetDefaultPort;
    for (int32_t i = 1; i < argc; i++) {
        if (!isPortSwitch(argv[i])) continue;
        const int32_t p = portNumber(argv[i] + 2);
        // An out-of-range or non-numeric port keeps the previous value, which is the default or an
        // earlier valid one.
        if (p >= 1025 && p <= 65534) port = p;
        printf("mmulti: Using port %d\n", port);
    }
    // The socket is opened before any player is read, and a failure here does not stop the
    // parsing.
    mmulti_OpenSocket(port);

    int32_t next = 0, given = 0;   // the next player number, players named
    for (int32_t i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (isPortSwitch(a)) continue;
        // "-n0:4" gives master-slave with 4 players, and two digits are read at most, as in
        // "-n0:12". "-n1" gives peer-to-peer, where this machine's number is the count of
        // addresses listed before the switch.
        if (isSwitch(a, "nNiI")) {
            playerCount = 2;
            if (a[2] == '0') {
                mode = kNetMasterSlave;
                if (a[3] == ':' && isdigit(uint8_t(a[4]))) {
                    int32_t count = a[4] - '0';
                    if (isdigit(uint8_t(a[5]))) count = count * 10 + (a[5] - '0');
                    // More players than the transport has places for are refused.
                    if (count >= 1 && count <= kNetMaxPlayers) {
                        playerCount = count;
                        printf("mmulti: %d-player game\n", count);
                    }
                }
                printf("mmulti: Master-slave mode");
            } else if (a[2] == '1') {
                mode = kNetPeerToPeer;
                if (next < kNetMaxPlayers) myPlayer = next++;
                printf("mmulti: Peer-to-peer mode");
            }
            continue;
        }
        // In peer-to-peer, the machine's own number is skipped, so the next address goes to the
        // following player.
        if (mode == kNetPeerToPeer && next == myPlayer) next++;
        if (next >= kNetMaxPlayers) continue;   // no place left for another player

        const char *colon = strchr(a, ':');
        const size_t hostLength = colon ? size_t(colon - a) : strlen(a);
        char host[256];
        uint32_t address = 0;
        int32_t  p       = kNetDefaultPort;
        if (mmulti_ParseAddress(a)) {
            memcpy(host, a, hostLength);
            host[hostLength] = 0;
            inet_pton(AF_INET, host, &address);
            if (colon) p = colon[1] ? portNumber(colon + 1) : 0;
            printf("mmulti: Player %d at %s:%d\n", next, host, p);
        } else {
            // A named host's port is taken with atoi and masked to 16 bits, with no further check.
            if (colon) p = atoi(colon + 1) & 0xFFFF;
            if (hostLength >= sizeof host) {
                printf("mmulti: Failed resolving %s\n", a);
                continue;
            }
            memcpy(host, a, hostLength);
            host[hostLength] = 0;
            if (!resolve || resolve(host, &address) != 0) {
                printf("mmulti: Failed resolving %s\n", a);
                continue;
            }
            in_addr shown;
            shown.s_addr = address;
            printf("mmulti: Player %d at %s:%d (%s)\n", next, inet_ntoa(shown), p, a);
        }
        peers[next].address = address;
        peers[next].port    = htons(uint16_t(p));
        next++;
        given++;
    }

    // Addresses given without a switch mean master-slave, with the first address as player 0 and
    // this machine as player 1; the player count is at least 2.
    if (mode == kNetModeUnset) {
        if (given) {
            mode        = kNetMasterSlave;
            myPlayer    = 1;
            playerCount = given > 2 ? given : 2;
        }
    } else {
        // Grows the count to cover every player number that received an address.
        if (next > playerCount) playerCount = next;
        if (mode == kNetMasterSlave && given) myPlayer = 1;
    }
    linkRing();
    fflush(stdout);
    // Nonzero only for a game with more than one player.
    return playerCount > 1;
}

void NetTransport::mmulti_Connect(int32_t argc, const char *const *argv)
{
    // Steps mmulti_WaitForPlayers until it returns 0; a one-player game skips the wait.
    if (mmulti_ParseParameters(argc, argv))
        while (mmulti_WaitForPlayers()) {
        }
    connected = 1;
}

// Takes one step per call and returns 1 while still waiting, sleeping 1 ms so the caller's loop
// does not spin.
int32_t NetTransport::mmulti_WaitForPlayers(void)
{
    if (pumpEvents) pumpEvents();
    usleep(1000);
    if (playerCount >= 2) mmulti_Pump(nullptr, nullptr);
    // When isHead() holds, the wait lasts until every player from 1 to playerCount-1 has a nonzero
    // address. Once they do, natfree accounting advances and the transport counts as connected.
    if (isHead()) {
        for (int32_t i = 1; i < playerCount; i++)
            if (!peers[i].address) return 1;
        natfree_NextPlayer();
        connected = 1;
        return 0;
    }
    if (connected) return 0;
    // Other machines resend their hello once more than kNetHelloIntervalMs has passed since the
    // last send recorded for the ring head.
    if (mmulti_GetTimeMs() - peers[ringHead].lastSendMs > kNetHelloIntervalMs) sendHello();
    return 1;
}
