// netexternal.cpp: asks an HTTP service for the address this machine is seen from outside.
// It uses a TCP socket of its own with send and receive time limits, so neither a silent
// server nor the transport's own socket is affected.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "log.h"
#include "netudp.h"

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

static const char kMarker[] = "Current IP Address: ";

int32_t NetTransport::getexternaladdress(char *out, const char *host, int32_t port)
{
    memset(out, 0, 32);
    uint32_t address = 0;
    const int32_t error = resolve && host ? resolve(host, &address) : -1;
    if (error) {
        logPrintf("mmulti: gethostbyname() error in getexternaladdress() (%d)\n", error);
        return 0;
    }
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        logPrintf("mmulti: socket() error in getexternaladdress() (%d)\n", errno);
        return 0;
    }
    timeval limit;
    limit.tv_sec  = externalTimeoutMs / 1000;
    limit.tv_usec = (externalTimeoutMs % 1000) * 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);   // bounds connect() too

    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family      = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port        = htons(uint16_t(port));
    if (connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        logPrintf("mmulti: connect() error in getexternaladdress() (%d)\n", errno);
        close(s);
        return 0;
    }
    static const char kRequest[] = "GET / HTTP/1.0\r\n\r\n";
    if (send(s, kRequest, 18, MSG_NOSIGNAL) != 18) {
        logPrintf("mmulti: send() error in getexternaladdress() (%d)\n", errno);
        close(s);
        return 0;
    }
    char reply[kNetExternalReply + 1];
    const ssize_t got = recv(s, reply, kNetExternalReply, 0);
    const int     why = errno;
    close(s);
    if (got < 0) {
        logPrintf("mmulti: recv() error in getexternaladdress() (%d)\n", why);
        return 0;
    }
    reply[got] = 0;   // the reply is text only up to what was received

    // The last marker in the reply, searched from its end back to its second byte.
    const int32_t markerLength = int32_t(sizeof kMarker - 1);
    for (int32_t i = int32_t(got) - markerLength; i >= 1; i--) {
        if (memcmp(reply + i, kMarker, size_t(markerLength)) != 0) continue;
        int32_t n = 0;
        for (const char *c = reply + i + markerLength; n < 31 && (*c == '.' || (*c >= '0' && *c <= '9')); c++) out[n++] = *c;
        out[n] = 0;
        break;
    }
    return 1;
}
