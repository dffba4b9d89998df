// One live sample on the main thread: the bytes of a pushed real-data frame through the frame
// reader, the reply dispatcher, the business logic's binding, the service layer, the meter page
// and the run-data frame into the open data file and the curve, digit and grid views. The views
// are on screen (offscreen platform); their redraws are coalesced by timers that never run
// inside the loop, so the figure is the work done per sample without drawing. A second
// benchmark starts at the page, to tell the two halves apart.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>
#include <memory>

#include "../tests/support/meterrecord_testutil.h"
#include "bench_util.h"
#include "uCommHandle.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uMeterControl.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uZOR8ControlUSL.h"
#include "uZOR8MeterBLL.h"

namespace {

const QString kCommID = QStringLiteral("/dev/hidraw0");

// A meter acquiring on all eight channels (four heat flux, four temperature) with the ambient
// temperature.
TMeterControl AcquiringMeter() {
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = kCommID;
    mc.CommType = 2;
    mc.MeterModel = METER_MODEL_ZOR8;
    mc.AppRunState = AppRunStates::Acquiring;
    mc.MeterOriginalInfo.ChannelNumber = 8;
    mc.ZOR8FactoryData.EM_SupportAT = 1;
    auto& st = mc.ZOR8MeterCurrentState;
    st.MeterModel = METER_MODEL_ZOR8;
    st.MeterRunMode = METER_RUN_MODE_APP;
    st.MeterRunState = METER_RUN_STATE_READY;
    StringToMeterText(QStringLiteral("Bench"), st.OrgName);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TZOR8ChannelRunConfigData& cfg = mc.ZOR8ArrayChannelRunConfigData[c];
        cfg.ChannelID = uint8_t(c + 1);
        cfg.DefIsValid = 1;
        cfg.SensorTypeID = c < 4 ? sensortype::HeatFlux : sensortype::Temperature;
        cfg.SensorTempletNo = 1;
        cfg.SensorCoefficient = 1.0f;
        cfg.SensorUpperLimit = 1000.0f;
        cfg.SensorLowerLimit = -1000.0f;
        cfg.AlarmUpperLimit = 900.0f;
        cfg.AlarmLowerLimit = -900.0f;
    }
    TSensorTypeSumData& tt = mc.SensorTypeSumData;
    tt.SensorTypeNum = 3;
    tt.SensorTypeData[0] = {sensortype::Unknown, UnitClass::mV, {}, {}};
    tt.SensorTypeData[1] = {sensortype::HeatFlux, UnitClass::kWm2, {}, {}};
    tt.SensorTypeData[2] = {sensortype::Temperature, UnitClass::DegC, {}, {}};
    return mc;
}

TZOR8SendRealData Sample(uint32_t AIndex) {
    TZOR8SendRealData s{};
    s.GroupData.GroupTypeCode = 1;
    s.GroupData.GroupDataLength = ZOR8_GROUP_MAX_LEN;
    s.GroupData.TimeStamp = int32_t(1700000000 + AIndex);
    s.GroupData.SampleIndex = AIndex;
    for (uint8_t c = 0; c < ZOR8_GROUP_MAX_ITEMS; ++c)
        s.GroupData.AcquiredData[c] = {c, 20.0f + float(c) + float(AIndex % 1000) * 0.01f};
    return s;
}

// The main window as far as the service layer needs it: its page control with the six tabs.
struct TBenchWindow : QWidget {
    TBenchWindow() {
        setObjectName(QStringLiteral("FormMain"));
        auto* layout = new QVBoxLayout(this);
        Pc = new TPageControl(this);
        Pc->setObjectName(QStringLiteral("pcMain"));
        layout->addWidget(Pc);
        Controls.MainForm = this;
        Controls.PageControl = Pc;
        Controls.TabSheetNoMeter =
            Pc->AddPage(QStringLiteral("tsNoMeter"), QStringLiteral("No Meter"));
        for (int i = 0; i < USL_TAB_COUNT; ++i) {
            TTabSheet* sheet =
                Pc->AddPage(QStringLiteral("TabSheetMeter") + QString::number(i + 1));
            new QVBoxLayout(sheet);
            Controls.TabSheetMeter[size_t(i)] = sheet;
        }
        resize(1280, 800);
    }
    TPageControl* Pc = nullptr;
    TMainFormControls Controls;
};

// The recording's files (its journal) go to a folder of the benchmark's own.
struct TBenchWorkDir {
    QTemporaryDir Dir;
    QString Old = QDir::currentPath();
    TBenchWorkDir() { QDir::setCurrent(Dir.path()); }
    ~TBenchWorkDir() { QDir::setCurrent(Old); }
};

// Everything from the frame reader to the page, with one recording running.
struct TLiveChain {
    TBenchWorkDir WorkDir;
    TMeterControlList List;
    TMeterControl Init;
    TCommHandle Handle;
    TZOR8MeterBLL BLL;
    TZOR8ControlUSL USL;
    TBenchWindow Window;

    TLiveChain() {
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Handle.SetSendDataFunc([](const QString&, const uint8_t*, int ALength) { return ALength; });
        BLL.SetLPMeterControlList(&List);
        BLL.SetLPInitControl(&Init);
        BLL.SetCommHandle(&Handle);
        USL.SetMeterControlList(&List);
        USL.SetCommHandle(&Handle);
        USL.SetZOR8MeterBLL(&BLL);
        USL.SetMainFormControls(Window.Controls);
        BLL.pBindData(&Window);
        const TMeterControl meter = AcquiringMeter();
        TMeterRecordTestPeer::Put(List, kCommID, meter);
        // As the detection announces a meter whose initial reads ended.
        USL.Sessions().pMeterListed(kCommID);
        USL.pAddNewMeter(meter);
        Window.show();
        QApplication::processEvents();
        TMeterStartData start{};
        start.MeterState = 1;
        start.MeterSubState = METER_SUB_STATE_NORMAL;
        start.FileCreateTypeID = 1;
        StringToMeterText(QStringLiteral("BENCH"), start.FileName);
        USL.fSession(kCommID)->pRecordingStarted(start);
    }

    TFrameZOR8Meter* Page() const {
        const auto& rec = USL.TabControlData(0);
        return rec.FrameMeter ? qobject_cast<TFrameZOR8Meter*>(rec.FrameMeter->fWidget()) : nullptr;
    }
    int StoredRows() const {
        const TFrameZOR8Meter* page = Page();
        if (!page || !page->ZOR8CSVFileHeadList()) return -1;
        auto it = page->ZOR8CSVFileHeadList()->find(QStringLiteral("BENCH"));
        return it == page->ZOR8CSVFileHeadList()->end() || !it->second.csvData
                   ? -1
                   : it->second.csvData->Count();
    }
};

struct TDebugLevelGuard {
    int Old = gSystemRunData.DebugLevel;
    TDebugLevelGuard() { gSystemRunData.DebugLevel = 0; }
    ~TDebugLevelGuard() { gSystemRunData.DebugLevel = Old; }
};

void BM_LiveSampleToViews(benchmark::State& state) {
    EnsureApplication();
    TDebugLevelGuard level;
    TLiveChain chain;
    if (!chain.Page() || chain.StoredRows() != 0) {
        state.SkipWithError("no page with an open recording");
        return;
    }
    const TZOR8SendRealData first = Sample(0);
    QByteArray frame = fBuildFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, &first, sizeof first);
    auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
    const size_t indexAt = PROTOCOL_HEAD_SIZE + offsetof(TZOR8GroupRealData, SampleIndex);
    const size_t timeAt = PROTOCOL_HEAD_SIZE + offsetof(TZOR8GroupRealData, TimeStamp);
    uint32_t index = 0;
    for (auto _ : state) {
        // A new sample each time: index and time patched into the same frame bytes.
        const int32_t time = int32_t(1700000000 + index);
        std::memcpy(bytes + indexAt, &index, sizeof index);
        std::memcpy(bytes + timeAt, &time, sizeof time);
        chain.Handle.OnThisOnCommReceiveEvent(bytes, int(frame.size()), kCommID);
        ++index;
    }
    if (chain.StoredRows() != int(state.iterations())) state.SkipWithError("samples lost");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LiveSampleToViews)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_LiveSamplePageToViews(benchmark::State& state) {
    EnsureApplication();
    TDebugLevelGuard level;
    TLiveChain chain;
    TMeterSession* session = chain.USL.fSession(kCommID);
    if (!session || !chain.Page() || chain.StoredRows() != 0) {
        state.SkipWithError("no page with an open recording");
        return;
    }
    TZOR8SendRealData sample = Sample(0);
    uint32_t index = 0;
    for (auto _ : state) {
        sample.GroupData.SampleIndex = index;
        sample.GroupData.TimeStamp = int32_t(1700000000 + index);
        session->pSampleArrived(sample);
        ++index;
    }
    if (chain.StoredRows() != int(state.iterations())) state.SkipWithError("samples lost");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LiveSamplePageToViews)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
