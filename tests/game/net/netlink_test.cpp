// netlink_test.cpp: whole links between transports on 127.0.0.1: the handshake in both
// modes, every message delivered in order through a proxy that drops, duplicates, reorders
// and corrupts datagrams, three-player games, and an intruder whose well-formed datagrams
// must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "net_fixture.h"
#include "netpackets.h"

using namespace nettest;

namespace {

// Sits between peers A and B: A sends to sideA and B sends to sideB, so each sees the
// other at the proxy's address. Every datagram may be dropped, corrupted, doubled and
// held back a few steps (which reorders it), from a seeded generator.
struct LossyProxy {
    // The two sockets the peers talk to; portA and portB are the peers' own ports, and step()
    // forwards only datagrams that come from those ports, so strays on the proxy's sockets are
    // ignored.
    UdpSocket    sideA, sideB;
    uint16_t     portA = 0, portB = 0;
    // Seeded in the constructor, so a given seed repeats the same drops, flips, copies and delays
    // on every run.
    std::mt19937 rng;
    // A datagram waiting to go out: towardB picks the socket it leaves by, and wait counts the
    // steps it still stays.
    struct Held {
        int32_t              towardB;
        std::vector<uint8_t> bytes;
        int32_t              wait;
    };
    std::vector<Held> held;
    // Tallies of what the proxy did; the tests check them to show the faults really happened.
    int32_t dropped = 0, corrupted = 0, doubled = 0, delayed = 0;

    LossyProxy(uint32_t seed) : rng(seed) {}
    // One roll r in 0..99 decides the fate: below 15 the datagram is dropped (15%); 15 to 21 flips
    // one bit and still delivers it (7%), so the receiver's check must reject it. Then 10% of
    // survivors go out twice, and each copy gets its own wait of 0 to 3 steps, which is how copies
    // overtake each other.
    void take(int32_t towardB, std::vector<uint8_t> d)
    {
        const uint32_t r = rng() % 100;
        if (r < 15) {
            dropped++;
            return;
        }
        if (r < 22) {
            d[rng() % d.size()] ^= uint8_t(1 << (rng() % 8));
            corrupted++;
        }
        const int32_t copies = rng() % 100 < 10 ? 2 : 1;
        doubled += copies - 1;
        for (int32_t c = 0; c < copies; c++) {
            const int32_t wait = int32_t(rng() % 4);
            delayed += wait > 0;
            held.push_back({towardB, d, wait});
        }
    }
    // Collects every waiting datagram from both sides, then sends those whose wait has run out. A
    // datagram taken in this step with wait 0 leaves in the same step; wait 2 stays for two steps
    // and leaves on the third.
    void step()
    {
        std::vector<uint8_t> d;
        uint16_t             from = 0;
        while (sideA.receive(&d, &from))
            if (from == portA) take(1, d);
        while (sideB.receive(&d, &from))
            if (from == portB) take(0, d);
        // Held entries that still wait are copied to a new list and swapped in, so the loop never
        // erases from the vector it walks.
        std::vector<Held> later;
        for (Held &h : held) {
            if (h.wait-- > 0) {
                later.push_back(h);
                continue;
            }
            if (h.towardB) sideB.sendTo(portB, h.bytes);
            else sideA.sendTo(portA, h.bytes);
        }
        held.swap(later);
    }
};

// The same (stream, i) always gives the same bytes, so a receiver's copy can be checked by
// building the message again. Each i divisible by 41 (0, 41, 82, …) has the largest allowed size;
// the others have 1 to 120 bytes.
std::vector<uint8_t> message(int32_t stream, int32_t i)
{
    std::mt19937  rng(uint32_t(stream * 100003 + i));
    const int32_t n = i % 41 == 0 ? kNetMaxMessage : 1 + int32_t(rng() % 120);
    std::vector<uint8_t> m(static_cast<size_t>(n));
    for (uint8_t &b : m) b = uint8_t(rng());
    return m;
}

struct Received {
    std::vector<std::vector<uint8_t>> messages;
    std::vector<int32_t>              from;
};

// Takes messages until the transport's get returns 0, keeping each one with the player number it
// came from.
void drain(NetTransport &t, Received *r)
{
    uint8_t buffer[kNetMaxMessage];
    int32_t player = -1;
    while (int32_t n = t.mmulti_GetPacket(&player, buffer)) {
        r->messages.emplace_back(buffer, buffer + n);
        r->from.push_back(player);
    }
}

// Hands back the transport's result; the tests expect 0 for each accepted message.
int32_t queue(NetTransport &t, int32_t player, const std::vector<uint8_t> &m)
{
    return t.mmulti_QueuePacket(player, m.data(), int32_t(m.size()));
}

// freeUdpPort releases its socket at once, so two calls can return the same port; repeats are
// skipped until n different ports are found.
std::vector<uint16_t> distinctPorts(size_t n)
{
    std::vector<uint16_t> ports;
    while (ports.size() < n) {
        const uint16_t p = freeUdpPort();
        if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
    }
    return ports;
}

std::pair<uint16_t, uint16_t> twoPorts()
{
    const std::vector<uint16_t> p = distinctPorts(2);
    return {p[0], p[1]};
}

// Calls each side's wait until both are connected (the head keeps pumping meanwhile).
void connectAll(FakeClock &clock, std::vector<NetTransport *> peers, LossyProxy *proxy)
{
    // Each side starts out waiting. Once its wait returns 0 it is only pumped, so it still answers
    // a side that is not done yet. The proxy moves datagrams after every call, and the clock gains
    // 20 ms a round, so 3000 rounds give one minute of made-up time before the test fails.
    std::vector<int32_t> waiting(peers.size(), 1);
    for (int32_t round = 0; round < 3000; round++) {
        bool any = false;
        clock.ms += 20;
        for (size_t i = 0; i < peers.size(); i++) {
            if (waiting[i]) waiting[i] = peers[i]->mmulti_WaitForPlayers();
            else peers[i]->mmulti_Pump(nullptr, nullptr);
            any |= waiting[i] != 0;
            if (proxy) proxy->step();
        }
        if (!any) return;
    }
    FAIL() << "the players never all connected";
}

// N messages each way between a (sending to its player aPeer) and b (to bPeer).
void exchange(FakeClock &clock, NetTransport &a, int32_t aPeer, NetTransport &b, int32_t bPeer, LossyProxy *proxy,
              int32_t n)
{
    Received atA, atB;
    int32_t  queuedA = 0, queuedB = 0;
    // Runs until both sides have n messages or 30000 rounds, 150 s of made-up time, have gone by.
    for (int32_t round = 0; round < 30000 && (int32_t(atA.messages.size()) < n || int32_t(atB.messages.size()) < n); round++) {
        clock.ms += 5;
        // Keep a few dozen in flight, well inside the send ring.
        for (; queuedA < n && queuedA - int32_t(atB.messages.size()) < 40; queuedA++) ASSERT_EQ(queue(a, aPeer, message(0, queuedA)), 0);
        for (; queuedB < n && queuedB - int32_t(atA.messages.size()) < 40; queuedB++) ASSERT_EQ(queue(b, bPeer, message(1, queuedB)), 0);
        drain(a, &atA);
        // The proxy steps after each side's drain, so datagrams cross in both directions within
        // every round.
        if (proxy) proxy->step();
        drain(b, &atB);
        if (proxy) proxy->step();
    }
    // The exact counts, together with the check of each message by index below, show that nothing
    // was lost, doubled or reordered on the way to the caller.
    ASSERT_EQ(int32_t(atB.messages.size()), n);
    ASSERT_EQ(int32_t(atA.messages.size()), n);
    for (int32_t i = 0; i < n; i++) {
        EXPECT_EQ(atB.messages[size_t(i)], message(0, i)) << "a to b, message " << i;
        EXPECT_EQ(atA.messages[size_t(i)], message(1, i)) << "b to a, message " << i;
        EXPECT_EQ(atB.from[size_t(i)], bPeer);
        EXPECT_EQ(atA.from[size_t(i)], aPeer);
    }
}

// The slave is given the proxy's side B as the head's address, so every datagram goes through the
// proxy, and the head sees the slave at side A's port.
TEST(NetLink, MasterSlaveThroughALossyProxy)
{
    FakeClock  clock;
    auto       head = newPeer(&clock), slave = newPeer(&clock);
    LossyProxy proxy(1234);
    // The peers' ports are chosen before parsing, because the proxy filters on them and the "-p"
    // arguments bind to them.
    std::tie(proxy.portA, proxy.portB) = twoPorts();
    parse(*head, {"-p" + std::to_string(proxy.portA), "-n0"});
    parse(*slave, {"-p" + std::to_string(proxy.portB), at(proxy.sideB.port)});
    ASSERT_EQ(slave->myPlayer, 1);
    ASSERT_EQ(slave->mode, kNetMasterSlave);
    captureLogText([&] { connectAll(clock, {head.get(), slave.get()}, &proxy); });
    EXPECT_EQ(ntohs(head->peers[1].port), proxy.sideA.port);
    EXPECT_EQ(slave->myPlayer, 1);
    EXPECT_EQ(slave->playerCount, 2);
    exchange(clock, *head, 1, *slave, 0, &proxy, 400);
    // The proxy really did all four things to this run's datagrams.
    EXPECT_GT(proxy.dropped, 0);
    EXPECT_GT(proxy.corrupted, 0);
    EXPECT_GT(proxy.doubled, 0);
    EXPECT_GT(proxy.delayed, 0);
}

// Two seeds give two different fault patterns; each must still deliver all 300 messages each way
// in order.
TEST(NetLink, PeerToPeerThroughALossyProxy)
{
    for (uint32_t seed : {7u, 99u}) {
        FakeClock  clock;
        auto       a = newPeer(&clock), b = newPeer(&clock);
        LossyProxy proxy(seed);
        std::tie(proxy.portA, proxy.portB) = twoPorts();
        // Where "-n1" stands among the addresses gives a peer its own number: a, with it first, is
        // player 0; b, with it after one address, is player 1.
        parse(*a, {"-p" + std::to_string(proxy.portA), "-n1", at(proxy.sideA.port)});
        parse(*b, {"-p" + std::to_string(proxy.portB), at(proxy.sideB.port), "-n1"});
        ASSERT_EQ(a->myPlayer, 0);
        ASSERT_EQ(b->myPlayer, 1);
        ASSERT_EQ(b->mode, kNetPeerToPeer);
        captureLogText([&] { connectAll(clock, {a.get(), b.get()}, &proxy); });
        EXPECT_TRUE(b->connected);
        exchange(clock, *a, 1, *b, 0, &proxy, 300);
        EXPECT_GT(proxy.dropped + proxy.corrupted + proxy.doubled, 0);
    }
}

TEST(NetLink, ThreePlayerMasterSlaveGivesNumbersInOrderOfHello)
{
    FakeClock   clock;
    auto        head = newPeer(&clock), s1 = newPeer(&clock), s2 = newPeer(&clock);
    const std::vector<uint16_t> ports = distinctPorts(3);
    const uint16_t pH = ports[0], p1 = ports[1], p2 = ports[2];
    // "-n0:3" makes the head expect three players in all.
    parse(*head, {"-p" + std::to_string(pH), "-n0:3"});
    parse(*s1, {"-p" + std::to_string(p1), at(pH)});
    parse(*s2, {"-p" + std::to_string(p2), at(pH)});
    ASSERT_EQ(head->playerCount, 3);

    clock.ms += 300;
    EXPECT_EQ(s1->mmulti_WaitForPlayers(), 1);   // its hello goes out first
    // The head logs player 1 but keeps waiting, since player 2 has not said hello yet.
    const std::string log = captureLogText([&] { EXPECT_EQ(head->mmulti_WaitForPlayers(), 1); });
    EXPECT_EQ(log, "mmulti: player 1 connected! (127.0.0.1:" + std::to_string(p1) + ")\n");
    // Player 1 stops waiting once the head has answered it.
    EXPECT_EQ(s1->mmulti_WaitForPlayers(), 0);
    EXPECT_EQ(s2->mmulti_WaitForPlayers(), 1);
    captureLogText([&] { EXPECT_EQ(head->mmulti_WaitForPlayers(), 0); });
    EXPECT_EQ(s2->mmulti_WaitForPlayers(), 0);
    EXPECT_EQ(s1->myPlayer, 1);
    EXPECT_EQ(s2->myPlayer, 2);
    EXPECT_EQ(s2->playerCount, 3);
    EXPECT_EQ(s2->ringNext[1], 2);
    EXPECT_EQ(ntohs(head->peers[1].port), p1);
    EXPECT_EQ(ntohs(head->peers[2].port), p2);

    // The head hears both slaves, each in its own order.
    Received atHead, atSlaves;
    // Each slave queues five messages in the first five rounds; the remaining rounds only drain,
    // so late deliveries still arrive.
    for (int32_t i = 0; i < 20; i++) {
        clock.ms += 5;
        if (i < 5) {
            ASSERT_EQ(queue(*s1, 0, message(1, i)), 0);
            ASSERT_EQ(queue(*s2, 0, message(2, i)), 0);
        }
        drain(*head, &atHead);
        drain(*s1, &atSlaves);
        drain(*s2, &atSlaves);
    }
    // Only the slaves send, and only to the head, so nothing may reach them.
    EXPECT_TRUE(atSlaves.messages.empty());
    std::vector<std::vector<uint8_t>> from1, from2;
    // Messages from the two slaves may interleave, so they are split by sender and the order is
    // checked within each.
    for (size_t i = 0; i < atHead.messages.size(); i++) (atHead.from[i] == 1 ? from1 : from2).push_back(atHead.messages[i]);
    ASSERT_EQ(from1.size(), 5u);
    ASSERT_EQ(from2.size(), 5u);
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(from1[size_t(i)], message(1, i));
        EXPECT_EQ(from2[size_t(i)], message(2, i));
    }
}

TEST(NetLink, ThreePeersTalkToEachOtherDirectly)
{
    FakeClock   clock;
    auto        a = newPeer(&clock), b = newPeer(&clock), c = newPeer(&clock);
    const std::vector<uint16_t> ports = distinctPorts(3);
    const uint16_t pa = ports[0], pb = ports[1], pc = ports[2];
    parse(*a, {"-p" + std::to_string(pa), "-n1", at(pb), at(pc)});
    parse(*b, {"-p" + std::to_string(pb), at(pa), "-n1", at(pc)});
    parse(*c, {"-p" + std::to_string(pc), at(pa), at(pb), "-n1"});
    ASSERT_EQ(c->myPlayer, 2);
    ASSERT_EQ(c->playerCount, 3);
    captureLogText([&] { connectAll(clock, {a.get(), b.get(), c.get()}, nullptr); });

    NetTransport *peers[3] = {a.get(), b.get(), c.get()};
    Received      got[3];
    for (int32_t round = 0; round < 20; round++) {
        clock.ms += 5;
        // Each ordered pair of peers sends in rounds 0 to 5, six messages, on its own stream
        // number from*3+to, 0 to 8.
        for (int32_t from = 0; from < 3; from++)
            for (int32_t to = 0; to < 3; to++) {
                if (to == from || round >= 6) continue;
                ASSERT_EQ(queue(*peers[from], to, message(from * 3 + to, round)), 0);
            }
        for (int32_t p = 0; p < 3; p++) drain(*peers[p], &got[p]);
    }
    for (int32_t to = 0; to < 3; to++) {
        // seen counts the messages from each sender so far, which is also the index of the next
        // message expected from it.
        int32_t seen[3] = {};
        for (size_t i = 0; i < got[to].messages.size(); i++) {
            const int32_t from = got[to].from[i];
            ASSERT_NE(from, to);
            EXPECT_EQ(got[to].messages[i], message(from * 3 + to, seen[from]++)) << from << " to " << to;
        }
        for (int32_t from = 0; from < 3; from++)
            if (from != to) {
                EXPECT_EQ(seen[from], 6) << from << " to " << to;
            }
    }
}

TEST(NetLink, ConnectReturnsOnBothSides)
{
    auto [ph, ps] = twoPorts();
    // No made-up clock is set here; connect blocks until both sides are in, so the head runs on
    // its own thread while the slave connects on this one.
    auto head = std::make_unique<NetTransport>(), slave = std::make_unique<NetTransport>();
    for (NetTransport *t : {head.get(), slave.get()}) {
        t->resolve     = loopbackResolver;
        t->pumpEvents  = nullptr;
        t->bindAddress = htonl(kLoopback);
    }
    // The strings must outlive the connect calls, which are given only their c_str pointers.
    const std::string headArgs[] = {"dozaduzor", "-p" + std::to_string(ph), "-n0"};
    const std::string slaveArgs[] = {"dozaduzor", "-p" + std::to_string(ps), at(ph)};
    const char *hv[] = {headArgs[0].c_str(), headArgs[1].c_str(), headArgs[2].c_str()};
    const char *sv[] = {slaveArgs[0].c_str(), slaveArgs[1].c_str(), slaveArgs[2].c_str()};
    captureStdout([&] {
        std::thread h([&] { head->mmulti_Connect(3, hv); });
        slave->mmulti_Connect(3, sv);
        h.join();
    });
    EXPECT_TRUE(head->connected);
    EXPECT_TRUE(slave->connected);
    EXPECT_EQ(ntohs(head->peers[1].port), ps);
}

TEST(NetLink, AnIntruderChangesNothing)
{
    FakeClock clock;
    auto      head = newPeer(&clock), slave = newPeer(&clock);
    auto [ph, ps]  = twoPorts();
    parse(*head, {"-p" + std::to_string(ph), "-n0"});
    parse(*slave, {"-p" + std::to_string(ps), at(ph)});
    captureLogText([&] { connectAll(clock, {head.get(), slave.get()}, nullptr); });

    // Well-formed datagrams with the right CRC and the sequences each side expects next,
    // acknowledging everything, and handshakes offering other numbers.
    UdpSocket intruder;
    std::vector<NetRecord> evil;
    // Five records whose sequences 0 to 4 match what each side expects first.
    for (int32_t s = 0; s < 5; s++) evil.push_back({s, bytesOf("EVIL" + std::to_string(s))});
    std::vector<int32_t> all;
    // An acknowledgement for every one of the 256 numbers.
    for (int32_t k = 0; k < 256; k++) all.push_back(k);
    const std::vector<std::vector<uint8_t>> attacks = {netDataDatagram(5, all, evil), netDataDatagram(0, all, evil),
                                                       netWelcomeDatagram(1, 2), netWelcomeDatagram(2, 3),
                                                       netHelloDatagram()};
    // Each forged datagram goes to both the slave and the head, from the intruder's own port.
    for (const auto &d : attacks) intruder.sendTo(ps, d), intruder.sendTo(ph, d);

    // The head's real messages reach the slave's socket after the intruder's.
    clock.ms += 5;
    for (int32_t i = 0; i < 5; i++) ASSERT_EQ(queue(*head, 1, message(0, i)), 0);
    for (int32_t i = 0; i < 3; i++) {
        clock.ms += 5;
        head->mmulti_Pump(nullptr, nullptr);
    }
    // Nothing the head sent counts as acknowledged; its player table is as it was.
    EXPECT_EQ(head->peers[1].out.oldestUnacked, 0);
    for (int32_t s = 0; s < 5; s++) EXPECT_EQ(head->peers[1].out.slots.length[s], int32_t(message(0, s).size()));
    EXPECT_EQ(ntohs(head->peers[1].port), ps);
    EXPECT_EQ(head->playerCount, 2);
    EXPECT_EQ(head->myPlayer, 0);

    Received atSlave;
    for (int32_t i = 0; i < 10; i++) {
        clock.ms += 5;
        drain(*slave, &atSlave);
        drain(*head, &atSlave);   // nothing for the head: it must stay empty-handed
    }
    // Exactly the head's five messages arrive, from player 0; none of the intruder's records got
    // through.
    ASSERT_EQ(atSlave.messages.size(), 5u);
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(atSlave.messages[size_t(i)], message(0, i));
        EXPECT_EQ(atSlave.from[size_t(i)], 0);
    }
    EXPECT_EQ(slave->myPlayer, 1);
    EXPECT_EQ(slave->playerCount, 2);
    EXPECT_EQ(ntohs(slave->peers[0].port), ph);
}

}  // namespace
