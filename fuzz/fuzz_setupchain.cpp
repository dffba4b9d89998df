// The setup write chain fed acknowledgements of any length and content, refusals, time-outs and
// late answers, as a meter could send them (fuzz_writechain.h). Whatever comes, every set is
// sound for its record, one set goes per frame offered, nothing is sent after the chain ended,
// and a meter that then takes everything brings it to its end.
//
// Or, in its second mode, against a meter that holds its configuration and carries out what
// reaches it, whose answers a script loses, delays, doubles and refuses (fuzz_writechain.h,
// TMeterModel): then every block the write announces to the program (acknowledged, or read back
// after a set whose outcome was not known) is the block the meter holds, every block the report
// counts as taken is held by the meter as the write meant it, and a read-back's verdict (as
// sent, as before, otherwise) is what the meter holds.
//
// Input: two plan bytes, then the frames (or the script). Plan byte 0: bit 0 the organisation
// name, 1 the sensor types (the trigger block following them), 2 the parameter sets, 3 extended
// functions, 4 a library first, 5 a four-channel meter, 6..7 the write (whole configuration,
// display, recording and trigger). Plan byte 1: the count of parameter sets (0..31, more than a
// table holds); bit 7 the second mode.

#include <cstdint>
#include <cstdlib>

#include "fuzz_writechain.h"
#include "uSetupWriteChain.h"

using fuzzwrite::Canonical;

namespace {

// What the write told the program the meter accepted, block by block, against what the meter
// holds then: the block as the program's record takes it.
struct TWatchAccepted : IAcceptedBlocks {
    explicit TWatchAccepted(const fuzzwrite::TMeterModel& AMeter) : Meter(AMeter) {}
    void pBlockAccepted(const QString&, uint8_t ACmd, const TMeterMirror& AFrom) override {
        const TMeterControl& held = Meter.Held;
        if (ACmd == COMPANY_NAME) {
            Check(MeterTextToString(AFrom.ZOR8MeterCurrentState.OrgName) ==
                  MeterTextToString(held.ZOR8MeterCurrentState.OrgName));
            return;
        }
        TMeterControl announced = held;
        if (!fAcceptedBlockRow(ACmd)) return;  // a set that leaves no block
        fTakeAcceptedBlock(announced, ACmd, AFrom);
        Check(Canonical(ACmd, announced) == Canonical(ACmd, held));
    }
    const fuzzwrite::TMeterModel& Meter;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_setupchain");
    if (ASize < 2) return 0;

    TMeterControl meter;
    InitMeterControl(meter);
    meter.CommID = QStringLiteral("fuzz");
    meter.MeterSoftVersion = 300;
    const uint8_t plan = AData[0];
    const bool model = (AData[1] & 0x80) != 0;
    meter.SensorCalParamSum.ParamNumber = uint8_t(AData[1] % 32);
    meter.ZOR8FactoryData.EM_SupportExtFunction = plan & 8 ? 1 : 0;
    if (plan & 32) meter.MeterModel = 21;
    meter.SensorModelLibSumData.ModelLibNum = 3;

    TSetupWriteChain chain;
    chain.SetCommID(meter.CommID);
    chain.FTimeoutMs = 0;  // a time-out is a frame of the input
    chain.FMaxResends = 2;
    fuzzwrite::TMeterModel meterModel(AData + 2, ASize - 2);
    TWatchAccepted watch(meterModel);
    std::vector<TChainRequest> sent;
    chain.SetSendFunc([&](const QString&, const TChainRequest& R) {
        if (!chain.IsRunning() || !fuzzwrite::fSetIsSound(R)) std::abort();
        sent.push_back(R);
        if (model) meterModel.OnSent(R);
        return true;
    });
    // The meter holds other blocks than those written: the sample rate, templets, channels,
    // display and trigger always, the sensor types and parameter sets by the plan.
    TMeterControl held = meter;
    held.ZOR8MeterCurrentState.SampleRate.SampleRateCode ^= 1;
    held.ZOR8ArraySensorTempletData.TempletData[0].SensorTypeID ^= 1;
    held.ZOR8ArrayChannelRunConfigData[0].AlarmUpperLimit += 1.0f;
    held.MeterDisplayConfigData.BlackLight ^= 1;
    held.ExtFuncConfigData.TriggerModeData[0].DelaySeconds += 1.0f;
    if (plan & 2) held.SensorTypeSumData.SensorTypeData[0].DefaultUnitClass ^= 1;
    if (plan & 4) held.SensorCalParamSum.ParamNumber ^= 1;
    TSetupConfigPlan config{bool(plan & 1), bool(plan & 2), std::nullopt};
    if (plan & 16) config.Lib = meter.SensorModelLibSumData;
    if (model) {
        chain.SetClock([&meterModel] { return meterModel.Now(); });
        chain.FTimeoutMs = int(fuzzwrite::TMeterModel::kWait);
        meterModel.Held = held;
        chain.SetAcceptedBlocks(&watch);
    }
    switch ((plan >> 6) % 3) {
        case 0:
            chain.StartConfig(held, meter, config);
            break;
        case 1:
            chain.StartDisplay(held, meter);
            break;
        default:
            chain.StartExtFunc(held, meter);
            break;
    }
    if (model)
        fuzzwrite::RunWithMeter(chain, meterModel, sent);
    else
        fuzzwrite::Run(chain, sent, AData + 2, ASize - 2);
    // What the chain says it did is what it sent: every block it names as taken was sent.
    const TWriteReport report = chain.fReport();
    for (uint8_t cmd : report.Taken) {
        bool found = false;
        for (const TChainRequest& r : sent) found |= r.CmdChar == cmd;
        if (!found) std::abort();
    }
    if (!model) return 0;
    // Every block counted as taken is held by the meter as the write meant it.
    for (uint8_t cmd : report.Taken)
        if (cmd != PARAMETER_INIT) Check(Canonical(cmd, meterModel.Held) == Canonical(cmd, meter));
    // A read-back's verdict is what the meter holds.
    const uint8_t stopped = report.Stopped;
    if (report.Why == TWriteStop::NotKnown && fReadBackRequest(stopped).has_value()) {
        const QByteArray now = Canonical(stopped, meterModel.Held);
        const TReadBack verdict = now == Canonical(stopped, meter)  ? TReadBack::AsSent
                                  : now == Canonical(stopped, held) ? TReadBack::AsBefore
                                                                    : TReadBack::Otherwise;
        const QString detail = report.StoppedDetail;
        if (!detail.contains(fReadBackText(TReadBack::NotRead)) &&
            !detail.contains(fReadBackText(TReadBack::Reading)))
            Check(detail.contains(fReadBackText(verdict)));
    }
    return 0;
}
