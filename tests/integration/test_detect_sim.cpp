// The start-up detection against the simulated meter: the real transport container, serial
// layer, frame layer, dispatcher and read chain, bound as the program binds them, find the meter
// on its pseudo-terminal, read it completely and hand it over as ready; a silent meter is closed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <vector>

#include "uCommContainer.h"
#include "uCommHandle.h"
#include "uHidBackend.h"
#include "uHidHotPlug.h"
#include "uMainBaseBLL.h"
#include "uMeterControl.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uUSBDef.h"
#include "uUSBSIL.h"

namespace {

constexpr int kStartMs = 5000;
// Bound of a whole detection; the simulator reads in a second or two, in pieces a few more.
constexpr int kDetectMs = 30000;

template <class TPred>
bool WaitFor(TPred APred, int AMs) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(10);
    while (!APred()) {
        if (t.elapsed() > AMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One simulator process; its first stdout line is the port path, stderr its log.
class TSimProcess {
public:
    ~TSimProcess() {
        if (FProc.state() == QProcess::NotRunning) return;
        FProc.write("quit\n");
        if (!FProc.waitForFinished(2000)) FProc.kill();
        FProc.waitForFinished(2000);
    }
    bool Start(const QStringList& AArgs) {
        FProc.start(QStringLiteral(ZOR8_SIM_PATH), AArgs);
        if (!FProc.waitForStarted(kStartMs)) return false;
        const QDeadlineTimer deadline(kStartMs);
        while (!FProc.canReadLine() && !deadline.hasExpired())
            FProc.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        Path = QString::fromLocal8Bit(FProc.readLine()).trimmed();
        return Path.startsWith(QStringLiteral("/dev/"));
    }
    // A control word to the simulator.
    void Say(const char* AWord) {
        FProc.write(AWord);
        FProc.write("\n");
        FProc.waitForBytesWritten(kStartMs);
    }
    // The read requests the simulator received, in order.
    std::vector<uint8_t> Requests() {
        FLog += QString::fromLocal8Bit(FProc.readAllStandardError());
        static const QRegularExpression rx(QStringLiteral("rx read [^\\n]*\\(0x([0-9A-F]{2})\\)"));
        std::vector<uint8_t> out;
        for (auto it = rx.globalMatch(FLog); it.hasNext();)
            out.push_back(uint8_t(it.next().captured(1).toUInt(nullptr, 16)));
        return out;
    }
    QString Path;

private:
    QProcess FProc;
    QString FLog;
};

// No HID device at all, so the detection goes from USB straight to the serial ports.
class TNoHid final : public HidBackend {
public:
    QString Name() const override { return QStringLiteral("none"); }
    bool Init(QString&) override { return true; }
    bool Enumerate(std::vector<THidDeviceInfo>& ADevices, QString&) override {
        ADevices.clear();
        return true;
    }
    std::shared_ptr<HidChannel> Open(const QString&, QString& AError) override {
        AError = QStringLiteral("no device");
        return nullptr;
    }
};
class TNoHotPlug final : public HotPlugSource {
public:
    bool Start(THotPlugEvent, QString&) override { return true; }
    void Stop() override {}
};

// The requests with a request sent again at once after itself counted once. A meter read with
// short ticks on a busy machine can earn a legitimate resend; what is read, and in which order,
// must not change.
std::vector<uint8_t> WithoutResends(const std::vector<uint8_t>& ARequests) {
    std::vector<uint8_t> out;
    for (uint8_t r : ARequests)
        if (out.empty() || out.back() != r) out.push_back(r);
    return out;
}

struct TDetectEnd {
    QString CommID;
    int32_t Mode;
    int32_t Result;
    bool operator==(const TDetectEnd&) const = default;
};
std::ostream& operator<<(std::ostream& AOut, const TDetectEnd& AEnd) {
    return AOut << AEnd.CommID.toStdString() << "," << AEnd.Mode << "," << AEnd.Result;
}

// The layers below the user interface, created and bound as the main window does.
class TProgram {
public:
    // The serial ports walked from the last down.
    explicit TProgram(const QStringList& APorts) {
        gUSBDetectList = &DetectList;
        USB = std::make_unique<TUSBSIL>(nullptr, std::make_shared<TNoHid>(),
                                        std::make_unique<TNoHotPlug>());
        Container.SetUSBSIL(USB.get());
        Handle.SetCommContainer(&Container);
        Handle.pSetCommReceiveEvent();
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Handle.pSetReadyToSetupDataPtr(&RunData);

        const QByteArray oldPorts = qgetenv("ZOR8_EXTRA_PORTS");
        qputenv("ZOR8_EXTRA_PORTS", APorts.join(QLatin1Char(':')).toLocal8Bit());
        Bll = std::make_unique<TMainBaseBLL>();
        if (oldPorts.isNull())
            qunsetenv("ZOR8_EXTRA_PORTS");
        else
            qputenv("ZOR8_EXTRA_PORTS", oldPorts);
        PortListed = true;
        for (const QString& port : APorts)
            PortListed = PortListed && Bll->ComPortList().contains(port);
        // The PC's own serial ports stay out of the test: nothing is written to real hardware.
        Bll->SetComPortList(APorts);

        Bll->SetHostType(uhtZORLab);
        Bll->SetCommContainer(&Container);
        Bll->SetCommHandle(&Handle);
        Bll->SetUSBSIL(USB.get());
        Bll->SetUSBDetectList(&DetectList);
        Bll->SetUSBDeviceList(&DeviceList);
        Bll->SetLPMeterControlList(&List);
        Bll->SetLPInitControl(&Init);
        Bll->SetSystemRunData(TSystemRunData{});
        Bll->SetRunData(RunData);
        Bll->FOnCmdHandleEvent = [](const QString&, const TCmdHandleData&) {};
        Bll->FOnDetectEndEvent = [this](const QString& ACommID, int32_t AMode, int32_t AResult) {
            DetectEnds.push_back({ACommID, AMode, AResult});
        };
        Bll->FOnInitEndEvent = [this] { ++InitEnds; };
    }
    ~TProgram() {
        Container.pCloseAllComPort();
        if (gUSBDetectList == &DetectList) gUSBDetectList = nullptr;
    }
    bool DetectionOver() const {
        return !DetectEnds.empty() && Bll->ComDetectMode() == ComDetectModes::None &&
               !Bll->IsDetectTimerActive();
    }

    TMeterControlList List;
    TMeterControl Init;
    TRunData RunData;
    TUSBInfoDict DetectList;
    TUSBInfoDict DeviceList;
    std::unique_ptr<TUSBSIL> USB;
    TCommContainer Container;
    TCommHandle Handle;
    std::unique_ptr<TMainBaseBLL> Bll;
    bool PortListed = false;
    std::vector<TDetectEnd> DetectEnds;
    int InitEnds = 0;
};

}  // namespace

TEST(DetectSim, MeterIsFoundReadCompletelyAndReady) {
    struct TCase {
        QStringList Args;
        std::vector<uint8_t> Reads;
        int32_t Version;
        uint8_t Ext;
        QString Org, SN;
    };
    const std::vector<uint8_t> full = {ALIVE, 0x2A, 0x86, 0x87, 0x88, 0xAA, 0xA8, 0xA9,
                                       0xAB,  0xA7, 0xA6, 0x82, 0xA5, 0xA2, 0x52};
    const std::vector<TCase> cases = {
        {{}, full, 300, 1, "ZOR8-SIM", "SIM0000001"},
        {{"--fw", "2.9.9", "--ext", "0", "--org", "Lab B", "--sn", "SN12345"},
         {ALIVE, 0x2A, 0x86, 0x87, 0x88, 0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0x52},
         299,
         0,
         "Lab B",
         "SN12345"},
        // Every reply cut into pieces of 7 bytes, the 3510-byte sensor library included.
        {{"--chunk", "7"}, full, 300, 1, "ZOR8-SIM", "SIM0000001"},
        // The identity block comes twice: the second copy asks for nothing.
        {{"--twice", "86"}, full, 300, 1, "ZOR8-SIM", "SIM0000001"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        TSimProcess sim;
        ASSERT_TRUE(sim.Start(c.Args));
        TProgram program({sim.Path});
        EXPECT_TRUE(program.PortListed);

        program.Bll->StartRun();
        ASSERT_TRUE(WaitFor([&] { return program.DetectionOver(); }, kDetectMs));

        EXPECT_EQ(program.DetectEnds.back(),
                  (TDetectEnd{sim.Path, ComDetectModes::AppInit, DetectResults::InitEnd}));
        EXPECT_EQ(program.InitEnds, 0);
        EXPECT_EQ(sim.Requests(), c.Reads);

        TMeterControl m;
        ASSERT_TRUE(program.List.TryGetValue(sim.Path, m));
        EXPECT_EQ(m.AppRunState, AppRunStates::Ready);
        EXPECT_EQ(m.CommType, 1);
        EXPECT_EQ(m.CommName, sim.Path);
        EXPECT_EQ(m.MeterModel, METER_MODEL_ZOR8);
        EXPECT_EQ(m.ZOR8MeterCurrentState.MeterRunMode, 2);
        EXPECT_EQ(MeterTextToString(m.ZOR8MeterCurrentState.OrgName), c.Org);
        EXPECT_EQ(MeterTextToString(m.MeterOriginalInfo.MeterSN), c.SN);
        EXPECT_EQ(m.MeterSoftVersion, c.Version);
        EXPECT_EQ(m.ZOR8FactoryData.EM_SupportExtFunction, c.Ext);
        EXPECT_EQ(m.ZOR8FactoryData.ChannelNumber, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m.ZOR8ArrayChannelRunConfigData[i].ChannelID, i + 1) << i;
        EXPECT_GE(int(m.ZOR8ArraySensorTempletData.ValidTempletNum), 1);
        EXPECT_GT(int(m.SensorModelLibSumData.ModelLibNum), 0);
        if (c.Version >= 300) EXPECT_GT(int(m.SensorCalParamSum.ParamNumber), 0);
        // The detection record holds the same meter.
        EXPECT_EQ(program.Init.CommID, sim.Path);
        EXPECT_EQ(program.Init.AppRunState, AppRunStates::Ready);
        EXPECT_TRUE(program.Container.fGetCommType(sim.Path).has_value());
    }
}

TEST(DetectSim, SilentMeterIsClosed) {
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({"--silent"}));
    TProgram program({sim.Path});
    program.Bll->SetTimerIntervals(200, 200);
    program.Bll->StartRun();
    ASSERT_TRUE(program.Bll->IsDetectTimerActive());
    ASSERT_TRUE(WaitFor([&] { return program.DetectionOver(); }, kDetectMs));
    EXPECT_EQ(
        program.DetectEnds,
        std::vector<TDetectEnd>({{sim.Path, ComDetectModes::AppInit, DetectResults::NoAnswer}}));
    EXPECT_EQ(program.List.Count(), 0);
    EXPECT_TRUE(program.Init.CommID.isEmpty());
    EXPECT_FALSE(program.Container.fGetCommType(sim.Path).has_value());
}

// Three meters: one whose model has no read chain is given up after the resends, the next is read
// completely, and the last, which reads neither parameter sets nor extended functions, keeps the
// defaults of those blocks rather than the meter's before it.
TEST(DetectSim, StuckMeterIsGivenUpAndEachNextMeterStartsFromTheDefaults) {
    TSimProcess stuck, full, plain;
    ASSERT_TRUE(stuck.Start({"--model", "21", "--sn", "STUCK00001"}));
    ASSERT_TRUE(full.Start({"--sn", "FULL000001"}));
    ASSERT_TRUE(plain.Start({"--ext", "0", "--fw", "2.9.9", "--sn", "PLAIN00001"}));
    // Walked from the last port down.
    TProgram program({plain.Path, full.Path, stuck.Path});
    program.Bll->SetTimerIntervals(100, 100);
    program.Bll->StartRun();
    ASSERT_TRUE(WaitFor([&] { return program.DetectionOver(); }, kDetectMs));

    std::vector<uint8_t> stuckReads = {ALIVE};
    stuckReads.insert(stuckReads.end(), 1 + MAX_REPEAT_SEND_COUNT, METER_RUN_STATE);
    EXPECT_EQ(stuck.Requests(), stuckReads);
    EXPECT_FALSE(program.List.ContainsKey(stuck.Path));
    EXPECT_FALSE(program.Container.fGetCommType(stuck.Path).has_value());

    TMeterControl fullMeter, plainMeter;
    ASSERT_TRUE(program.List.TryGetValue(full.Path, fullMeter));
    ASSERT_TRUE(program.List.TryGetValue(plain.Path, plainMeter));
    EXPECT_EQ(fullMeter.AppRunState, AppRunStates::Ready);
    EXPECT_EQ(plainMeter.AppRunState, AppRunStates::Ready);
    EXPECT_EQ(MeterTextToString(plainMeter.MeterOriginalInfo.MeterSN), "PLAIN00001");
    EXPECT_EQ(WithoutResends(plain.Requests()),
              (std::vector<uint8_t>{ALIVE, 0x2A, 0x86, 0x87, 0x88, 0xA8, 0xA9, 0xAB, 0xA7, 0xA6,
                                    0x82, 0xA5, 0x52}));

    const TMeterControl defaults = DefaultMeterControl();
    const auto bytes = [](const auto& ABlock) {
        return QByteArray(reinterpret_cast<const char*>(&ABlock), sizeof ABlock);
    };
    // The meter before had parameter sets (its extended functions are the simulator's, which
    // equal the defaults).
    ASSERT_NE(bytes(fullMeter.SensorCalParamSum), bytes(defaults.SensorCalParamSum));
    for (const TMeterControl* m : {&plainMeter, &program.Init}) {
        EXPECT_EQ(bytes(m->ExtFuncConfigData), bytes(defaults.ExtFuncConfigData));
        EXPECT_EQ(bytes(m->SensorCalParamSum), bytes(defaults.SensorCalParamSum));
    }
    EXPECT_EQ(program.DetectEnds.back(),
              (TDetectEnd{plain.Path, ComDetectModes::AppInit, DetectResults::InitEnd}));
}

// The sessions are the detection's to open and close: a meter gets its session when its initial
// reads end, never before (while they run the detection owns its record), a silent device never
// gets one, and a meter that leaves the list loses it.
TEST(DetectSim, TheDetectionOpensAMetersSessionAfterItsReadsAndClosesItWhenTheMeterGoes) {
    TSimProcess silent, meter;
    ASSERT_TRUE(silent.Start({"--silent"}));
    ASSERT_TRUE(meter.Start({"--silent-after-update", "--sn", "LEAVE00001"}));
    TProgram program({meter.Path, silent.Path});
    // The sessions, and the state of a meter's record whenever the detection opens one.
    struct TWatched : IMeterSessions {
        TWatched(TMeterControlList& AList) : List(AList), Real(&AList) {}
        IMeterEvents* fMeterEvents(const QString& AID) override { return Real.fMeterEvents(AID); }
        void pMeterListed(const QString& AID) override {
            TMeterControl mc;
            Listed.emplace_back(AID, List.TryGetValue(AID, mc) ? mc.AppRunState : -1);
            Real.pMeterListed(AID);
        }
        void pMeterLeft(const QString& AID) override {
            Left << AID;
            Real.pMeterLeft(AID);
        }
        TMeterControlList& List;
        TMeterSessions Real;
        std::vector<std::pair<QString, int32_t>> Listed;
        QStringList Left;
    } sessions(program.List);
    program.Bll->SetMeterSessions(&sessions);
    program.Bll->SetTimerIntervals(200, 200);
    program.Bll->StartRun();
    ASSERT_TRUE(WaitFor([&] { return program.DetectionOver(); }, kDetectMs));

    // Opened once, at the end of the reads, with the record read whole; none for the device
    // that never answered, which left the list.
    EXPECT_EQ(sessions.Listed,
              (std::vector<std::pair<QString, int32_t>>{{meter.Path, AppRunStates::Ready}}));
    EXPECT_EQ(sessions.Real.fCount(), 1);
    EXPECT_NE(sessions.Real.fFind(meter.Path), nullptr);
    EXPECT_EQ(sessions.Left, QStringList{silent.Path});

    // Back from an update the meter is read again and falls silent: it leaves the list, and its
    // session goes with it.
    QPointer<TMeterSession> session = sessions.Real.fFind(meter.Path);
    meter.Say("push-alive 2");
    ASSERT_TRUE(WaitFor([&] { return !program.List.ContainsKey(meter.Path); }, kDetectMs));
    EXPECT_EQ(sessions.Left, (QStringList{silent.Path, meter.Path}));
    EXPECT_FALSE(session);
    EXPECT_EQ(sessions.Real.fCount(), 0);
    EXPECT_EQ(sessions.Listed.size(), 1u);
}
