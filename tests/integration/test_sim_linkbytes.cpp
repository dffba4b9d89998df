// The simulated meter's seeded link draws what the tests' virtual link draws, request by request
// (uSimFaultDraw.h); its word "damage" changes one byte of one frame; and its own reader drops a
// frame of the host that never completes, so that the next request is answered.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <string>

#include "sim_port_testutil.h"
#include "uAcqDef.h"
#include "uProtocolDef.h"
#include "uSimFaultDraw.h"

using namespace simport;

// Every request of the seeded link hit (rate 100 %), its bytes and its answer's at 100 %: the
// meter's log names, for each request, what TLinkFaultDraw gives the same seed.
TEST(SimLinkBytes, TheMeterDrawsTheFaultsOfTheTestsLinkRequestByRequest) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(sim.control(QStringLiteral("link-faults 4711:100:500:100")));
    TLinkFaultDraw draw(4711, 100, 100);
    for (int k = 1; k <= 12; ++k) {
        TLinkFault f = draw.fNext();
        std::string text =
            "link #" + std::to_string(k) + " CMD_CHAR_GET_BATTARY_LEVEL(0x52): " + fLinkFateText(f);
        if (f.Answer.Fate != TByteFate::Sound) text += "; answer: " + fByteFaultText(f.Answer);
        if (f.Request.Fate != TByteFate::Sound) text += "; request: " + fByteFaultText(f.Request);
        ASSERT_TRUE(sim.read(CMD_CHAR_GET_BATTARY_LEVEL));
        EXPECT_TRUE(sim.waitLog(QString::fromStdString(text))) << text;
    }
}

TEST(SimLinkBytes, TheDamageWordChangesOneByteOfTheFrameItNames) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());
    // The second battery reply from now: its length high byte 00 -> 04.
    ASSERT_TRUE(sim.control(QStringLiteral("damage 52 4 04 2")));
    for (uint8_t high : {0x00, 0x04, 0x00}) {
        ASSERT_TRUE(sim.read(CMD_CHAR_GET_BATTARY_LEVEL));
        const QByteArray raw = sim.readBytes(8 + qsizetype(sizeof(TMeterBattaryLevel)));
        ASSERT_EQ(raw.size(), 8 + qsizetype(sizeof(TMeterBattaryLevel)));
        EXPECT_EQ(uint8_t(raw[3]), sizeof(TMeterBattaryLevel));
        EXPECT_EQ(uint8_t(raw[4]), high);
    }
    EXPECT_TRUE(sim.waitLog(QStringLiteral("damaged byte 4 of a frame of")));
}

// A request whose length says more than comes: the meter's reader drops its head once no byte
// came for a while, and the request after it is answered.
TEST(SimLinkBytes, TheMetersReaderDropsAFrameThatNeverCompletes) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());
    QByteArray stuck = fBuildFrame(PACKET_READ, CMD_CHAR_GET_BATTARY_LEVEL, 0);
    stuck[3] = char(40);  // 40 payload bytes announced, none sent
    ASSERT_TRUE(sim.send(stuck));
    ASSERT_TRUE(sim.waitLog(QStringLiteral("dropped a frame head of the host")));
    ASSERT_TRUE(sim.read(ALIVE));
    const auto f = sim.readFrameOf(ALIVE);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Type, PACKET_REPLY);
}
