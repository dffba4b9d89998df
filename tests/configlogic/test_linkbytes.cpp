// The bytes on the seeded link: drawn in a stream of their own (a seed's request fates stay what
// they were), the same pieces in both places, and on the virtual link they go through a real frame
// reader, so that a damaged, cut, split or silent answer costs at most its own frame and the next
// answer is heard within a wait. The damage no program can see is found in what the link did.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "linkscript_testutil.h"
#include "uOneRequestChain.h"

using namespace linktest;

namespace {

std::string BytesOf(const TByteFault& AFault) {
    return fByteFaultText(AFault);
}

TEST(LinkFaultDraw, BytesAreDrawnInAStreamOfTheirOwn) {
    std::map<TByteFate, int> kinds;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        TLinkFaultDraw with(seed), without(seed, 0, -1);
        EXPECT_EQ(with.RatePercent(), without.RatePercent());
        ASSERT_GE(with.ByteRatePercent(), 2.0);
        ASSERT_LE(with.ByteRatePercent(), 10.0);
        EXPECT_EQ(without.ByteRatePercent(), 0.0);
        int answers = 0, requests = 0;
        const int n = 20000;
        for (int k = 0; k < n; ++k) {
            const TFault a = with.fNext(), b = without.fNext();
            // The request fates are those of a link without byte faults, request by request.
            ASSERT_EQ(a.Fate, b.Fate);
            ASSERT_EQ(a.Waits, b.Waits);
            ASSERT_EQ(b.Answer.Fate, TByteFate::Sound);
            ASSERT_EQ(b.Request.Fate, TByteFate::Sound);
            if (a.Answer.Fate != TByteFate::Sound) {
                ++answers;
                ++kinds[a.Answer.Fate];
            }
            if (a.Request.Fate != TByteFate::Sound) {
                ++requests;
                EXPECT_EQ(a.Request.Fate, TByteFate::PayloadByte);
            }
            if (a.Answer.Fate == TByteFate::Silence) {
                EXPECT_GE(a.Answer.PauseMs, 150);
                EXPECT_LE(a.Answer.PauseMs, 3000);
            }
            if (a.Answer.Fate == TByteFate::HeadByte) EXPECT_NE(a.Answer.Xor, 0);
        }
        EXPECT_NEAR(100.0 * answers / n, with.ByteRatePercent(), 0.2 * with.ByteRatePercent());
        EXPECT_NEAR(100.0 * requests / n, with.ByteRatePercent() / 5,
                    0.3 * with.ByteRatePercent() / 5);
    }
    for (TByteFate f :
         {TByteFate::HeadByte, TByteFate::PayloadByte, TByteFate::CutResumed, TByteFate::CutForever,
          TByteFate::Split, TByteFate::Noise, TByteFate::Stale, TByteFate::Silence})
        EXPECT_GT(kinds[f], 200) << int(f);

    // Pushes have a stream of their own too; the same seed draws the same bytes everywhere.
    TLinkFaultDraw a(77), b(77);
    std::string first;
    for (int k = 0; k < 200 && first.size() < 60; ++k) {
        b.fNextPush();
        const TFault x = a.fNext(), y = b.fNext();
        ASSERT_EQ(x.Answer, y.Answer);
        ASSERT_EQ(x.Request, y.Request);
        if (x.Answer.Fate != TByteFate::Sound)
            first += "#" + std::to_string(x.Nth) + " " + BytesOf(x.Answer) + "; ";
    }
    // Pinned: a printed seed replays anywhere.
    EXPECT_EQ(first, "#26 payload byte at 0.1750 ^0xF4; #27 cut for good at 0.6688; ");
}

TEST(ByteFaultText, SaysEveryFaultAndReadsItBack) {
    const TByteFault rows[] = {
        {TByteFate::HeadByte, 0.375, 0x04},
        {TByteFate::PayloadByte, 0.5, 0xFF},
        {TByteFate::CutResumed, 0.25, 0, 420},
        {TByteFate::CutForever, 0.75},
        {TByteFate::Split},
        {TByteFate::Noise, 0, 0, 0, 0x0123456789ABCDEFULL},
        {TByteFate::Stale},
        {TByteFate::Silence, 0, 0, 1200},
    };
    for (const TByteFault& f : rows) {
        SCOPED_TRACE(fByteFaultText(f));
        TByteFault back;
        ASSERT_TRUE(fParseByteFault(fByteFaultText(f), back));
        EXPECT_EQ(back, f);
    }
    TByteFault none;
    for (const char* bad : {"", "head byte at 0.5 ^0x00", "cut at 1.5, the rest after 3 ms",
                            "payload byte at 0.5", "split", "silent for -5 ms, then a greeting"})
        EXPECT_FALSE(fParseByteFault(bad, none)) << bad;
}

std::vector<uint8_t> Frame20() {
    std::vector<uint8_t> f = {0xFF, 0x55, 0x10, 12, 0, 0x52, 0, 0xEE};
    for (uint8_t k = 0; k < 12; ++k) f.push_back(uint8_t(0x30 + k));
    return f;
}

TEST(LinePieces, AreWhatTheLineCarries) {
    const std::vector<uint8_t> frame = Frame20();
    const std::vector<uint8_t> stale = {0xFF, 0x55, 0x12, 0, 0, 0x4E, 0, 0xEE};
    auto changed = [&](size_t AAt, uint8_t AXor) {
        std::vector<uint8_t> f = frame;
        f[AAt] ^= AXor;
        return f;
    };
    using P = std::vector<TLinePiece>;
    auto same = [](const P& A, const P& B) {
        if (A.size() != B.size()) return false;
        for (size_t k = 0; k < A.size(); ++k)
            if (A[k].AfterMs != B[k].AfterMs || A[k].Bytes != B[k].Bytes) return false;
        return true;
    };
    const struct {
        TByteFault Fault;
        P Pieces;
    } rows[] = {
        {{TByteFate::Sound}, {{0, frame}}},
        {{TByteFate::HeadByte, 0.45, 0x04}, {{0, changed(3, 0x04)}}},
        {{TByteFate::PayloadByte, 0.5, 0x81}, {{0, changed(8 + 6, 0x81)}}},
        {{TByteFate::CutResumed, 0.5, 0, 300},
         {{0, {frame.begin(), frame.begin() + 10}}, {300, {frame.begin() + 10, frame.end()}}}},
        {{TByteFate::CutForever, 0.0}, {{0, {frame.front()}}}},
        {{TByteFate::Stale}, {{0, stale}, {0, frame}}},
        {{TByteFate::Silence, 0, 0, 500}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(fByteFaultText(r.Fault));
        EXPECT_TRUE(same(fLinePieces(r.Fault, frame, stale), r.Pieces));
    }
    // No stale frame yet: the frame goes as it is. A frame without payload: its head is hit.
    EXPECT_TRUE(same(fLinePieces({TByteFate::Stale}, frame), {{0, frame}}));
    const std::vector<uint8_t> bare(frame.begin(), frame.begin() + 8);
    EXPECT_EQ(fDamagedFrameByte({TByteFate::PayloadByte, 0.99, 1}, bare.size()), 7);
    // Split: the first 64 bytes one by one, then the rest.
    std::vector<uint8_t> longer(100, 0x11);
    const P split = fLinePieces({TByteFate::Split}, longer);
    ASSERT_EQ(split.size(), 65u);
    EXPECT_EQ(split[63].Bytes.size(), 1u);
    EXPECT_EQ(split[64].Bytes.size(), 36u);
    // Noise: stray bytes with FF, and FF 55 when three or more, before the frame.
    for (uint64_t seed = 1; seed < 200; ++seed) {
        const P noisy = fLinePieces({TByteFate::Noise, 0, 0, 0, seed}, frame);
        ASSERT_EQ(noisy.size(), 2u);
        const std::vector<uint8_t>& n = noisy[0].Bytes;
        ASSERT_GE(n.size(), 1u);
        ASSERT_LE(n.size(), 12u);
        EXPECT_NE(std::find(n.begin(), n.end(), 0xFF), n.end());
        if (n.size() >= 3)
            EXPECT_NE(std::search(n.begin(), n.end(), stale.begin(), stale.begin() + 2), n.end());
        EXPECT_EQ(noisy[1].Bytes, frame);
    }
}

TLinkEvent Send(int64_t ARequest, uint8_t ACmd, int64_t ADamagedAt) {
    TLinkEvent e{TLinkEvent::TKind::Send, 0, ARequest, ACmd, TFate::Answered, 100, false};
    e.DamagedAt = ADamagedAt;
    return e;
}
TLinkEvent Answer(int64_t ARequest, uint8_t ACmd, int64_t ADamagedAt) {
    TLinkEvent e{TLinkEvent::TKind::Answer, 0, ARequest, ACmd, TFate::Answered, 0, false};
    e.DamagedAt = ADamagedAt;
    return e;
}

// A changed request byte is unseen where the answer does not give it back; a changed answer byte
// that came as a frame is always unseen (no checksum).
TEST(UnseenDamage, IsWhatNoAnswerGivesBack) {
    const struct {
        const char* Name;
        std::vector<TLinkEvent> Trace;
        std::vector<int64_t> Unseen;
    } rows[] = {
        {"no damage", {Send(1, 0xA6, -1), Answer(1, 0xA6, -1)}, {}},
        {"a channel block changed on its way", {Send(1, 0xA6, 17), Answer(1, 0xA6, -1)}, {1}},
        {"the clock changed on its way", {Send(1, SET_TIME, 2)}, {1}},
        {"a firmware line changed on its way", {Send(1, WRITE_FLASH_DATA, 5)}, {1}},
        {"the organisation name comes back as stored", {Send(1, COMPANY_NAME, 3)}, {}},
        {"the password comes back as stored", {Send(1, METER_PASSWORD, 0)}, {}},
        {"the library comes back as kept", {Send(1, METER_SENSOR_LIB_DATA, 900)}, {}},
        {"a card request names what it asks for", {Send(1, SD_GET_FILE_DATA, 16)}, {}},
        {"the head of the parameter sets comes back", {Send(1, 0xAA, 9)}, {}},
        {"a parameter set itself does not", {Send(1, 0xAA, 10)}, {1}},
        {"an answer changed and taken", {Send(1, 0x52, -1), Answer(1, 0x52, 9)}, {1}},
        {"an answer's head changed and taken", {Send(2, 0x4E, -1), Answer(2, 0x4E, 6)}, {2}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(fUnseenDamage(r.Trace), r.Unseen);
    }
}

// ---- The virtual link's reader -------------------------------------------------------------

// A read of the battery block through the link: the answer's bytes fare as the script says.
struct TReadRun {
    TLink Link;
    TOneRequestChain Chain;
    int Answers = 0;
    explicit TReadRun(std::vector<TFault> AScript) {
        Link.Faults = std::move(AScript);
        Link.Meter = [this](const TChainRequest& R) {
            return dtest::BlockFrame(PACKET_REPLY, R.CmdChar,
                                     dtest::Pattern(20, uint8_t(++Answers)));
        };
        Link.Deliver = [this](const TCmdHandleData& D) { Chain.Feed(D); };
        Link.BindClock(Chain, 1000);
        Chain.FTimeoutMs = 1000;
        Chain.SetSendFunc(Link.Func());
        TChainRequest r;
        r.CmdChar = CMD_CHAR_GET_BATTARY_LEVEL;
        Chain.Start(1, r, QStringLiteral("read"));
        Link.Run();
        Link.Settle();
    }
};

TFault AnswerBytes(int64_t ANth, TByteFault ABytes) {
    TFault f;
    f.Nth = ANth;
    f.Answer = ABytes;
    return f;
}

TEST(LinkReader, AnAnswerHurtOnTheLineCostsItsOwnFrameAndTheNextIsHeardWithinAWait) {
    const struct {
        const char* Name;
        TByteFault Bytes;
        int Sendings;  // of the read, until its answer was taken
    } rows[] = {
        {"sound", {}, 1},
        {"cut, the rest after 100 ms", {TByteFate::CutResumed, 0.5, 0, 100}, 1},
        {"cut, the rest after 900 ms: dropped before it comes",
         {TByteFate::CutResumed, 0.5, 0, 900},
         2},
        {"cut for good", {TByteFate::CutForever, 0.5}, 2},
        {"split", {TByteFate::Split}, 1},
        {"noise before it", {TByteFate::Noise, 0, 0, 0, 7}, 1},
        {"its length one too large", {TByteFate::HeadByte, 0.4, 0x01}, 2},
        {"its length high byte", {TByteFate::HeadByte, 0.5, 0x04}, 2},
        {"its end marker", {TByteFate::HeadByte, 0.9, 0x10}, 2},
        {"the line silent for 1500 ms", {TByteFate::Silence, 0, 0, 1500}, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TReadRun run({AnswerBytes(1, r.Bytes)});
        EXPECT_EQ(run.Chain.State(), TChainState::Done) << run.Chain.ResultText().toStdString();
        EXPECT_EQ(run.Chain.Sendings(), r.Sendings);
        // Whatever it took, the answer taken is the last the meter sent, whole.
        EXPECT_EQ(run.Chain.Answer(), dtest::Pattern(20, uint8_t(run.Answers)))
            << run.Link.fScript();
        EXPECT_TRUE(run.Link.Reader().fGetLastReceBuf(QStringLiteral("/dev/ttyLINK")).isEmpty());
        EXPECT_TRUE(fUnseenDamage(run.Link.Trace).empty());
    }
    // A payload byte changed: the frame comes whole with it, which no program can see.
    TReadRun run({AnswerBytes(1, {TByteFate::PayloadByte, 0.5, 0x80})});
    EXPECT_EQ(run.Chain.State(), TChainState::Done);
    EXPECT_NE(run.Chain.Answer(), dtest::Pattern(20, 1));
    EXPECT_EQ(fUnseenDamage(run.Link.Trace), std::vector<int64_t>{1});
}

// The line silent: requests sent meanwhile are lost (the meter hears nothing), and when it is
// back the meter greets afresh with its run mode.
TEST(LinkReader, ASilentLineLosesBothWaysThenTheMeterGreets) {
    TLink link;
    link.Faults = {AnswerBytes(1, {TByteFate::Silence, 0, 0, 2500})};
    std::vector<std::pair<uint8_t, qint64>> got;
    link.Meter = [](const TChainRequest& R) {
        return dtest::ValueFrame(PACKET_EXECUTED, R.CmdChar, 0);
    };
    link.Deliver = [&](const TCmdHandleData& D) { got.emplace_back(D.CmdChar, link.Now); };
    std::optional<qint64> due = 0;
    link.Due = [&] { return due; };
    link.Elapse = [&] {
        TChainRequest r;
        r.DataType = PACKET_WRITE;
        r.CmdChar = PARAMETER_INIT;
        link.Func()(QString(), r);
        if (link.Sent.size() == 4)
            due.reset();
        else
            due = *due + 1000;
        return true;
    };
    link.Run();
    link.Settle();
    ASSERT_EQ(link.Sent.size(), 4u);
    // The first one's answer fell silent; sent at 1000 and 2000: into the silence.
    std::vector<TFate> fates;
    for (const TLinkEvent& e : link.Trace)
        if (e.Kind == TLinkEvent::TKind::Send) fates.push_back(e.Fate);
    EXPECT_EQ(fates, (std::vector<TFate>{TFate::Answered, TFate::RequestLost, TFate::RequestLost,
                                         TFate::Answered}));
    using G = std::vector<std::pair<uint8_t, qint64>>;
    EXPECT_EQ(got, (G{{ALIVE, 2500}, {PARAMETER_INIT, 3000}}));
}

// A request's payload byte changed on its way: the meter acts on what it received.
TEST(LinkReader, TheMeterActsOnTheRequestItReceived) {
    TLink link;
    TFault f;
    f.Nth = 1;
    f.Request = {TByteFate::PayloadByte, 0.5, 0x01};
    link.Faults = {f};
    QByteArray heard;
    link.Meter = [&](const TChainRequest& R) {
        heard = R.Payload;
        return dtest::NewFrame(PACKET_EXECUTED, R.CmdChar);
    };
    link.Deliver = [](const TCmdHandleData&) {};
    std::optional<qint64> due;
    link.Due = [&] { return due; };
    link.Elapse = [] { return false; };
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = ZOR_8_RUN_CONFIG_DATA;
    r.Payload = QByteArray("ABCD");
    link.Func()(QString(), r);
    link.Settle();
    EXPECT_EQ(heard, QByteArray("ABBD"));
    EXPECT_EQ(link.Sent[0].Payload, QByteArray("ABCD"));
    EXPECT_EQ(fUnseenDamage(link.Trace), std::vector<int64_t>{1});
    EXPECT_NE(link.fScript().find("#1 request: payload byte at 0.5000 ^0x01"), std::string::npos);
}

}  // namespace
