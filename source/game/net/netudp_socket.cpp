// netudp_socket.cpp: the UDP transport's socket, clock and name lookup, raw datagrams in
// and out, and the accounting of players behind address translation.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "log.h"
#include "netudp.h"

// On success, returns 0 and writes the first IPv4 address in network order; otherwise returns
// h_errno, or -1 when h_errno is 0.
int32_t NetResolveByName(const char *name, uint32_t *address)
{
    const hostent *h = gethostbyname(name);
    if (!h || h->h_addrtype != AF_INET || !h->h_addr_list[0]) return h_errno ? h_errno : -1;
    memcpy(address, h->h_addr_list[0], sizeof *address);
    return 0;
}

// An installed clock takes precedence; otherwise wall time is used, so a tv_sec of 2 and a tv_usec
// of 500999 give 2500. A failed gettimeofday gives 0.
int64_t NetTransport::mmulti_GetTimeMs(void)
{
    if (clock) return clock(clockContext);
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return 0;
    return int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int32_t NetTransport::mmulti_OpenSocket(int32_t port)
{
    // Any earlier socket is closed first, so calling this again rebinds without leaking a
    // descriptor.
    mmulti_CloseSocket();
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) return 0;
    // mmulti_Pump never waits for a datagram.
    const int flags = fcntl(sock, F_GETFL, 0);
    // On any failure, sock is left at -1, and every send and receive then returns 0.
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0 || !mmulti_BindPort(port)) {
        mmulti_CloseSocket();
        return 0;
    }
    char name[256];
    uint32_t address = 0;
    // The local address is only logged; a failed lookup does not fail the open.
    if (resolve && gethostname(name, sizeof name) == 0) {
        name[sizeof name - 1] = 0;
        if (resolve(name, &address) == 0) {
            in_addr a;
            a.s_addr = address;
            logPrintf("mmulti: This machine's IP is %s\n", inet_ntoa(a));
        }
    }
    return 1;
}

// Port 0 lets the system choose the port.
int32_t NetTransport::mmulti_BindPort(int32_t port)
{
    if (sock < 0 || port < 0 || port > 65535) return 0;
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family      = AF_INET;
    a.sin_addr.s_addr = bindAddress;
    a.sin_port        = htons(uint16_t(port));
    return bind(sock, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
}

void NetTransport::mmulti_CloseSocket(void)
{
    // Closing twice is harmless, because sock is reset to -1.
    if (sock >= 0) close(sock);
    sock = -1;
}

// Returns 1 only when the whole datagram was handed to the socket.
int32_t NetTransport::mmulti_SendRaw(int32_t player, const uint8_t *bytes, int32_t n)
{
    if (player < 0 || player >= kNetMaxPlayers || sock < 0 || !bytes || n <= 0) return 0;
    if (!peers[player].address) return 0;
    // While accounting is in progress, nothing goes to the ring head until it has been heard from.
    // A machine for which isHead() is false sends only to the player being waited for, or to the
    // head once heard.
    if (natfree.active && !natfree.allAccounted) {
        const bool headHeard = natfree.heard[ringHead] != 0;
        if (player == ringHead && !headHeard) return 0;
        if (!isHead() && !natfree_IsAccounted(player) && !(player == ringHead && headHeard)) return 0;
    }
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family      = AF_INET;
    a.sin_addr.s_addr = peers[player].address;
    a.sin_port        = peers[player].port;
    // The socket does not block, so a send that would have to wait fails and returns 0.
    return sendto(sock, bytes, size_t(n), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a) == n;
}

// On input, *n is the buffer size; on success, it becomes the byte count, and a longer datagram is
// cut to fit.
int32_t NetTransport::mmulti_ReceiveRaw(int32_t *player, uint8_t *buffer, int32_t *n)
{
    if (sock < 0 || !buffer || !n || *n <= 0) return 0;
    sockaddr_in a;
    socklen_t   size = sizeof a;
    const ssize_t got = recvfrom(sock, buffer, size_t(*n), 0, reinterpret_cast<sockaddr *>(&a), &size);
    // With no datagram waiting, the call returns 0 at once instead of waiting.
    if (got < 0) return 0;
    *n              = int32_t(got);
    lastFromAddress = a.sin_addr.s_addr;
    lastFromPort    = a.sin_port;

    // A sender matches a player only by both address and port; an unmatched sender is reported as
    // myPlayer.
    int32_t who = myPlayer;   // an unknown sender
    for (int32_t i = 0; i < kNetMaxPlayers; i++) {
        if (i == myPlayer || !peers[i].address) continue;
        if (peers[i].address == a.sin_addr.s_addr && peers[i].port == a.sin_port) {
            who = i;
            break;
        }
    }
    // While accounting is in progress, a sender that is unknown or not yet heard from, but comes
    // from the address of the player being waited for, is taken to be that player. Because address
    // translation can change the source port, the new port is adopted for later sends.
    if (natfree.active && !natfree.allAccounted && !(who != myPlayer && natfree.heard[who])) {
        const int32_t w = natfree.waitingFor;
        if (w >= 0 && w < kNetMaxPlayers && w != myPlayer && peers[w].address == a.sin_addr.s_addr && !natfree.heard[w]) {
            who = w;
            if (peers[w].port != a.sin_port) {
                logPrintf("natfree: port number for player %d changed from %d to %d.\n", w, ntohs(peers[w].port),
                          ntohs(a.sin_port));
                peers[w].port = a.sin_port;
            }
            // Only a machine for which isHead() is false marks the player as heard here.
            if (!isHead()) natfree.heard[w] = 1;
        }
    }
    if (player) *player = who;
    return 1;
}

int32_t NetTransport::natfree_IsAccounted(int32_t player) { return natfree.allAccounted || player == natfree.waitingFor; }

// Moves to the next player number and skips this machine's own. For example, with myPlayer 1 and
// waitingFor 0, the next player is 2. Once the number passes playerCount, every player is
// accounted for.
void NetTransport::natfree_NextPlayer(void)
{
    if (!natfree.active || natfree.allAccounted) return;
    int32_t w = natfree.waitingFor + 1;
    if (w == myPlayer) w++;
    natfree.waitingFor = w;
    if (w >= playerCount) {
        natfree.allAccounted = 1;
        logPrintf("natfree: all players accounted for.\n");
    }
}

int32_t NetTransport::natfree_HeardFrom(int32_t player)
{
    return player >= 0 && player < kNetMaxPlayers && natfree.heard[player];
}

// With natfree inactive, every player may be sent to.
int32_t NetTransport::natfree_MaySendTo(int32_t player) { return !natfree.active || natfree_IsAccounted(player); }
