// The virtual amplifier under awkward streams, injected faults and its own start and stop.

#include <gtest/gtest.h>

#include "support/SimWireFixture.h"

namespace vantrel::sim {
namespace {

using namespace wire;

TEST_F(SimTest, AssemblesARequestFromAnyChunking) {
    // The frame is sent in four pieces: bytes 0..1, 1..4, 4..8 and the rest. After each of the
    // first three, a read that waits kQuietMs must return nothing, so no reply may come before the
    // frame is whole.
    RawClient client(m_sim->Port());
    const Bytes frame = Frame(kReadMemory, MemoryRequest(20585, 6));
    // Split inside the start bytes, inside the length field and inside the payload.
    for (auto [from, to] : {std::pair{0, 1}, {1, 4}, {4, 8}}) {
        ASSERT_TRUE(client.SendApart(Bytes(frame.begin() + from, frame.begin() + to)));
        EXPECT_TRUE(client.Read(1, kQuietMs).empty()) << "answered after " << to << " bytes";
    }
    ASSERT_TRUE(client.Send(Bytes(frame.begin() + 8, frame.end())));
    EXPECT_EQ(client.ReadFrame(), Reply(kReadMemory, {0x69, 0x50, 6, 0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(SimTest, AnswersSeveralRequestsOnOneConnectionInOrder) {
    RawClient client(m_sim->Port());
    Bytes stream = Frame(kLoadSetup, {1});
    for (const Bytes& more :
         {Frame(kReadMemory, MemoryRequest(kActiveSetupAddress, 1)), Frame(kUpdateDone, {})}) {
        stream.insert(stream.end(), more.begin(), more.end());
    }
    // Three frames in a single send must give three replies, in the order the requests were sent.
    ASSERT_TRUE(client.Send(stream));
    EXPECT_EQ(client.ReadFrame(), Reply(kLoadSetup, {0}));
    EXPECT_EQ(client.ReadFrame(), Reply(kReadMemory, {0x6F, 0x50, 1, 0, 1}));
    EXPECT_EQ(client.ReadFrame(), Reply(kUpdateDone, {0}));
}

TEST_F(SimTest, SkipsInvalidFramesAndResynchronises) {
    Bytes badCheck = Frame(kIdentify, {});
    // Flipping one bit breaks the frame's check, while the last byte is replaced to break its end.
    // Neither frame may get a reply.
    badCheck[5] ^= 1;
    Bytes badEnd = Frame(kReadStatus, {});
    badEnd.back() = 0x0C;
    const Bytes wanted = Frame(kUpdateDone, {});
    // A header claiming five payload bytes whose span ends exactly where a real frame ends: the
    // real frame inside it must still be found.
    Bytes stream = {0x00, 0x75, 0x13, 0x75};
    for (const Bytes& part : {badCheck, badEnd, Bytes{0x75, 0xCA, kWriteMemory, 5, 0}, wanted,
                              Bytes{0x75, 0x75}, Frame(kReadMemory, MemoryRequest(20591, 1))}) {
        stream.insert(stream.end(), part.begin(), part.end());
    }
    RawClient client(m_sim->Port());
    ASSERT_TRUE(client.Send(stream));
    EXPECT_EQ(client.ReadFrame(), Reply(kUpdateDone, {0}));
    EXPECT_EQ(client.ReadFrame(), Reply(kReadMemory, {0x6F, 0x50, 1, 0, 0}));
    // The invalid frames yield no reply, and below they are absent from the recorded requests.
    // Only the two sound frames reach the sim.
    EXPECT_TRUE(client.Read(1, kQuietMs).empty());

    const auto requests = m_sim->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, kUpdateDone);
    EXPECT_TRUE(requests[0].payload.empty());
    EXPECT_EQ(requests[1].command, kReadMemory);
    EXPECT_EQ(requests[1].payload, MemoryRequest(20591, 1));
}

TEST_F(SimTest, SurvivesHostileStreams) {
    // Seed 7 makes the 200000 noise bytes the same on every run.
    std::mt19937 random(7);
    Bytes noise(200000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    Bytes headers;  // endless maximal length claims, each overlapping the next
    // 40000 five-byte headers, 200000 bytes in all, each claiming the largest length.
    for (int i = 0; i < 40000; ++i) headers.insert(headers.end(), {0x75, 0xCA, 0x01, 0xFF, 0xFF});
    Bytes cutOff = {0x75, 0xCA, 0x23, 0xFF, 0xFF, 1, 2, 3};

    // Each stream goes on its own connection. Shutting the write side ends the stream, and the
    // read drains whatever comes back until kQuietMs passes in quiet.
    for (const Bytes* stream : {&noise, &headers, &cutOff}) {
        RawClient client(m_sim->Port());
        ASSERT_TRUE(client.Send(*stream));
        ::shutdown(client.Fd(), SHUT_WR);
        client.Read(SIZE_MAX, kQuietMs);
    }
    // After all three streams, a fresh request must still be answered.
    EXPECT_EQ(Ask(kIdentify), (Bytes{4, 3, 1, 5, 1, 0, 'Q', 'V'}));
}

TEST_F(SimTest, ServesOthersWhileAClientStopsReading) {
    RawClient stuck(m_sim->Port());
    const int small = 4096;
    ::setsockopt(stuck.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Bytes flood;
    // 64 reads of 65531 bytes each come to about 4 MB of reply data that the stuck client leaves
    // unread.
    const Bytes read = Frame(kReadMemory, MemoryRequest(0, 65531));
    for (int i = 0; i < 64; ++i) flood.insert(flood.end(), read.begin(), read.end());
    ASSERT_TRUE(stuck.Send(flood));  // megabytes of replies that will never be read

    // Another connection is served while the stuck one's replies back up.
    EXPECT_EQ(Ask(kIdentify), (Bytes{4, 3, 1, 5, 1, 0, 'Q', 'V'}));
    // Stopping must not wait for the stuck client either.
    const auto before = std::chrono::steady_clock::now();
    m_sim->Stop();
    // Stop must finish within a second even with the stuck client still connected.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST_F(SimTest, FaultsSpoilTheReplyOnceAndThenItRecovers) {
    const Bytes read = MemoryRequest(20585, 6);
    const Bytes normalRead = Reply(kReadMemory, {0x69, 0x50, 6, 0, 1, 2, 3, 4, 5, 6});
    const Bytes normalStatus = Reply(kReadStatus, {124, 100, 0, 0, 0, 0, 0, 123});
    Bytes badCheck = normalStatus;
    // The check byte is the second-to-last of the reply, and the end byte is the last.
    badCheck[badCheck.size() - 2] ^= 1;
    Bytes badEnd = normalStatus;
    badEnd.back() = 0x0C;
    Bytes stray = {0x00, 0x75, 0x13};
    stray.insert(stray.end(), normalStatus.begin(), normalStatus.end());
    struct Case {
        Fault fault;
        std::uint8_t command;
        Bytes payload;
        Bytes faulty;
        Bytes normal;
    };
    const Case cases[] = {
        {Fault::StrayBytes, kReadStatus, {}, stray, normalStatus},
        {Fault::WrongCheck, kReadStatus, {}, badCheck, normalStatus},
        {Fault::WrongEnd, kReadStatus, {}, badEnd, normalStatus},
        {Fault::ZeroLength,
         kReadStatus,
         {},
         Bytes{0x75, 0xCA, 0x84, 0, 0, 0x3B, 0x0B},
         normalStatus},
        {Fault::ErrorStatus, kReadMemory, read, Reply(kReadMemory, {1}), normalRead},
        {Fault::WrongEcho, kReadMemory, read,
         Reply(kReadMemory, {0x69, 0x50, 7, 0, 1, 2, 3, 4, 5, 6}), normalRead},
    };
    // Each fault is injected with a count of 1: the first Raw call gets the spoilt bytes and the
    // second the normal reply. Raw reads exactly the number of bytes expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(FaultName(c.fault));
        m_sim->InjectFault(c.command, c.fault, 1);
        EXPECT_EQ(Raw(c.command, c.payload, c.faulty.size()), c.faulty);
        EXPECT_EQ(Raw(c.command, c.payload, c.normal.size()), c.normal);
    }
}

TEST_F(SimTest, NoReplyKeepsTheConnectionOpenAndSilent) {
    m_sim->InjectFault(kIdentify, Fault::NoReply, 1);
    RawClient client(m_sim->Port());
    ASSERT_TRUE(client.Send(Frame(kIdentify, {})));
    // A NoReply fault sends nothing, yet the connection stays open.
    EXPECT_TRUE(client.Read(1, kQuietMs).empty());
    EXPECT_FALSE(client.Closed());
    // The connection still works for whatever comes next.
    ASSERT_TRUE(client.Send(Frame(kUpdateDone, {})));
    EXPECT_EQ(client.ReadFrame(), Reply(kUpdateDone, {0}));
    // The request that got no reply is still recorded, so the count is two.
    EXPECT_EQ(m_sim->Requests().size(), 2u);
}

TEST_F(SimTest, CloseMidReplySendsAPartialFrameThenCloses) {
    m_sim->InjectFault(kReadMemory, Fault::CloseMidReply, 1);
    const Bytes full = Reply(kReadMemory, {0x69, 0x50, 6, 0, 1, 2, 3, 4, 5, 6});
    RawClient client(m_sim->Port());
    // A second request already on its way is dropped with the connection.
    Bytes stream = Frame(kReadMemory, MemoryRequest(20585, 6));
    const Bytes second = Frame(kUpdateDone, {});
    stream.insert(stream.end(), second.begin(), second.end());
    ASSERT_TRUE(client.Send(stream));
    // Up to the full length is requested, but fewer bytes arrive before the close.
    const Bytes got = client.Read(full.size());
    EXPECT_TRUE(client.Closed());
    // The close must be orderly, not a reset. The queued UpdateDone request is dropped with the
    // connection.
    EXPECT_FALSE(client.Reset());
    ASSERT_GE(got.size(), 1u);
    ASSERT_LT(got.size(), full.size());
    EXPECT_EQ(got, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(got.size())));
}

TEST_F(SimTest, StallSendsHalfTheReplyThenNothingWhileTheConnectionStaysOpen) {
    m_sim->InjectFault(kReadStatus, Fault::Stall, 1);
    const Bytes full = Reply(kReadStatus, {124, 100, 0, 0, 0, 0, 0, 123});
    // The reply is 17 bytes long, so the first 8 are sent.
    const std::size_t half = full.size() / 2;
    RawClient client(m_sim->Port());
    ASSERT_TRUE(client.Send(Frame(kReadStatus, {})));
    EXPECT_EQ(client.Read(half),
              Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(half)));
    // Nothing more, not even for a request sent afterwards, and no close.
    ASSERT_TRUE(client.Send(Frame(kUpdateDone, {})));
    EXPECT_TRUE(client.Read(1, kQuietMs).empty());
    EXPECT_FALSE(client.Closed());
    // Only the stalled request is recorded: the later one on this connection is not even read.
    EXPECT_EQ(m_sim->Requests().size(), 1u);
    EXPECT_EQ(Ask(kIdentify), (Bytes{4, 3, 1, 5, 1, 0, 'Q', 'V'})) << "other connections";
}

TEST_F(SimTest, TrickleSendsASoundReplyOneByteAtATime) {
    m_sim->InjectFault(kReadMemory, Fault::Trickle, 1);
    const Bytes full = Reply(kReadMemory, {0x69, 0x50, 6, 0, 1, 2, 3, 4, 5, 6});
    RawClient client(m_sim->Port());
    ASSERT_TRUE(client.Send(Frame(kReadMemory, MemoryRequest(20585, 6))));
    std::size_t reads = 0;
    // reads counts the socket reads needed to gather the full reply.
    EXPECT_EQ(client.Read(full.size(), kWaitMs, &reads), full);
    // Seventeen bytes a pause apart cannot all be waiting at the first read.
    EXPECT_GT(reads, 1u);
    ASSERT_TRUE(client.Send(Frame(kUpdateDone, {})));
    EXPECT_EQ(client.ReadFrame(), Reply(kUpdateDone, {0}));
}

TEST_F(SimTest, ErrorStatusRefusesTheRequestWhileOtherFaultsOnlyLoseTheReply) {
    m_sim->InjectFault(kWriteMemory, Fault::ErrorStatus, 1);
    // An ErrorStatus fault replies with status 1 and leaves memory at address 10 unwritten.
    EXPECT_EQ(Ask(kWriteMemory, MemoryRequest(10, 1, {0x55})), Bytes{1});
    EXPECT_EQ(Memory(10, 1), Bytes{0});

    m_sim->InjectFault(kWriteMemory, Fault::CloseMidReply, 1);
    // CloseMidReply spoils only the reply: the write still lands, as the read of 0x66 shows.
    Raw(kWriteMemory, MemoryRequest(10, 1, {0x66}), 10);
    EXPECT_EQ(Memory(10, 1), Bytes{0x66});
}

TEST_F(SimTest, FirstInjectedMatchingFaultWinsUntilItsCountRunsOut) {
    const Bytes status = Reply(kReadStatus, {124, 100, 0, 0, 0, 0, 0, 123});
    const Bytes identity = Reply(kIdentify, {4, 3, 1, 5, 1, 0, 'Q', 'V'});
    auto endSpoilt = [](Bytes frame) {
        frame.back() = 0x0C;
        return frame;
    };
    auto checkSpoilt = [](Bytes frame) {
        frame[frame.size() - 2] ^= 1;
        return frame;
    };
    m_sim->InjectFault(kIdentify, Fault::WrongEnd, 1);
    // 0xFF matches any command. Faults are consulted in the order they were injected, and a match
    // uses up one of its count.
    m_sim->InjectFault(0xFF, Fault::WrongCheck, 2);
    // Only the 0xFF fault matches ReadStatus, which spoils the check and leaves one use of that
    // fault.
    EXPECT_EQ(Raw(kReadStatus, {}, status.size()), checkSpoilt(status));
    // The kIdentify fault was injected first, so it wins and is used up. The next Identify takes
    // the last 0xFF use, and the third is clean.
    EXPECT_EQ(Raw(kIdentify, {}, identity.size()), endSpoilt(identity));
    EXPECT_EQ(Raw(kIdentify, {}, identity.size()), checkSpoilt(identity));
    EXPECT_EQ(Raw(kIdentify, {}, identity.size()), identity);

    // A wrong echo waits for a memory read and leaves other commands alone.
    m_sim->InjectFault(0xFF, Fault::WrongEcho, 1);
    EXPECT_EQ(Ask(kIdentify), (Bytes{4, 3, 1, 5, 1, 0, 'Q', 'V'}));
    EXPECT_EQ(Ask(kReadMemory, MemoryRequest(20591, 1)), (Bytes{0x6F, 0x50, 2, 0, 0}));
    EXPECT_EQ(Ask(kReadMemory, MemoryRequest(20591, 1)), (Bytes{0x6F, 0x50, 1, 0, 0}));

    // With no count, the fault stays until ClearFaults.
    m_sim->InjectFault(kReadStatus, Fault::WrongEnd);  // for good
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Raw(kReadStatus, {}, status.size()), endSpoilt(status));
    m_sim->ClearFaults();
    EXPECT_EQ(Raw(kReadStatus, {}, status.size()), status);
}

TEST_F(SimTest, RefusedConnectionsAreResetBeforeAnyRequest) {
    // The next two connections are reset without any reply. The third is served normally.
    m_sim->RefuseConnections(2);
    for (int i = 0; i < 2; ++i) {
        RawClient client(m_sim->Port());
        client.Send(Frame(kIdentify, {}));  // may already fail against the reset
        EXPECT_TRUE(client.Read(1).empty());
        EXPECT_TRUE(client.Reset());
    }
    EXPECT_EQ(Ask(kIdentify), (Bytes{4, 3, 1, 5, 1, 0, 'Q', 'V'}));
    // All three connections are counted, but the refused ones record no request.
    EXPECT_EQ(m_sim->ConnectionCount(), 3u);
    EXPECT_EQ(m_sim->Requests().size(), 1u);
}

TEST_F(SimTest, VerboseLogNamesEachRequestAndWhatBecameOfIt) {
    SimOptions options = TestOptions();
    options.verbose = true;
    StartWith(options);
    std::mutex mutex;
    std::vector<std::string> lines;
    // The logger is called from the sim's own thread, so lines are appended under the mutex and
    // read under it.
    m_sim->SetLogger([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    m_sim->InjectFault(kIdentify, Fault::NoReply, 1);

    RawClient client(m_sim->Port());
    Bytes stream = Frame(kReadMemory, MemoryRequest(20585, 6));
    for (const Bytes& more : {Frame(kLoadSetup, {9}), Frame(kIdentify, {}), Frame(0x42, {}),
                              Frame(kSetLevel, {0xF0, 3})}) {
        stream.insert(stream.end(), more.begin(), more.end());
    }
    ASSERT_TRUE(client.Send(stream));
    // Five requests go out but only four replies come back, because the Identify request carries a
    // NoReply fault.
    for (int i = 0; i < 4; ++i) EXPECT_GE(client.ReadFrame().size(), kFrameOverhead);

    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "#1 READ_MEMORY addr=20585 count=6 -> ok",
                         "#2 LOAD_SETUP setup=9 -> rejected",
                         "#3 IDENTIFY -> fault no-reply",
                         "#4 COMMAND 0x42 length=0 -> unknown command",
                         "#5 SET_LEVEL target=0xF0 value=3 -> ok",
                     }));
}

TEST(SimLifecycleTest, StartFailsWhenThePortIsTaken) {
    VirtualAmplifier first(TestOptions());
    ASSERT_TRUE(first.Start());
    SimOptions options = TestOptions();
    options.port = first.Port();
    VirtualAmplifier second(options);
    std::string error;
    // The second sim asks for the port the first already holds. Start must fail and say the port
    // is in use.
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

TEST(SimLifecycleTest, StopClosesConnectionsAndTheSimCanStartAgain) {
    VirtualAmplifier sim(TestOptions());
    ASSERT_TRUE(sim.Start());
    const std::uint8_t mark = 0x5A;
    sim.WriteMemory(1, &mark, 1);
    RawClient client(sim.Port());
    ASSERT_TRUE(client.Connected());
    // Stop must close a client that is still connected.
    sim.Stop();
    EXPECT_TRUE(client.Read(1).empty());
    EXPECT_TRUE(client.Closed());

    // Memory written before the stop is still there after Start is called again.
    ASSERT_TRUE(sim.Start());
    RawClient again(sim.Port());
    ASSERT_TRUE(again.Send(Frame(kReadMemory, MemoryRequest(1, 1))));
    EXPECT_EQ(again.ReadFrame(), Reply(kReadMemory, {1, 0, 1, 0, 0x5A}));
}

TEST(SimLifecycleTest, RunServesOnTheCallingThreadUntilStopped) {
    VirtualAmplifier sim(TestOptions());
    // Run blocks the thread that calls it, so it runs through std::async. The loop then polls
    // Port, for up to kWaitMs, until it is no longer 0.
    auto served = std::async(std::launch::async, [&] { return sim.Run(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (sim.Port() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RawClient client(sim.Port());
    ASSERT_TRUE(client.Send(Frame(kUpdateDone, {})));
    EXPECT_EQ(client.ReadFrame(), Reply(kUpdateDone, {0}));
    sim.Stop();
    // After Stop, Run must return within kWaitMs and report success.
    ASSERT_EQ(served.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
    EXPECT_TRUE(served.get());
}

TEST(SimLifecycleTest, AStopRequestedBeforeRunEndsItAtOnce) {
    VirtualAmplifier sim(TestOptions());
    sim.RequestStop();  // a signal arriving while the program starts up
    auto served = std::async(std::launch::async, [&] { return sim.Run(); });
    // Stop is called before failing because the future from std::async would otherwise block in
    // its destructor until Run returns.
    if (served.wait_for(std::chrono::milliseconds(kWaitMs)) != std::future_status::ready) {
        sim.Stop();
        FAIL() << "Run ignored the earlier stop request";
    }
    EXPECT_TRUE(served.get());
}

}  // namespace
}  // namespace vantrel::sim
