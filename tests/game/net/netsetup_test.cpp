// netsetup_test.cpp: the transport's command line (port, mode, count, player addresses and
// the lines it prints), address checks, and the outside-address query against a small HTTP
// server on 127.0.0.1.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>

#include "net_fixture.h"

using namespace nettest;

namespace {

TEST(NetSetup, ParseAddress)
{
    const struct {
        const char *text;
        int32_t     want;
    } kCases[] = {
        {"127.0.0.1", 1},        {"10.1.2.3:23513", 1}, {"1.2.3.4:", 1},        {"1.2.3.4:65535", 1},
        {"255.255.255.255", 1},  {"1.2.3.4:65536", 0},  {"1.2.3.4:8x", 0},      {"1.2.3.256", 0},
        {"1.2.3", 0},            {"1.2.3.4.5", 0},      {"a.b.c.d", 0},         {"1a.2.3.4", 0},
        {"", 0},                 {":80", 0},            {"localhost:80", 0},    {"1..3.4", 0},
        {"1.2.3.4 ", 0},         {"01234.1.1.1", 0},
    };
    for (const auto &c : kCases) EXPECT_EQ(NetTransport::mmulti_ParseAddress(c.text), c.want) << c.text;
    // A null pointer must be answered with 0, the same as the empty string.
    EXPECT_EQ(mmulti_ParseAddress(nullptr), 0);
}

// Holds what run() reads back after parsing, so test bodies compare plain values once the
// transport is gone.
struct Parsed {
    std::string out;
    int32_t     result = 0, count = 0, me = 0, mode = 0;
    std::vector<uint16_t> ports;   // of the players with an address
};

// Builds a transport on a fake clock, parses the arguments and copies the results out. When asked,
// it also reports the port the socket really bound. The transport is destroyed on return, so every
// call starts fresh.
Parsed run(const std::vector<std::string> &args, uint16_t *boundPort = nullptr)
{
    FakeClock clock;
    auto      t = newPeer(&clock);
    Parsed    p;
    p.out   = parse(*t, args, &p.result);
    p.count = t->playerCount, p.me = t->myPlayer, p.mode = t->mode;
    for (const NetPeer &peer : t->peers)
        if (peer.address) p.ports.push_back(ntohs(peer.port));
    // Every parse must leave the players linked in number order: with three players ringNext is
    // {1, 2, -1}.
    for (int32_t i = 0; i < t->playerCount; i++) EXPECT_EQ(t->ringNext[i], i + 1 < t->playerCount ? i + 1 : -1);
    // A negative socket means none was opened, and then there is no port to read back.
    if (boundPort && t->sock >= 0) {
        sockaddr_in a{};
        socklen_t   size = sizeof a;
        // getsockname gives the port actually bound, which proves the -P value was used and not
        // just printed.
        getsockname(t->sock, reinterpret_cast<sockaddr *>(&a), &size);
        *boundPort = ntohs(a.sin_port);
    }
    return p;
}

TEST(NetSetup, PortOption)
{
    const uint16_t port = freeUdpPort();
    const std::string p = std::to_string(port);
    uint16_t bound = 0;
    // Every port option prints the port in effect. -P sets it. -p80 is below the limit and /p7000x
    // has a trailing letter, so both leave the -P value and print it again.
    Parsed   r = run({"-P" + p, "-p80", "/p7000x", "-p"}, &bound);
    // "-p" alone is no port option: it names a player, whose name does not resolve.
    EXPECT_EQ(r.out, "mmulti: Using port " + p + "\nmmulti: Using port " + p + "\nmmulti: Using port " + p +
                         "\nmmulti: Failed resolving -p\n");
    EXPECT_EQ(bound, port);
    EXPECT_EQ(r.result, 0);
    // The unresolved name adds nobody, so the game stays at one player and the parse returns 0, as
    // with no arguments at all.
    EXPECT_EQ(r.count, 1);
    // A number below 1025 leaves the usual port, and says so.
    r = run({"-p80"});
    // With no earlier port option, the refused -p80 leaves 23513, the usual port.
    EXPECT_EQ(r.out, "mmulti: Using port 23513\n");
}

// Mode lines end without a newline, so the next line follows directly. An address makes a
// master-slave game with the address as player 0 and this machine as player 1. A name that fails
// to resolve takes no number.
TEST(NetSetup, ModesCountsAndPlayers)
{
    const std::string port = "-p" + std::to_string(freeUdpPort());
    const std::string using_ = "mmulti: Using port " + port.substr(2) + "\n";
    // In the peer-to-peer rows the numbers follow argument order. An address before -n1 is player
    // 0 and this machine 1. After -n1 alone, this machine stays 0 and the address is player 1.
    const struct {
        std::vector<std::string> args;
        std::string              out;
        int32_t                  result, count, me, mode;
        std::vector<uint16_t>    ports;
    } kCases[] = {
        {{"-n0:4"}, "mmulti: 4-player game\nmmulti: Master-slave mode", 1, 4, 0, kNetMasterSlave, {}},
        {{"/N0:4"}, "mmulti: 4-player game\nmmulti: Master-slave mode", 1, 4, 0, kNetMasterSlave, {}},
        {{"-I0:12"}, "mmulti: 12-player game\nmmulti: Master-slave mode", 1, 12, 0, kNetMasterSlave, {}},
        {{"-n0:16"}, "mmulti: 16-player game\nmmulti: Master-slave mode", 1, 16, 0, kNetMasterSlave, {}},
        {{"-n0:17"}, "mmulti: Master-slave mode", 1, 2, 0, kNetMasterSlave, {}},   // more than 16: refused
        {{"-n0"}, "mmulti: Master-slave mode", 1, 2, 0, kNetMasterSlave, {}},
        {{"-n"}, "", 1, 2, 0, kNetModeUnset, {}},
        {{"127.0.0.1:5001"}, "mmulti: Player 0 at 127.0.0.1:5001\n", 1, 2, 1, kNetMasterSlave, {5001}},
        {{"-n0", "127.0.0.1"}, "mmulti: Master-slave modemmulti: Player 0 at 127.0.0.1:23513\n", 1, 2, 1,
         kNetMasterSlave, {23513}},
        {{"localhost:5002"}, "mmulti: Player 0 at 127.0.0.1:5002 (localhost:5002)\n", 1, 2, 1, kNetMasterSlave, {5002}},
        {{"nosuchhost:9", "127.0.0.1:5003"},
         "mmulti: Failed resolving nosuchhost:9\nmmulti: Player 0 at 127.0.0.1:5003\n", 1, 2, 1, kNetMasterSlave, {5003}},
        {{"127.0.0.1:5001", "-n1", "127.0.0.1:5003"},
         "mmulti: Player 0 at 127.0.0.1:5001\nmmulti: Peer-to-peer modemmulti: Player 2 at 127.0.0.1:5003\n", 1, 3, 1,
         kNetPeerToPeer, {5001, 5003}},
        {{"-n1", "127.0.0.1:5002"}, "mmulti: Peer-to-peer modemmulti: Player 1 at 127.0.0.1:5002\n", 1, 2, 0,
         kNetPeerToPeer, {5002}},
        {{}, "", 0, 1, 0, kNetModeUnset, {}},
    };
    for (const auto &c : kCases) {
        // The free port comes first, so every run binds a known free port and prints the same
        // first line.
        std::vector<std::string> args{port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Parsed r = run(args);
        // The empty row has no first argument to name, so "(none)" labels it.
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.out, using_ + c.out) << name;
        EXPECT_EQ(r.result, c.result) << name;
        EXPECT_EQ(r.count, c.count) << name;
        EXPECT_EQ(r.me, c.me) << name;
        EXPECT_EQ(r.mode, c.mode) << name;
        EXPECT_EQ(r.ports, c.ports) << name;
    }
}

// Twenty addresses are offered but only sixteen are kept, ports 6000 to 6015. The rest are dropped
// without any line of output, so 6016 never appears.
TEST(NetSetup, AtMostSixteenPlayers)
{
    std::vector<std::string> args{"-p" + std::to_string(freeUdpPort())};
    for (int32_t i = 0; i < 20; i++) args.push_back("127.0.0.1:" + std::to_string(6000 + i));
    const Parsed r = run(args);
    EXPECT_EQ(r.count, kNetMaxPlayers);
    ASSERT_EQ(r.ports.size(), size_t(kNetMaxPlayers));
    EXPECT_EQ(r.ports.back(), 6015);
    EXPECT_EQ(r.out.find("6016"), std::string::npos);
}

// Answers one connection on 127.0.0.1 with the given reply (after reading the request), or
// keeps it open without a word until the other side closes.
struct HttpStub {
    // Stays -1 if no socket was made, so the destructor closes only a real one.
    int                      listener = -1;
    uint16_t                 port     = 0;
    // Filled by the worker thread from its first recv alone, at most 256 bytes, so read it only
    // after the worker has been joined.
    std::string              request;
    std::thread              worker;
    // Binding port 0 on loopback lets the system pick a free port, which getsockname then reads
    // back. The socket listens before the constructor returns, so a client may connect at once and
    // wait in the backlog.
    explicit HttpStub(std::string reply, bool silent = false)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family      = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listener, 1);
        socklen_t size = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size);
        port   = ntohs(a.sin_port);
        // The reply and flag are copied into the thread, but this is captured by pointer. The stub
        // must therefore outlive the thread, and the destructor's join ensures it.
        worker = std::thread([this, reply, silent] {
            pollfd wait{listener, POLLIN, 0};
            if (poll(&wait, 1, 5000) != 1) return;   // nobody came: the test has failed already
            const int c = accept(listener, nullptr, nullptr);
            if (c < 0) return;
            char    buffer[256];
            ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n > 0) request.assign(buffer, size_t(n));
            if (silent) {
                // Reading until the client closes keeps the connection open and silent, so
                // getexternaladdress must end the wait by its own time limit.
                while (recv(c, buffer, sizeof buffer, 0) > 0) {
                }
            } else {
                // An empty reply sends nothing, and the close right after gives the client end of
                // file at once.
                send(c, reply.data(), reply.size(), 0);
            }
            close(c);
        });
    }
    ~HttpStub()
    {
        // A test may already have joined the worker to read request, so only a joinable thread is
        // joined. The listener closes afterwards because the thread polls and accepts on it.
        if (worker.joinable()) worker.join();
        if (listener >= 0) close(listener);
    }
};

// The call returns 1 whenever the exchange completes, even when no address is found, and then
// leaves an empty string. The rows show that the last marker counts and that at most 31 characters
// fit the 32-byte buffer. A marker starting past byte 1024 is not seen.
TEST(NetSetup, ExternalAddressFromTheReply)
{
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>";
    const struct {
        const char *name;
        std::string reply;
        const char *want;
    } kCases[] = {
        {"marker", head + "Current IP Address: 203.0.113.7</body></html>", "203.0.113.7"},
        {"no marker", head + "nothing here</body></html>", ""},
        {"last marker wins", head + "Current IP Address: 1.1.1.1 Current IP Address: 2.2.2.2\r\n", "2.2.2.2"},
        {"31 characters at most", head + "Current IP Address: " + std::string(40, '9'), "9999999999999999999999999999999"},
        {"marker at the very end", head + "Current IP Address: ", ""},
        {"beyond the first 1024 bytes", std::string(1100, 'x') + "Current IP Address: 5.6.7.8", ""},
        {"empty reply", "", ""},
    };
    for (const auto &c : kCases) {
        FakeClock clock;
        auto      t = newPeer(&clock);
        HttpStub  stub(c.reply);
        char      out[32];
        // Prefilling with 'Z' makes a missing terminator or an untouched buffer show up in the
        // string comparison.
        memset(out, 'Z', sizeof out);
        EXPECT_EQ(t->getexternaladdress(out, "127.0.0.1", stub.port), 1) << c.name;
        EXPECT_STREQ(out, c.want) << c.name;
        // Joining first means request is no longer being written by the worker when it is read.
        stub.worker.join();
        EXPECT_EQ(stub.request, "GET / HTTP/1.0\r\n\r\n") << c.name;
    }
}

// The transport opens its UDP socket first, so the end of the test can show that failed queries
// left it in place and working.
TEST(NetSetup, ExternalAddressFailures)
{
    FakeClock clock;
    auto      t = newPeer(&clock);
    const uint16_t port = freeUdpPort();
    parse(*t, {"-p" + std::to_string(port)});
    const int32_t udp = t->sock;
    ASSERT_GE(udp, 0);
    // A short limit keeps the silent-server case to about 200 ms.
    t->externalTimeoutMs = 200;
    char out[32];

    std::string log = captureLogText([&] { EXPECT_EQ(t->getexternaladdress(out, "nosuchhost", 80), 0); });
    // The 1 in brackets is the code logged for the failed lookup, and the out buffer is emptied
    // even on failure.
    EXPECT_EQ(log, "mmulti: gethostbyname() error in getexternaladdress() (1)\n");
    EXPECT_STREQ(out, "");

    // Binding and closing a socket leaves a port on which nothing listens, so the connect is
    // refused with ECONNREFUSED.
    int closedPort = 0;
    {
        // A TCP port bound a moment ago and never listened on.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family      = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &size);
        closedPort = ntohs(a.sin_port);
        close(s);
    }
    log = captureLogText([&] { EXPECT_EQ(t->getexternaladdress(out, "127.0.0.1", closedPort), 0); });
    EXPECT_EQ(log, "mmulti: connect() error in getexternaladdress() (" + std::to_string(ECONNREFUSED) + ")\n");

    {
        // A server that never answers: the time limit ends the wait, and that is a failure.
        HttpStub silent("", true);
        log = captureLogText([&] { EXPECT_EQ(t->getexternaladdress(out, "127.0.0.1", silent.port), 0); });
        // Only the prefix is checked, since the number in brackets depends on how the time limit
        // ends the receive.
        EXPECT_EQ(log.rfind("mmulti: recv() error in getexternaladdress() (", 0), 0u) << log;
        EXPECT_STREQ(out, "");
    }

    // The transport's own socket is still there and still works.
    EXPECT_EQ(t->sock, udp);
    UdpSocket other;
    other.sendTo(port, {1, 2, 3});
    uint8_t buffer[16];
    // n goes in as the buffer's capacity and comes back as the datagram's length.
    int32_t n = int32_t(sizeof buffer), from = -1;
    EXPECT_EQ(t->mmulti_ReceiveRaw(&from, buffer, &n), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(from, t->myPlayer);   // a stranger
}

}  // namespace
