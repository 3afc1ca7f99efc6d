// netudp_test.cpp: the transport's datagrams against a plain socket standing in for the other
// machine, and the checks on what comes in: the CRC against a bit-by-bit reference, exact
// datagram bytes, delivery order, acknowledgements, sizes, sequence windows, the send ring's
// limits, each slot's own storage and the cap on datagrams read per pump.
#include <gtest/gtest.h>

#include "net_fixture.h"
#include "netcrc.h"
#include "netpackets.h"

using namespace nettest;

namespace {

// The reference is fed the bytes in reverse, so NetCrc16 must process a buffer from its last byte
// to its first. "987654321" through NetCrc16 gives the reference's value for "123456789". An empty
// buffer gives 0.
TEST(NetCrc, MatchesABitwiseReferenceFedBackwards)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_EQ(crc16Bitwise(check, 9), 0x31C3);   // the reference itself: CRC-16/XMODEM's check value
    const uint8_t backwards[] = {'9', '8', '7', '6', '5', '4', '3', '2', '1'};
    EXPECT_EQ(NetCrc16(backwards, 9), 0x31C3);
    EXPECT_EQ(NetCrc16(check, 9), crc16Bitwise(backwards, 9));
    EXPECT_EQ(NetCrc16(check, 0), 0);

    std::vector<uint8_t> noise(kNetMaxDatagram);
    // A fixed linear congruential sequence seeded with 12345 gives the same noise on every run.
    // Taking bits 16 and up avoids the short cycles of its low bits.
    uint32_t             x = 12345;
    for (uint8_t &b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    // Lengths from one byte to 574 compare NetCrc16 with the fixture's reference over the same
    // noise.
    for (size_t n : {size_t(1), size_t(2), size_t(7), size_t(40), size_t(255), size_t(574)})
        EXPECT_EQ(NetCrc16(noise.data(), int32_t(n)), netCrcReference(noise.data(), n)) << n;
}

// A transport that is the head of a two-player master-slave game, and a plain socket that
// joined it as player 1.
struct HeadAndRawSlave : ::testing::Test {
    FakeClock                     clock;
    // Initialised from clock's address, so clock must stay declared above head, since members are
    // built in declaration order.
    std::unique_ptr<NetTransport> head = newPeer(&clock);
    UdpSocket                     raw;
    uint16_t                      headPort = 0;
    std::string                   joinLog;

    void SetUp() override
    {
        // The head's port must differ from the raw socket's, which is already bound on the same
        // loopback address.
        headPort = freeUdpPort();
        while (headPort == raw.port) headPort = freeUdpPort();
        parse(*head, {"-p" + std::to_string(headPort), "-n0"});
        // The hello is sent before the head waits, so it is already queued when WaitForPlayers
        // reads the socket.
        raw.sendTo(headPort, netHelloDatagram());
        joinLog = captureLogText([&] { ASSERT_EQ(head->mmulti_WaitForPlayers(), 0); });
    }
    void send(const std::vector<uint8_t> &d) { raw.sendTo(headPort, d); }
    // Everything the head delivers now, in order.
    std::vector<std::vector<uint8_t>> deliver()
    {
        std::vector<std::vector<uint8_t>> got;
        uint8_t                           buffer[kNetMaxMessage];
        int32_t                           player = -1;
        // GetPacket returns a message's length, or 0 once nothing is ready in order. Every message
        // here must come from player 1.
        while (int32_t n = head->mmulti_GetPacket(&player, buffer)) {
            EXPECT_EQ(player, 1);
            got.emplace_back(buffer, buffer + n);
        }
        return got;
    }
    // The datagram one flush sends to the slave (after the rate limit's 4 ms).
    std::vector<uint8_t> flush()
    {
        // Draining first makes the datagram read below the one this flush sent, not the welcome or
        // an earlier one.
        raw.drain();
        // Without the step the rate limit could hold the flush back, and the receive would find
        // nothing.
        clock.ms += 5;
        head->mmulti_FlushPeer(1);
        std::vector<uint8_t> d;
        EXPECT_TRUE(raw.receive(&d));
        return d;
    }
    int32_t received() const
    {
        int32_t n = 0;
        // A nonzero length marks a slot of player 1's incoming ring that holds a message, so this
        // counts what the head has stored from that player.
        for (const int16_t length : head->peers[1].in.slots.length) n += length != 0;
        return n;
    }
};

TEST_F(HeadAndRawSlave, HelloIsAnsweredWithAWelcome)
{
    EXPECT_EQ(joinLog, "mmulti: player 1 connected! (127.0.0.1:" + std::to_string(raw.port) + ")\n");
    std::vector<uint8_t> welcome;
    ASSERT_TRUE(raw.receive(&welcome));
    // The welcome tells the joiner it is player 1 of two.
    EXPECT_EQ(welcome, netWelcomeDatagram(1, 2));
    EXPECT_TRUE(head->connected);
}

// A flush with nothing queued still sends a data datagram carrying the acknowledgement base.
// netDataDatagram takes that base, the sequences acknowledged beyond it, then the records. After
// messages 0 and 1 arrive, the base becomes 2 and the datagram has the empty size.
TEST_F(HeadAndRawSlave, EmptyFlushStillAcknowledges)
{
    EXPECT_EQ(flush(), netDataDatagram(0, {}, {}));
    send(netDataDatagram(0, {}, {{0, bytesOf("a")}, {1, bytesOf("b")}}));
    EXPECT_EQ(deliver(), (std::vector<std::vector<uint8_t>>{bytesOf("a"), bytesOf("b")}));
    const std::vector<uint8_t> d = flush();
    EXPECT_EQ(d.size(), size_t(kNetEmptyDatagram));
    EXPECT_EQ(d, netDataDatagram(2, {}, {}));
}

// Message 2 arrives first, so it is stored but held, and acknowledged as a set bit beside base 0.
// Once 0 and 1 arrive, all three come out in sequence order.
TEST_F(HeadAndRawSlave, DeliversInSequenceOrder)
{
    send(netDataDatagram(0, {}, {{2, bytesOf("three")}}));
    EXPECT_TRUE(deliver().empty());   // held back until 0 and 1 are here
    EXPECT_EQ(flush(), netDataDatagram(0, {2}, {}));
    send(netDataDatagram(0, {}, {{0, bytesOf("one")}}));
    send(netDataDatagram(0, {}, {{1, bytesOf("two")}}));
    EXPECT_EQ(deliver(), (std::vector<std::vector<uint8_t>>{bytesOf("one"), bytesOf("two"), bytesOf("three")}));
    // A repeat of something delivered is not delivered again.
    send(netDataDatagram(0, {}, {{1, bytesOf("two")}}));
    EXPECT_TRUE(deliver().empty());
}

// Both queued messages go out again on every flush until acknowledged. A bit for 1 drops m1 from
// the resend. Base 2 then covers both, so the next flush carries no records and the oldest
// unacknowledged sequence moves to 2.
TEST_F(HeadAndRawSlave, ResendsUntilAcknowledged)
{
    ASSERT_EQ(head->mmulti_QueuePacket(1, bytesOf("m0").data(), 2), 0);
    ASSERT_EQ(head->mmulti_QueuePacket(1, bytesOf("m1").data(), 2), 0);
    const std::vector<uint8_t> both = netDataDatagram(0, {}, {{0, bytesOf("m0")}, {1, bytesOf("m1")}});
    EXPECT_EQ(flush(), both);
    EXPECT_EQ(flush(), both);
    send(netDataDatagram(0, {1}, {}));   // the slave holds m1 but not m0
    // Called only so the head reads the acknowledgement; nothing is delivered.
    deliver();
    EXPECT_EQ(flush(), netDataDatagram(0, {}, {{0, bytesOf("m0")}}));
    send(netDataDatagram(2, {}, {}));
    deliver();
    EXPECT_EQ(flush(), netDataDatagram(0, {}, {}));
    EXPECT_EQ(head->peers[1].out.oldestUnacked, 2);
}

// One bit of each byte in turn is flipped, the CRC bytes included, and no copy may be stored. The
// good datagram still delivers afterwards, so the rejected ones left no trace.
TEST_F(HeadAndRawSlave, AChangedByteFailsTheCrc)
{
    const std::vector<uint8_t> good = netDataDatagram(0, {}, {{0, bytesOf("payload")}});
    for (size_t i = 0; i < good.size(); i++) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x10;
        send(bad);
        EXPECT_TRUE(deliver().empty()) << "byte " << i;
        EXPECT_EQ(received(), 0) << "byte " << i;
    }
    send(good);
    EXPECT_EQ(deliver(), (std::vector<std::vector<uint8_t>>{bytesOf("payload")}));
}

// Datagrams whose CRC is right but whose sizes are not: none of them may be taken in part.
TEST_F(HeadAndRawSlave, SizesAreChecked)
{
    // The queued message makes acknowledgements visible: base 1 moves oldestUnacked from 0 to 1
    // only if its datagram was accepted.
    ASSERT_EQ(head->mmulti_QueuePacket(1, bytesOf("out").data(), 3), 0);
    const std::vector<uint8_t> good = netDataDatagram(1, {}, {{0, bytesOf("abc")}});

    std::vector<uint8_t> recordPastEnd = good;   // the record claims 100 bytes
    recordPastEnd[kNetRecordsStart] = 100;
    // Resealing recomputes the CRC, so only the size checks can reject the datagram.
    netReseal(recordPastEnd);
    std::vector<uint8_t> noTerminator = good;    // the records run into the CRC
    noTerminator.erase(noTerminator.end() - 4, noTerminator.end() - 2);
    netReseal(noTerminator);
    std::vector<uint8_t> afterEnd = good;        // bytes between the terminating 0 and the CRC
    afterEnd.insert(afterEnd.end() - 2, {0, 0});
    netReseal(afterEnd);
    std::vector<uint8_t> trailing = good;        // one byte more than the length field says
    trailing.push_back(0);
    // Thirty bytes, resealed, leave no room for the acknowledgement bitmap.
    std::vector<uint8_t> shortData(good.begin(), good.begin() + 30);   // no room for the bitmap
    netReseal(shortData);
    // A 540-byte message makes a datagram past the 576-byte limit.
    std::vector<uint8_t> overLong = netDataDatagram(1, {}, {{0, std::vector<uint8_t>(540, 7)}});
    const struct {
        const char          *name;
        std::vector<uint8_t> bytes;
    } kBad[] = {
        {"7 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
        {"record past the end", recordPastEnd},
        {"no terminator", noTerminator},
        {"trailing byte", trailing},
        {"bytes after the records' end", afterEnd},
        {"shorter than a data datagram", shortData},
        {"longer than 576 bytes", overLong},
    };
    for (const auto &c : kBad) {
        send(c.bytes);
        EXPECT_TRUE(deliver().empty()) << c.name;
        EXPECT_EQ(received(), 0) << c.name;
        EXPECT_EQ(head->peers[1].out.oldestUnacked, 0) << c.name;   // its acknowledgement did not count
    }
    send(good);
    EXPECT_EQ(deliver(), (std::vector<std::vector<uint8_t>>{bytesOf("abc")}));
    EXPECT_EQ(head->peers[1].out.oldestUnacked, 1);
}

// Nothing has arrived yet, so the window is sequences 0 to 511, and 512, -1 and INT32_MIN all fall
// outside. Sequence 511 is inside and waits in slot 511 for 0 to 510.
TEST_F(HeadAndRawSlave, SequencesOnlyInsideTheWindow)
{
    const std::vector<uint8_t> x = bytesOf("x");
    send(netDataDatagram(0, {}, {{kNetRingSize, x}, {-1, x}, {INT32_MIN, x}}));
    EXPECT_TRUE(deliver().empty());   // slot 0 would have given sequence 512 out as 0
    EXPECT_EQ(received(), 0);
    send(netDataDatagram(0, {}, {{kNetRingSize - 1, x}}));
    deliver();
    EXPECT_EQ(received(), 1);
    EXPECT_EQ(head->peers[1].in.slots.length[kNetRingSize - 1], 1);
}

// A base far beyond what was sent is limited to the three sequences queued, so oldestUnacked
// becomes 3, not INT32_MAX.
TEST_F(HeadAndRawSlave, AcknowledgementBaseIsClampedToWhatWasQueued)
{
    for (const char *m : {"a", "b", "c"}) ASSERT_EQ(head->mmulti_QueuePacket(1, bytesOf(m).data(), 1), 0);
    send(netDataDatagram(INT32_MAX, {}, {}));
    deliver();
    EXPECT_EQ(head->peers[1].out.oldestUnacked, 3);
    // The next message still goes out.
    ASSERT_EQ(head->mmulti_QueuePacket(1, bytesOf("d").data(), 1), 0);
    // The new message gets sequence 3 and goes out alone. The base stays 0 because nothing came
    // from the slave.
    EXPECT_EQ(flush(), netDataDatagram(0, {}, {{3, bytesOf("d")}}));
}

TEST_F(HeadAndRawSlave, TheSendRingRefusesWhenFullAndOldBitsCannotEmptyIt)
{
    std::vector<uint8_t> m(4);
    // Each message's four bytes are its own sequence number, so a slot's contents show which
    // message it holds.
    auto queue = [&](int32_t sequence) {
        memcpy(m.data(), &sequence, 4);
        return head->mmulti_QueuePacket(1, m.data(), 4);
    };
    for (int32_t s = 0; s < 100; s++) ASSERT_EQ(queue(s), 0);
    send(netDataDatagram(100, {}, {}));
    deliver();
    // With 0 to 99 acknowledged, messages 100 to 611 fill all 512 slots.
    for (int32_t s = 100; s < 100 + kNetRingSize; s++) ASSERT_EQ(queue(s), 0) << s;
    EXPECT_EQ(queue(612), -1);   // 512 unacknowledged: full
    EXPECT_EQ(head->peers[1].out.nextSequence, 612);

    // A late datagram from before: bit 95 of base 0 names message 95, long acknowledged,
    // whose slot now holds message 607.
    send(netDataDatagram(0, {95}, {}));
    // Bit 95 falls below the oldest unacknowledged sequence, 100, so it is ignored. Slot 95 (607
    // mod 512) keeps message 607.
    deliver();
    ASSERT_EQ(head->peers[1].out.slots.length[95], 4);
    int32_t held = 0;
    memcpy(&held, head->peers[1].out.slots.data[95], 4);
    EXPECT_EQ(held, 607);

    send(netDataDatagram(101, {}, {}));   // one acknowledged: room for one more
    deliver();
    // Message 612 takes slot 100 (612 mod 512), freed when message 100 was acknowledged, and 613
    // finds the ring full again.
    EXPECT_EQ(queue(612), 0);
    EXPECT_EQ(queue(613), -1);
}

// Zero, negative and oversized lengths, a null buffer and players outside 0 to kNetMaxPlayers - 1
// are refused without using a sequence number. A message of exactly kNetMaxMessage bytes fills a
// datagram of exactly kNetMaxDatagram bytes.
TEST_F(HeadAndRawSlave, MessageSizesAreBounded)
{
    const std::vector<uint8_t> big(kNetMaxMessage + 1, 0x5A);
    EXPECT_EQ(head->mmulti_QueuePacket(1, big.data(), 0), -1);
    EXPECT_EQ(head->mmulti_QueuePacket(1, big.data(), -3), -1);
    EXPECT_EQ(head->mmulti_QueuePacket(1, big.data(), kNetMaxMessage + 1), -1);
    EXPECT_EQ(head->mmulti_QueuePacket(1, nullptr, 4), -1);
    EXPECT_EQ(head->mmulti_QueuePacket(kNetMaxPlayers, big.data(), 4), -1);
    EXPECT_EQ(head->mmulti_QueuePacket(-1, big.data(), 4), -1);
    EXPECT_EQ(head->peers[1].out.nextSequence, 0);
    ASSERT_EQ(head->mmulti_QueuePacket(1, big.data(), kNetMaxMessage), 0);
    const std::vector<uint8_t> d = flush();
    EXPECT_EQ(d.size(), size_t(kNetMaxDatagram));
    EXPECT_EQ(d, netDataDatagram(0, {}, {{0, std::vector<uint8_t>(kNetMaxMessage, 0x5A)}}));
}

TEST_F(HeadAndRawSlave, DatagramsReadPerPumpAreCapped)
{
    // Each datagram carries one message with its own sequence, 0 to 99, so every one read is
    // stored.
    for (int32_t s = 0; s < 100; s++) send(netDataDatagram(0, {}, {{s, bytesOf("m")}}));
    // With null arguments Pump reads datagrams without handing a message out, so received() counts
    // what each pump took from the socket.
    head->mmulti_Pump(nullptr, nullptr);
    EXPECT_EQ(received(), kNetMaxReadsPerPump);
    head->mmulti_Pump(nullptr, nullptr);
    EXPECT_EQ(received(), 100);
}

// The game has two places and player 1 holds one, so a hello from another port gets no place and
// its data is dropped.
TEST_F(HeadAndRawSlave, AnUnknownSenderIsNotRead)
{
    UdpSocket stranger;
    stranger.sendTo(headPort, netDataDatagram(0, {}, {{0, bytesOf("no")}}));
    stranger.sendTo(headPort, netHelloDatagram());   // every place is taken
    EXPECT_TRUE(deliver().empty());
    EXPECT_EQ(received(), 0);
    // Player 1's record still points at the first joiner.
    EXPECT_EQ(ntohs(head->peers[1].port), raw.port);
    // Not even filed under this machine's own number.
    for (const int16_t length : head->peers[0].in.slots.length) EXPECT_EQ(length, 0);
}

// Without a mode or addresses there is only one player, so queuing for player 1 is refused and
// nothing can arrive.
TEST(NetUdp, NothingToQueueOrGetAlone)
{
    FakeClock clock;
    auto      t = newPeer(&clock);
    parse(*t, {"-p" + std::to_string(freeUdpPort())});
    uint8_t buffer[kNetMaxMessage];
    int32_t player = -1;
    EXPECT_EQ(t->mmulti_QueuePacket(1, buffer, 4), -1);
    EXPECT_EQ(t->mmulti_GetPacket(&player, buffer), 0);
}

// Player 1's message 1 waits for its message 0 while more than 4 MB from player 2 pass
// through: it must come out as it went in.
TEST(NetUdp, AHeldMessageKeepsItsOwnStorage)
{
    FakeClock clock;
    auto      t = newPeer(&clock);
    parse(*t, {"-p" + std::to_string(freeUdpPort()), "-n0:3"});
    // Addresses are set by hand instead of by hellos, so datagrams can go straight to
    // ProcessDatagram as if from each player.
    for (int32_t p = 1; p <= 2; p++) {
        t->peers[p].address = htonl(kLoopback);
        t->peers[p].port    = htons(uint16_t(40000 + p));
    }
    auto from = [&](int32_t p, const std::vector<uint8_t> &d) {
        t->ProcessDatagram(p, t->peers[p].address, t->peers[p].port, d.data(), int32_t(d.size()));
    };
    std::vector<uint8_t> held(kNetMaxMessage);
    // A pattern that varies with the index makes any overwritten byte of the held message show.
    for (size_t i = 0; i < held.size(); i++) held[i] = uint8_t(i * 7 + 3);
    // Sequence 1 waits because player 1's sequence 0 has not come.
    from(1, netDataDatagram(0, {}, {{1, held}}));

    uint8_t buffer[kNetMaxMessage];
    int32_t player = -1;
    std::vector<uint8_t> filler(kNetMaxMessage);
    // 8200 messages wrap player 2's 512-slot ring more than sixteen times. Each must be delivered
    // at once and whole, with its fill byte at the end.
    for (int32_t s = 0; s < 8200; s++) {
        memset(filler.data(), s & 0xFF, filler.size());
        from(2, netDataDatagram(0, {}, {{s, filler}}));
        // With pointers given, Pump returns a delivered message's length and sets its sender.
        ASSERT_EQ(t->mmulti_Pump(&player, buffer), kNetMaxMessage);
        ASSERT_EQ(player, 2);
        ASSERT_EQ(buffer[kNetMaxMessage - 1], s & 0xFF);
    }
    from(1, netDataDatagram(0, {}, {{0, bytesOf("first")}}));
    // Sequence 0 unblocks 1, so two pumps give "first" and then the held message, byte for byte.
    ASSERT_EQ(t->mmulti_Pump(&player, buffer), 5);
    ASSERT_EQ(t->mmulti_Pump(&player, buffer), kNetMaxMessage);
    EXPECT_EQ(player, 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + kNetMaxMessage), held);
}

// A slave and a plain socket playing its head.
struct SlaveAndRawHead : ::testing::Test {
    FakeClock                     clock;
    std::unique_ptr<NetTransport> slave = newPeer(&clock);
    UdpSocket                     raw, stranger;
    uint16_t                      slavePort = 0;

    void SetUp() override
    {
        // The loop keeps picking until the slave's port matches neither socket.
        do slavePort = freeUdpPort(); while (slavePort == raw.port || slavePort == stranger.port);
        // Naming the raw socket's address makes the slave join as player 1 with that socket as its
        // head.
        parse(*slave, {"-p" + std::to_string(slavePort), at(raw.port)});
        ASSERT_EQ(slave->myPlayer, 1);
    }
    void pump() { slave->mmulti_Pump(nullptr, nullptr); }
};

TEST_F(SlaveAndRawHead, SendsHellosUntilWelcomed)
{
    // Moving the clock 250 ms on makes a hello due, and WaitForPlayers returns 1 while no welcome
    // has come.
    clock.ms += 250;
    EXPECT_EQ(slave->mmulti_WaitForPlayers(), 1);
    std::vector<uint8_t> d;
    ASSERT_TRUE(raw.receive(&d));
    EXPECT_EQ(d, netHelloDatagram());
    clock.ms += 100;
    EXPECT_EQ(slave->mmulti_WaitForPlayers(), 1);
    EXPECT_FALSE(raw.receive(&d));   // not again within 250 ms
    raw.sendTo(slavePort, netWelcomeDatagram(1, 2));
    // The welcome ends the wait with 0.
    EXPECT_EQ(slave->mmulti_WaitForPlayers(), 0);
}

TEST_F(SlaveAndRawHead, WelcomeOnlyFromTheHeadAndInRange)
{
    // A welcome with one byte too many, resealed so only its size is wrong.
    std::vector<uint8_t> longWelcome = netWelcomeDatagram(2, 3);
    longWelcome.push_back(0);
    netReseal(longWelcome);
    const struct {
        const char          *name;
        const UdpSocket     *by;
        std::vector<uint8_t> bytes;
    } kIgnored[] = {
        {"from a stranger", &stranger, netWelcomeDatagram(2, 3)},
        {"number not below the count", &raw, netWelcomeDatagram(3, 3)},
        {"the head's number", &raw, netWelcomeDatagram(0, 3)},
        {"16 players", &raw, netWelcomeDatagram(2, 16)},
        {"16 players, the last number", &raw, netWelcomeDatagram(15, 16)},
        {"17 players", &raw, netWelcomeDatagram(2, 17)},
        {"12 bytes", &raw, longWelcome},
        {"a hello", &raw, netHelloDatagram()},
    };
    // Each ignored datagram must leave the number, count and connected state as parse left them.
    for (const auto &c : kIgnored) {
        c.by->sendTo(slavePort, c.bytes);
        pump();
        EXPECT_EQ(slave->myPlayer, 1) << c.name;
        EXPECT_EQ(slave->playerCount, 2) << c.name;
        EXPECT_FALSE(slave->connected) << c.name;
    }
    raw.sendTo(slavePort, netWelcomeDatagram(2, 3));
    pump();
    EXPECT_EQ(slave->myPlayer, 2);
    EXPECT_EQ(slave->playerCount, 3);
    EXPECT_TRUE(slave->connected);
    // Taking the welcome relinks the ring for three players: 1 points to 2, and 2 ends it.
    EXPECT_EQ(slave->ringNext[1], 2);
    EXPECT_EQ(slave->ringNext[2], -1);
    // Fifteen players is the most a welcome is taken with.
    raw.sendTo(slavePort, netWelcomeDatagram(14, 15));
    pump();
    EXPECT_EQ(slave->myPlayer, 14);
    EXPECT_EQ(slave->playerCount, 15);
    EXPECT_EQ(slave->ringNext[13], 14);
    EXPECT_EQ(slave->ringNext[14], -1);
    // Parsing allows 16 players, but a welcome with that count is refused, so the last accepted
    // state remains.
    raw.sendTo(slavePort, netWelcomeDatagram(15, 16));
    pump();
    EXPECT_EQ(slave->myPlayer, 14) << "a welcome counting 16 players is ignored";
    EXPECT_EQ(slave->playerCount, 15);
}

// The welcome comes first. GetPacket reads the socket itself and takes the head's message as from
// player 0, while the stranger's is stored nowhere.
TEST_F(SlaveAndRawHead, TakesMessagesFromTheHeadOnly)
{
    raw.sendTo(slavePort, netWelcomeDatagram(1, 2));
    stranger.sendTo(slavePort, netDataDatagram(0, {}, {{0, bytesOf("fake")}}));
    raw.sendTo(slavePort, netDataDatagram(0, {}, {{0, bytesOf("real")}}));
    uint8_t buffer[kNetMaxMessage];
    int32_t player = -1;
    ASSERT_EQ(slave->mmulti_GetPacket(&player, buffer), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), "real");
    EXPECT_EQ(player, 0);
    EXPECT_EQ(slave->mmulti_GetPacket(&player, buffer), 0);
}

TEST(NetUdp, HelloOfTheWrongSizeTakesNoPlace)
{
    FakeClock clock;
    auto      head = newPeer(&clock);
    UdpSocket joiner;
    uint16_t  port = freeUdpPort();
    while (port == joiner.port) port = freeUdpPort();
    parse(*head, {"-p" + std::to_string(port), "-n0:3"});
    // One byte too long, resealed so its CRC is right.
    std::vector<uint8_t> longHello = netHelloDatagram();
    longHello.push_back(0);
    netReseal(longHello);
    joiner.sendTo(port, longHello);
    std::vector<uint8_t> shortHello = netHelloDatagram();
    shortHello.erase(shortHello.begin() + 6);   // 8 bytes: no type byte
    netReseal(shortHello);
    joiner.sendTo(port, shortHello);
    // The log is captured only to keep it out of the output; the checks are on state.
    captureLogText([&] { head->mmulti_Pump(nullptr, nullptr); });
    // Neither odd-sized hello takes place 1 or draws a welcome. The proper hello then takes place
    // 1 and is welcomed as player 1 of three.
    EXPECT_EQ(head->peers[1].address, 0u);
    EXPECT_TRUE(joiner.drain().empty());
    joiner.sendTo(port, netHelloDatagram());
    captureLogText([&] { head->mmulti_Pump(nullptr, nullptr); });
    EXPECT_EQ(ntohs(head->peers[1].port), joiner.port);
    EXPECT_EQ(joiner.drain(), (std::vector<std::vector<uint8_t>>{netWelcomeDatagram(1, 3)}));
}

TEST(NetUdp, AddressTranslationAccountsForPlayersInTurn)
{
    FakeClock clock;
    auto      head = newPeer(&clock);
    UdpSocket joiner;
    uint16_t  port = freeUdpPort();
    while (port == joiner.port) port = freeUdpPort();
    parse(*head, {"-p" + std::to_string(port), "-n0:3"});
    // With the mode switched on by hand, player 1 may not be sent to before it has been heard
    // from.
    head->natfree.active = 1;
    EXPECT_EQ(head->natfree_MaySendTo(1), 0);
    joiner.sendTo(port, netHelloDatagram());
    // The hello both joins player 1 and marks it heard from, with a log line.
    std::string log = captureLogText([&] { head->mmulti_Pump(nullptr, nullptr); });
    EXPECT_EQ(log, "natfree: heard from player 1\n");
    EXPECT_TRUE(head->natfree_HeardFrom(1));
    EXPECT_FALSE(head->natfree_HeardFrom(2));
    log = captureLogText([&] {
        // The first call makes player 1 the one waited for and accounted for. Two more calls
        // finish the players and log that all are accounted for, after which sending to 2 is
        // allowed.
        head->natfree_NextPlayer();
        EXPECT_EQ(head->natfree.waitingFor, 1);
        EXPECT_TRUE(head->natfree_IsAccounted(1));
        EXPECT_FALSE(head->natfree_IsAccounted(2));
        head->natfree_NextPlayer();
        head->natfree_NextPlayer();
    });
    EXPECT_EQ(log, "natfree: all players accounted for.\n");
    EXPECT_TRUE(head->natfree_MaySendTo(2));
    // With the mode off, sending to player 1 is allowed even though it was never accounted for in
    // turn.
    head->natfree.active = 0;
    EXPECT_TRUE(head->natfree_MaySendTo(1));
}

}  // namespace
