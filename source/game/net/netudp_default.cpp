// netudp_default.cpp: the transport the game would use, one per process, and the plain
// mmulti_ calls that reach it.
#include "netudp.h"

// Returns the one transport every mmulti_ and natfree_ call below reaches, so whatever
// mmulti_ParseParameters sets up is what later sends, receives and waits see.
NetTransport &NetDefaultTransport(void)
{
    // A function-local static: it is built on the first call, which runs the constructor's state
    // reset at that moment, and its destructor closes the socket at program exit.
    static NetTransport transport;
    return transport;
}

// Each wrapper forwards its arguments and result unchanged; the checks on player numbers, buffers
// and lengths are all done in the NetTransport methods.
int32_t mmulti_ParseParameters(int32_t argc, const char *const *argv) { return NetDefaultTransport().mmulti_ParseParameters(argc, argv); }
void    mmulti_Connect(int32_t argc, const char *const *argv) { NetDefaultTransport().mmulti_Connect(argc, argv); }
int32_t mmulti_WaitForPlayers(void) { return NetDefaultTransport().mmulti_WaitForPlayers(); }
int32_t mmulti_QueuePacket(int32_t player, const uint8_t *data, int32_t n) { return NetDefaultTransport().mmulti_QueuePacket(player, data, n); }
void    mmulti_FlushIfReady(int32_t player) { NetDefaultTransport().mmulti_FlushIfReady(player); }
void    mmulti_FlushPeer(int32_t player) { NetDefaultTransport().mmulti_FlushPeer(player); }
int32_t mmulti_GetPacket(int32_t *player, uint8_t *buffer) { return NetDefaultTransport().mmulti_GetPacket(player, buffer); }
int32_t mmulti_Pump(int32_t *player, uint8_t *buffer) { return NetDefaultTransport().mmulti_Pump(player, buffer); }
int32_t mmulti_OpenSocket(int32_t port) { return NetDefaultTransport().mmulti_OpenSocket(port); }
int32_t mmulti_BindPort(int32_t port) { return NetDefaultTransport().mmulti_BindPort(port); }
void    mmulti_CloseSocket(void) { NetDefaultTransport().mmulti_CloseSocket(); }
int64_t mmulti_GetTimeMs(void) { return NetDefaultTransport().mmulti_GetTimeMs(); }
// mmulti_ParseAddress is a static member that keeps no state, so this call never builds the
// transport.
int32_t mmulti_ParseAddress(const char *text) { return NetTransport::mmulti_ParseAddress(text); }
int32_t mmulti_SendRaw(int32_t player, const uint8_t *bytes, int32_t n) { return NetDefaultTransport().mmulti_SendRaw(player, bytes, n); }
int32_t mmulti_ReceiveRaw(int32_t *player, uint8_t *buffer, int32_t *n) { return NetDefaultTransport().mmulti_ReceiveRaw(player, buffer, n); }
int32_t natfree_IsAccounted(int32_t player) { return NetDefaultTransport().natfree_IsAccounted(player); }
void    natfree_NextPlayer(void) { NetDefaultTransport().natfree_NextPlayer(); }
int32_t natfree_HeardFrom(int32_t player) { return NetDefaultTransport().natfree_HeardFrom(player); }
int32_t natfree_MaySendTo(int32_t player) { return NetDefaultTransport().natfree_MaySendTo(player); }
int32_t getexternaladdress(char *out, const char *host, int32_t port) { return NetDefaultTransport().getexternaladdress(out, host, port); }
