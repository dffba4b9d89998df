// The simulated meter's calibration, access password and update mode, spoken to over its
// pseudo-terminal as the program does: what it answers, what it keeps, what it refuses, and the
// image it programs.

#include <QTemporaryDir>

#include "packed_testutil.h"
#include "sim_port_testutil.h"
#include "uIdentityDef.h"
#include "uMeterText.h"

using namespace simport;

namespace {

bool Write(Sim& ASim, uint8_t ACmd, const QByteArray& APayload, uint8_t AAdd = 0) {
    return ASim.send(
        fBuildFrame(PACKET_WRITE, ACmd, AAdd, APayload.constData(), size_t(APayload.size())));
}

// The next frame of ACmd is of type AType.
void ExpectAnswer(Sim& ASim, uint8_t ACmd, uint8_t AType) {
    auto f = ASim.readFrameOf(ACmd);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Type, AType) << int(ACmd);
}

TEST(SimUpdate, CalibrationBlockStepsAndPassword) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());

    ASSERT_TRUE(sim.read(CALIBRATION_DATA));
    auto block = sim.readFrameOf(CALIBRATION_DATA);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->Payload.size(), 372);
    for (int k = 0; k < 372; ++k) ASSERT_EQ(uint8_t(block->Payload[k]), uint8_t(k * 7 + 3));
    ASSERT_TRUE(Write(sim, CALIBRATION_DATA, QByteArray(373, 'x')));
    ExpectAnswer(sim, CALIBRATION_DATA, PACKET_REFUSED);
    ASSERT_TRUE(Write(sim, CALIBRATION_DATA, "0123456789"));
    ExpectAnswer(sim, CALIBRATION_DATA, PACKET_EXECUTED);
    ASSERT_TRUE(sim.read(CALIBRATION_DATA));
    auto back = sim.readFrameOf(CALIBRATION_DATA);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Payload, QByteArray("0123456789"));

    // Range code, channel, kind: the meter's ranges are 1..7 and its channels 1..8.
    const struct {
        QByteArray Step;
        uint8_t Type;
    } steps[] = {{QByteArray("\x07\x08\x02", 3), PACKET_EXECUTED},
                 {QByteArray("\x01\x01\x00", 3), PACKET_EXECUTED},
                 {QByteArray("\x08\x01\x00", 3), PACKET_REFUSED},
                 {QByteArray("\x01\x09\x00", 3), PACKET_REFUSED},
                 {QByteArray("\x01\x00\x00", 3), PACKET_REFUSED},
                 {QByteArray("\x01\x01\x03", 3), PACKET_REFUSED},
                 {QByteArray("\x01\x01", 2), PACKET_REFUSED}};
    for (const auto& s : steps) {
        ASSERT_TRUE(Write(sim, CALIBRATION_ZOR8_CHANNEL, s.Step));
        ExpectAnswer(sim, CALIBRATION_ZOR8_CHANNEL, s.Type);
    }

    ASSERT_TRUE(Write(sim, METER_PASSWORD, "4321"));
    auto ack = sim.readFrameOf(METER_PASSWORD);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_EXECUTED);
    EXPECT_EQ(ack->Payload, QByteArray("4321", 5));  // the text and its zero
    ASSERT_TRUE(Write(sim, METER_PASSWORD, QByteArray(20, 'p')));
    ExpectAnswer(sim, METER_PASSWORD, PACKET_REFUSED);
    ASSERT_TRUE(sim.read(ZOR_8_METER_ORIGINAL_INFO_DATA));
    auto identity = sim.readFrameOf(ZOR_8_METER_ORIGINAL_INFO_DATA);
    ASSERT_TRUE(identity);
    EXPECT_EQ(MeterTextToString(RecordOf<TMeterOriginalInfo>(*identity).MeterPassword), "4321");
}

TEST(SimUpdate, UpdateModeProgramsTheImageOfTheFile) {
    Sim sim;
    ASSERT_TRUE(sim.start({"--app-format", "2"}));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(sim.read(ZOR_8_METER_ORIGINAL_INFO_DATA));
    auto identity = sim.readFrameOf(ZOR_8_METER_ORIGINAL_INFO_DATA);
    ASSERT_TRUE(identity);
    EXPECT_EQ(RecordOf<TMeterOriginalInfo>(*identity).AppFileFormat, 2);

    // Nothing is erased outside update mode.
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ExpectAnswer(sim, ERASE_FLASH_DATA, PACKET_REFUSED);
    ASSERT_TRUE(Write(sim, ENTER_ONLINE_MODE, {}));
    auto entered = sim.readFrameOf(ENTER_ONLINE_MODE);
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->Type, PACKET_EXECUTED);
    EXPECT_EQ(entered->Add, METER_RUN_MODE_UPDATE);
    auto alive = sim.readFrameOf(ALIVE);
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->Type, PACKET_PUSH);
    EXPECT_EQ(alive->Add, METER_RUN_MODE_UPDATE);

    // A TI-TXT file, its lines checked as the meter's parser does.
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ExpectAnswer(sim, ERASE_FLASH_DATA, PACKET_EXECUTED);
    for (const QByteArray line : {"@1000", "01 02 03", "@1004", "05", "q"}) {
        ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, line));
        ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_EXECUTED);
    }
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, "01 0G"));
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_REFUSED);
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, QByteArray(1000, 'A')));
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_REFUSED);
    QTemporaryDir dir;
    const QString text = dir.filePath("text.img");
    ASSERT_TRUE(sim.control("dump-image " + text));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x01\x02\x03\xFF\x05", 5));

    // A binary file in blocks at their offsets; a fault at the second command from now.
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ExpectAnswer(sim, ERASE_FLASH_DATA, PACKET_EXECUTED);
    const QByteArray image = QByteArray(300, 'B') + QByteArray(200, 'C');
    ASSERT_TRUE(sim.control("update-fault refuse 2"));
    for (int offset = 0; offset < image.size(); offset += 256) {
        QByteArray block(4, '\0');
        block[0] = char(offset & 0xFF);
        block[1] = char(offset >> 8);
        block += image.mid(offset, 256);
        ASSERT_TRUE(Write(sim, WRITE_BIN_FLASH_DATA, block));
        ExpectAnswer(sim, WRITE_BIN_FLASH_DATA, offset == 0 ? PACKET_EXECUTED : PACKET_REFUSED);
        if (offset > 0) {  // sent again, it is taken
            ASSERT_TRUE(Write(sim, WRITE_BIN_FLASH_DATA, block));
            ExpectAnswer(sim, WRITE_BIN_FLASH_DATA, PACKET_EXECUTED);
        }
    }
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA_END, {}));
    ExpectAnswer(sim, WRITE_FLASH_DATA_END, PACKET_EXECUTED);
    const QString bin = dir.filePath("bin.img");
    ASSERT_TRUE(sim.control("dump-image " + bin));
    QFile b(bin);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), image);

    // Unanswered: the command is lost, the next one is answered.
    ASSERT_TRUE(sim.control("update-fault silent 1"));
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ASSERT_TRUE(sim.waitLog("left unanswered"));
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ExpectAnswer(sim, ERASE_FLASH_DATA, PACKET_EXECUTED);

    ASSERT_TRUE(Write(sim, EXIT_ONLINE_MODE, {}));
    auto left = sim.readFrameOf(EXIT_ONLINE_MODE);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->Add, METER_RUN_MODE_APP);
    auto back = sim.readFrameOf(ALIVE);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Type, PACKET_PUSH);
    EXPECT_EQ(back->Add, METER_RUN_MODE_APP);
}

// The answer to a command of the update mode lost or late: the command is carried out all the
// same, as on a meter whose answer went astray; a text line sent twice is written twice.
TEST(SimUpdate, ALostOrLateAnswerStillProgramsTheLine) {
    Sim sim;
    ASSERT_TRUE(sim.start({"--late-ms", "2000"}));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(Write(sim, ENTER_ONLINE_MODE, {}));
    ExpectAnswer(sim, ENTER_ONLINE_MODE, PACKET_EXECUTED);
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ExpectAnswer(sim, ERASE_FLASH_DATA, PACKET_EXECUTED);
    // From now: the address line answered, the first data line's answer lost, the second's late.
    ASSERT_TRUE(sim.control("update-fault lost 2"));
    for (const QByteArray line : {"@1000", "01 02"})
        ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, line));
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_EXECUTED);
    ASSERT_TRUE(sim.waitLog("the answer to WRITE_BIN_FLASH_DATA(0x14) is lost"));
    ASSERT_TRUE(sim.control("update-fault late 1"));
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, "03 04"));
    ASSERT_TRUE(sim.waitLog("goes in 2000 ms"));
    // A command after it is answered first; the late answer follows.
    ASSERT_TRUE(sim.read(METER_RUN_STATE));
    auto first = sim.readFrame();
    while (first && first->Cmd != METER_RUN_STATE && first->Cmd != WRITE_FLASH_DATA)
        first = sim.readFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Cmd, METER_RUN_STATE);
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_EXECUTED);
    // "03 04" sent again without its address goes after it.
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, "03 04"));
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_EXECUTED);
    QTemporaryDir dir;
    const QString path = dir.filePath("text.img");
    ASSERT_TRUE(sim.control("dump-image " + path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x01\x02\x03\x04\x03\x04", 6));
}

// A doubled answer, and faults set side by side: each counted from when it was set.
TEST(SimUpdate, AnAnswerGoesTwiceAndFaultsAddUp) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(Write(sim, ENTER_ONLINE_MODE, {}));
    ExpectAnswer(sim, ENTER_ONLINE_MODE, PACKET_EXECUTED);
    ASSERT_TRUE(sim.control("update-fault double 2"));
    ASSERT_TRUE(sim.control("update-fault-add refuse 3"));
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ExpectAnswer(sim, ERASE_FLASH_DATA, PACKET_EXECUTED);
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, "@1000"));
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_EXECUTED);
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_EXECUTED);  // the same answer again
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, "01 02"));
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_REFUSED);
    ASSERT_TRUE(Write(sim, WRITE_FLASH_DATA, "01 02"));
    ExpectAnswer(sim, WRITE_FLASH_DATA, PACKET_EXECUTED);
    // The first set holds where two hit one command; a plain fault word replaces them all.
    ASSERT_TRUE(sim.control("cal-fault double 1"));
    ASSERT_TRUE(sim.control("cal-fault-add refuse 1 2"));
    ASSERT_TRUE(Write(sim, CALIBRATION_ZOR8_CHANNEL, QByteArray("\x01\x01\x02", 3)));
    ExpectAnswer(sim, CALIBRATION_ZOR8_CHANNEL, PACKET_EXECUTED);
    ExpectAnswer(sim, CALIBRATION_ZOR8_CHANNEL, PACKET_EXECUTED);
    ASSERT_TRUE(Write(sim, CALIBRATION_ZOR8_CHANNEL, QByteArray("\x01\x01\x02", 3)));
    ExpectAnswer(sim, CALIBRATION_ZOR8_CHANNEL, PACKET_REFUSED);
    ASSERT_TRUE(sim.control("cal-fault lost 5"));
    ASSERT_TRUE(Write(sim, CALIBRATION_ZOR8_CHANNEL, QByteArray("\x01\x01\x02", 3)));
    ExpectAnswer(sim, CALIBRATION_ZOR8_CHANNEL, PACKET_EXECUTED);
}

TEST(SimUpdate, EnteringUpdateModeCanBeRefusedOrTakenWithoutEffect) {
    Sim sim;
    ASSERT_TRUE(sim.start({"--enter-fault", "stay"}));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(Write(sim, ENTER_ONLINE_MODE, {}));
    auto entered = sim.readFrameOf(ENTER_ONLINE_MODE);
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->Type, PACKET_EXECUTED);
    EXPECT_EQ(entered->Add, METER_RUN_MODE_APP);
    ASSERT_TRUE(Write(sim, ERASE_FLASH_DATA, {}));
    ExpectAnswer(sim, ERASE_FLASH_DATA, PACKET_REFUSED);  // still in the application
    ASSERT_TRUE(sim.control("enter-fault refuse"));
    ASSERT_TRUE(Write(sim, ENTER_ONLINE_MODE, {}));
    ExpectAnswer(sim, ENTER_ONLINE_MODE, PACKET_REFUSED);
    ASSERT_TRUE(sim.control("enter-fault off"));
    ASSERT_TRUE(Write(sim, ENTER_ONLINE_MODE, {}));
    auto now = sim.readFrameOf(ENTER_ONLINE_MODE);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->Add, METER_RUN_MODE_UPDATE);
}

TEST(SimUpdate, TheFlashSizeBareAcknowledgementsAndCalibrationFaults) {
    Sim sim;
    ASSERT_TRUE(sim.start({"--flash-pages", "4", "--bare-ack", "2B", "--cal-fault", "lost@1"}));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(sim.read(ZOR_8_METER_ORIGINAL_INFO_DATA));
    auto identity = sim.readFrameOf(ZOR_8_METER_ORIGINAL_INFO_DATA);
    ASSERT_TRUE(identity);
    EXPECT_EQ(Copy(RecordOf<TMeterOriginalInfo>(*identity).FlashPageNumber), 4);
    ASSERT_TRUE(Write(sim, ENTER_ONLINE_MODE, {}));
    ExpectAnswer(sim, ENTER_ONLINE_MODE, PACKET_EXECUTED);
    for (const uint32_t offset : {1792u, 1793u}) {  // the last block of 2048 bytes, then beyond
        QByteArray block(4, '\0');
        block[0] = char(offset & 0xFF);
        block[1] = char(offset >> 8);
        block += QByteArray(256, 'B');
        ASSERT_TRUE(Write(sim, WRITE_BIN_FLASH_DATA, block));
        ExpectAnswer(sim, WRITE_BIN_FLASH_DATA, offset == 1792 ? PACKET_EXECUTED : PACKET_REFUSED);
    }
    // The first calibration write is carried out, its answer lost; the next is answered bare.
    ASSERT_TRUE(Write(sim, CALIBRATION_ZOR8_CHANNEL, QByteArray("\x01\x01\x02", 3)));
    ASSERT_TRUE(sim.waitLog("calibration step range 1 channel 1 kind 2"));
    ASSERT_TRUE(sim.waitLog("the answer to CALIBRATION_ZOR8_CHANNEL"));
    ASSERT_TRUE(Write(sim, METER_PASSWORD, "4321"));
    auto ack = sim.readFrameOf(METER_PASSWORD);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_EXECUTED);
    EXPECT_TRUE(ack->Payload.isEmpty());
    EXPECT_TRUE(sim.waitLog("access password changed"));
}

}  // namespace
