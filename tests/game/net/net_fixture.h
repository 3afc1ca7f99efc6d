// net_fixture.h: what the UDP transport's tests share: a made-up clock, a loopback-only
// name lookup, transports bound to 127.0.0.1, plain UDP sockets that stand in for other
// machines, and command lines built from strings.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "netudp.h"

namespace nettest {

constexpr uint32_t kLoopback = 0x7F000001;

struct FakeClock {
    int64_t ms = 1000000;
    static int64_t read(void *self) { return static_cast<FakeClock *>(self)->ms; }
};

// Only "localhost" and dotted loopback addresses resolve: nothing a test does looks a name
// up anywhere else.
inline int32_t loopbackResolver(const char *name, uint32_t *address)
{
    in_addr a;
    if (inet_pton(AF_INET, name, &a) == 1 && (ntohl(a.s_addr) >> 24) == 127) {
        *address = a.s_addr;
        return 0;
    }
    if (strcmp(name, "localhost") != 0) return 1;   // as HOST_NOT_FOUND
    *address = htonl(kLoopback);
    return 0;
}

// A plain non-blocking UDP socket on 127.0.0.1 with a port of the system's choice.
struct UdpSocket {
    int      fd   = -1;
    uint16_t port = 0;   // host order
    UdpSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        sockaddr_in a{};
        a.sin_family      = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~UdpSocket() { close(fd); }
    UdpSocket(const UdpSocket &) = delete;
    void sendTo(uint16_t to, const std::vector<uint8_t> &bytes) const
    {
        sockaddr_in a{};
        a.sin_family      = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        a.sin_port        = htons(to);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    // One waiting datagram, with the sender's port; false when none waits.
    bool receive(std::vector<uint8_t> *bytes, uint16_t *from = nullptr) const
    {
        uint8_t     buffer[2048];
        sockaddr_in a{};
        socklen_t   size = sizeof a;
        const ssize_t n  = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&a), &size);
        if (n < 0) return false;
        bytes->assign(buffer, buffer + n);
        if (from) *from = ntohs(a.sin_port);
        return true;
    }
    std::vector<std::vector<uint8_t>> drain() const
    {
        std::vector<std::vector<uint8_t>> all;
        std::vector<uint8_t>              d;
        while (receive(&d)) all.push_back(d);
        return all;
    }
};

// A port nobody listens on right now (the system's pick, released at once).
inline uint16_t freeUdpPort()
{
    UdpSocket s;
    return s.port;
}

inline std::string at(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// A transport on 127.0.0.1 with the made-up clock and no event pump.
inline std::unique_ptr<NetTransport> newPeer(FakeClock *clock)
{
    auto t          = std::make_unique<NetTransport>();
    t->clock        = FakeClock::read;
    t->clockContext = clock;
    t->resolve      = loopbackResolver;
    t->pumpEvents   = nullptr;
    t->bindAddress  = htonl(kLoopback);
    return t;
}

// Runs the command line (the program name is added); returns what it printed.
inline std::string parse(NetTransport &t, const std::vector<std::string> &args, int32_t *result = nullptr)
{
    std::vector<const char *> argv{"dozaduzor"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    int32_t r = 0;
    const std::string out = captureStdout([&] { r = t.mmulti_ParseParameters(int32_t(argv.size()), argv.data()); });
    if (result) *result = r;
    return out;
}

inline std::vector<uint8_t> bytesOf(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace nettest
