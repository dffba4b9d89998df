// The simulated meter's state file: a dump read back with --state gives the same meter, a patch
// changes exactly its bytes and the meter serves them, and a file that cannot be used stops the
// simulator before it opens its port.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "packed_testutil.h"
#include "sim_port_testutil.h"
#include "simstate_testutil.h"
#include "uConfigDef.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

using namespace simport;
using simstate::DiffStates;
using simstate::ReadSimState;
using simstate::TSimState;

namespace {

QString Write(const QTemporaryDir& ADir, const QString& AName, const QByteArray& AText) {
    const QString path = ADir.filePath(AName);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(AText) != AText.size()) return QString();
    return path;
}

QByteArray ReadAll(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The state a running simulator holds now.
TSimState Dump(Sim& ASim, const QTemporaryDir& ADir, const QString& AName) {
    const QString path = ADir.filePath(AName);
    EXPECT_TRUE(ASim.control(QStringLiteral("dump-state ") + path));
    return ReadSimState(path);
}

}  // namespace

// A dump of a meter with stored writes, loaded into a second simulator, is dumped again byte for
// byte; the second meter serves the first one's blocks.
TEST(SimState, ADumpLoadedIsTheSameMeter) {
    QTemporaryDir dir;
    Sim first;
    ASSERT_TRUE(first.start({"--org", "STATE-1", "--cal-sets", "3", "--cal-bytes", "40"}));
    ASSERT_TRUE(first.openPort());
    auto display = ZeroWireRecord<TMeterDisplayConfigData>();
    display.MeterLanguageID = 3;
    display.BlackLight = 7;
    std::memset(display.PrinterTitle, 'T', sizeof display.PrinterTitle);  // full, unterminated
    ASSERT_TRUE(first.write(METER_DISPLAY_CONFIG_DATA, display));
    ASSERT_TRUE(first.readFrameOf(METER_DISPLAY_CONFIG_DATA));
    const QString dump1 = dir.filePath(QStringLiteral("one.state"));
    ASSERT_TRUE(first.control(QStringLiteral("dump-state ") + dump1));

    Sim second;
    ASSERT_TRUE(second.start({"--state", dump1}));
    const QString dump2 = dir.filePath(QStringLiteral("two.state"));
    ASSERT_TRUE(second.control(QStringLiteral("dump-state ") + dump2));
    EXPECT_EQ(ReadAll(dump2), ReadAll(dump1));
    const TSimState s = ReadSimState(dump2);
    ASSERT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
    EXPECT_EQ(s.Blocks.at(CALIBRATION_DATA).size(), 40);

    ASSERT_TRUE(second.openPort());
    ASSERT_TRUE(second.read(METER_DISPLAY_CONFIG_DATA));
    const auto a5 = second.readFrameOf(METER_DISPLAY_CONFIG_DATA);
    ASSERT_TRUE(a5);
    EXPECT_EQ(a5->Payload, QByteArray(reinterpret_cast<const char*>(&display), sizeof display));
    ASSERT_TRUE(second.read(COMPANY_NAME));
    const auto name = second.readFrameOf(COMPANY_NAME);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Payload, QByteArray("STATE-1", 8));
}

// Patches over the options' meter change those bytes and no other: the dump of the patched meter
// differs from the tidy one in exactly the patched fields, and the meter serves them.
TEST(SimState, APatchChangesItsBytesAndNoOthers) {
    QTemporaryDir dir;
    Sim tidy;
    ASSERT_TRUE(tidy.start({}));
    const TSimState before = Dump(tidy, dir, QStringLiteral("tidy.state"));

    const QString file = Write(dir, QStringLiteral("patch.state"),
                               "# two flags of channel 2 hold 2\n"
                               "A6@52 02 02\n"
                               "2A@15 4142434445464748494A4B4C4D4E4F5051525354  # 20 bytes\n"
                               "a5@4 09000000\n");
    ASSERT_FALSE(file.isEmpty());
    Sim patched;
    ASSERT_TRUE(patched.start({"--state", file}));
    const TSimState after = Dump(patched, dir, QStringLiteral("patched.state"));
    EXPECT_EQ(DiffStates(before, after),
              (std::set<std::string>{"A6 ch2.IsAutoSampleDataAverage", "A6 ch2.IsEnableAlarm",
                                     "4B OrgName", "A5.BlackLight"}));

    ASSERT_TRUE(patched.openPort());
    ASSERT_TRUE(patched.read(ZOR_8_RUN_CONFIG_DATA));
    const auto a6 = patched.readFrameOf(ZOR_8_RUN_CONFIG_DATA);
    ASSERT_TRUE(a6);
    const auto channels = RecordOf<TZOR8ArrayChannelRunConfigData>(*a6);
    EXPECT_EQ(channels[1].IsAutoSampleDataAverage, 2);
    EXPECT_EQ(channels[1].IsEnableAlarm, 2);
    ASSERT_TRUE(patched.read(COMPANY_NAME));
    const auto name = patched.readFrameOf(COMPANY_NAME);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Payload, QByteArray("ABCDEFGHIJKLMNOPQRST", 21));
}

// A file the meter cannot take: the simulator names the line and does not start.
TEST(SimState, AFileThatCannotBeUsedIsRefusedWithItsLine) {
    QTemporaryDir dir;
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"A6 01\n99 00\n", "line 2: the meter holds no block 99"},
        {"A5 0102 0X\n", "line 1: bad bytes \"0X\""},
        {"A5 01\nA5@71 00 00\n", "line 2: bytes beyond the end of block A5"},
        {"2A 00 00\n2A 00\n2A@10 01\n65@0 01\n", "line 4: bytes beyond the end of block 65"},
        {"A5@x 01\n", "line 1: bad block name \"A5@x\""},
        {"65\n", "line 1: block 65 is empty"},
    };
    for (const auto& c : cases) {
        const QString path = Write(dir, QStringLiteral("bad.state"), c.Text);
        QProcess sim;
        sim.start(QStringLiteral(ZOR8_SIM_PATH), {"--state", path});
        ASSERT_TRUE(sim.waitForFinished(kWaitMs)) << c.Text;
        EXPECT_EQ(sim.exitCode(), 2) << c.Text;
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << c.Text;
        EXPECT_TRUE(sim.readAllStandardError().contains(c.Error)) << c.Text;
    }
    // A block longer than its record.
    QByteArray tooLong("A5");
    for (int i = 0; i < 73; ++i) tooLong += " 00";
    const QString path = Write(dir, QStringLiteral("long.state"), tooLong + '\n');
    QProcess sim;
    sim.start(QStringLiteral(ZOR8_SIM_PATH), {"--state", path});
    ASSERT_TRUE(sim.waitForFinished(kWaitMs));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardError().contains("line 1: block A5 longer than its 72 bytes"));
}

// Another meter on the same port: load-state puts the file over the options' meter in place of
// what the meter held (its --state file and what was written since), serves it, and pushes
// nothing until told; a file that cannot be used is refused with its line, and the meter keeps
// what it held.
TEST(SimState, ALoadedStateReplacesTheMeterHeld) {
    QTemporaryDir dir;
    const QString start = Write(dir, QStringLiteral("start.state"), "A5@4 03000000\n");
    Sim sim;
    ASSERT_TRUE(sim.start({"--state", start}));
    ASSERT_TRUE(sim.openPort());
    auto channels = ZeroWireRecord<TZOR8ArrayChannelRunConfigData>();
    channels[0].ChannelID = 1;
    ASSERT_TRUE(sim.write(ZOR_8_RUN_CONFIG_DATA, channels));
    ASSERT_TRUE(sim.readFrameOf(ZOR_8_RUN_CONFIG_DATA));

    Sim tidy;
    ASSERT_TRUE(tidy.start({}));
    const TSimState tidyState = Dump(tidy, dir, QStringLiteral("tidy.state"));
    const QString next = Write(dir, QStringLiteral("next.state"), "A6@52 02\n");
    ASSERT_TRUE(sim.control(QStringLiteral("load-state ") + next));
    EXPECT_EQ(DiffStates(tidyState, Dump(sim, dir, QStringLiteral("loaded.state"))),
              (std::set<std::string>{"A6 ch2.IsAutoSampleDataAverage"}));
    ASSERT_TRUE(sim.read(ZOR_8_RUN_CONFIG_DATA));
    const auto a6 = sim.readFrameOf(ZOR_8_RUN_CONFIG_DATA);
    ASSERT_TRUE(a6);
    EXPECT_EQ(RecordOf<TZOR8ArrayChannelRunConfigData>(*a6)[1].IsAutoSampleDataAverage, 2);

    const QString bad = Write(dir, QStringLiteral("bad.state"), "A6@52 02\n99 00\n");
    sim.word(QStringLiteral("load-state ") + bad);
    EXPECT_TRUE(sim.waitLog(QStringLiteral("line 2: the meter holds no block 99")));
    EXPECT_EQ(DiffStates(tidyState, Dump(sim, dir, QStringLiteral("kept.state"))),
              (std::set<std::string>{"A6 ch2.IsAutoSampleDataAverage"}));
}

// A setting changed on the meter's keys: the block holds the bytes and nothing else moves, and
// the meter pushes the block (the state with its sampling interval, a configuration block); a
// block the meter never pushes, or a whole line, is refused and changes nothing.
TEST(SimState, AKeypadChangeIsHeldAndPushed) {
    QTemporaryDir dir;
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());
    const TSimState before = Dump(sim, dir, QStringLiteral("before.state"));
    const struct {
        const char* Word;
        uint8_t Cmd;
        const char* Field;
    } rows[] = {{"keypad A6@204 00 00 48 42", ZOR_8_RUN_CONFIG_DATA, "A6 ch5.AlarmUpperLimit"},
                {"keypad A5@4 08 00 00 00", METER_DISPLAY_CONFIG_DATA, "A5.BlackLight"},
                {"keypad 2A@10 03 00 00 F0 41", METER_RUN_STATE, "2D SampleRate"}};
    std::set<std::string> changed;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Word);
        ASSERT_TRUE(sim.control(QString::fromLatin1(row.Word)));
        const auto pushed = sim.readFrameOf(row.Cmd);
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->Type, PACKET_PUSH);
        changed.insert(row.Field);
        EXPECT_EQ(DiffStates(before, Dump(sim, dir, QStringLiteral("after.state"))), changed);
    }
    const std::pair<const char*, const char*> refused[] = {
        {"keypad A8@10 01", "keypad changes the blocks the meter pushes"},
        {"keypad A6 01 02", "keypad takes one patch"},
        {"keypad A6@400 01", "keypad takes one patch"}};
    for (const auto& [word, why] : refused) {
        sim.word(QString::fromLatin1(word));
        EXPECT_TRUE(sim.waitLog(QString::fromLatin1(why))) << word;
    }
    EXPECT_EQ(DiffStates(before, Dump(sim, dir, QStringLiteral("kept.state"))), changed);
}

// "reply CMD N": the meter answers a read of the block with its first N bytes, holds it whole
// (its dump and the bytes a write compares with), and a later load-state without the line
// answers whole again. A line that cannot be used is refused with its line.
TEST(SimState, AReplyLineCutsTheAnswerToAReadNotTheBlock) {
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("short.state"),
                               "A5@60 0102030405060708090A0B0C\n"
                               "reply A5 60   # the reserved tail never comes\n"
                               "reply A7 110  # head and two templets\n");
    Sim sim;
    ASSERT_TRUE(sim.start({"--state", file}));
    ASSERT_TRUE(sim.openPort());
    for (const auto& [cmd, bytes] :
         {std::pair<uint8_t, qsizetype>{METER_DISPLAY_CONFIG_DATA, 60},
          {ZOR_8_SENSOR_TEMPLET_DATA, 110},
          {ZOR_8_RUN_CONFIG_DATA, qsizetype(sizeof(TZOR8ArrayChannelRunConfigData))}}) {
        ASSERT_TRUE(sim.read(cmd));
        const auto reply = sim.readFrameOf(cmd);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Payload.size(), bytes) << int(cmd);
    }
    EXPECT_EQ(Dump(sim, dir, QStringLiteral("held.state")).Blocks.at(0xA5).mid(60, 12),
              QByteArray::fromHex("0102030405060708090A0B0C"));
    ASSERT_TRUE(sim.control(QStringLiteral("load-state ") +
                            Write(dir, QStringLiteral("whole.state"), "# tidy\n")));
    ASSERT_TRUE(sim.read(METER_DISPLAY_CONFIG_DATA));
    const auto whole = sim.readFrameOf(METER_DISPLAY_CONFIG_DATA);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Payload.size(), qsizetype(sizeof(TMeterDisplayConfigData)));

    for (const auto& [text, error] : {std::pair<const char*, const char*>{
                                          "reply A5 73\n", "line 1: reply: block A5 has 72 bytes"},
                                      {"reply 65 3\n", "line 1: reply: the meter holds no block"},
                                      {"reply A5\n", "line 1: reply takes a block and a byte"}}) {
        QProcess bad;
        bad.start(QStringLiteral(ZOR8_SIM_PATH),
                  {"--state", Write(dir, QStringLiteral("bad.state"), text)});
        ASSERT_TRUE(bad.waitForFinished(kWaitMs)) << text;
        EXPECT_EQ(bad.exitCode(), 2) << text;
        EXPECT_TRUE(bad.readAllStandardError().contains(error)) << text;
    }
}

// damage-request: the next request of the command named reaches the meter with one payload byte
// changed (the meter then takes and echoes the damaged text); the one after it comes whole.
TEST(SimState, ADamagedRequestReachesTheMeterWithOneByteChanged) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(sim.control(QStringLiteral("damage-request 4B 2")));
    const QByteArray name("ABCDEF", 7);
    for (const QByteArray& echoed : {QByteArray("ABcDEF", 7), name}) {
        ASSERT_TRUE(sim.send(
            fBuildFrame(PACKET_WRITE, COMPANY_NAME, 0, name.constData(), size_t(name.size()))));
        const auto ack = sim.readFrameOf(COMPANY_NAME);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->Payload, echoed);
    }
    EXPECT_TRUE(sim.waitLog(QStringLiteral("damaged on its way: byte 2 43 -> 63")));
    sim.word(QStringLiteral("damage-request 4B 0 00"));
    EXPECT_TRUE(sim.waitLog(QStringLiteral("damage-request takes a command in hex")));
}
