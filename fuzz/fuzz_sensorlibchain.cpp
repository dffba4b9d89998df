// The sensor-table write chain (library, parameter sets, templets) fed acknowledgements of any
// length and content, refusals, time-outs and late answers, as a meter could send them
// (fuzz_writechain.h). Whatever comes, every set is sound for its record (never a parameter set
// past the 20 a table holds), one set goes per frame offered, nothing is sent after the chain
// ended, and a meter that then takes everything brings it to its end.
//
// Or, in its second mode, against a meter that holds its tables (others than those written) and
// carries out what reaches it, whose answers a script loses, delays, doubles and refuses
// (fuzz_writechain.h, TMeterModel): then every table announced to the program (acknowledged, or
// read back after a write whose outcome was not known) is the table the meter holds, every table
// the report counts as taken is held by the meter as written, and a read-back's verdict (as sent,
// as before, otherwise) is what the meter holds.
//
// The tables carry entries of no meaning but many different bytes, so that a table taken for
// another shows. Input: two plan bytes, then the frames (or the script). Plan byte 0: bit 0 the
// library, 1 the parameter sets, 2 the templets; bits 3..6 the library's count (0..15); bit 7 the
// second mode. Plan byte 1: the count of parameter sets (0..31) and, in bits 5..7, the templets'
// count (0..7).

#include <cstdint>
#include <cstdlib>

#include "fuzz_writechain.h"
#include "uSensorLibWriteChain.h"

using fuzzwrite::Canonical;

namespace {

// Fills ARecord's bytes after its head with bytes that differ from entry to entry.
template <class T>
void Entries(T& ARecord, uint8_t ASeed) {
    auto* p = reinterpret_cast<uint8_t*>(&ARecord);
    for (size_t i = SENSOR_TABLE_HEAD_LEN; i < sizeof(T); ++i)
        p[i] = uint8_t(i * 37 + ASeed * 101 + 1);
}

// The tables of a plan, as a meter record holds them.
TMeterControl Record(const TSensorLibWriteChain::TPlan& APlan, TMeterControl ARecord) {
    if (APlan.Lib) ARecord.SensorModelLibSumData = *APlan.Lib;
    if (APlan.CalParams) ARecord.SensorCalParamSum = *APlan.CalParams;
    if (APlan.Templets) ARecord.ZOR8ArraySensorTempletData = *APlan.Templets;
    return ARecord;
}

TSensorLibWriteChain::TPlan Tables(uint8_t APlan, size_t ALib, size_t ASets, size_t ATemplets,
                                   uint8_t ASeed) {
    TSensorLibWriteChain::TPlan p;
    if (APlan & 1) {
        auto lib = ZeroWireRecord<TSensorModelLibSumData>();
        Entries(lib, ASeed);
        lib.ModelLibNum = uint16_t(ALib);
        p.Lib = lib;
    }
    if (APlan & 2) {
        auto sets = ZeroWireRecord<TSensorCalParamSum>();
        Entries(sets, ASeed);
        sets.ParamNumber = uint8_t(ASets);
        p.CalParams = sets;
    }
    if (APlan & 4) {
        auto templets = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
        Entries(templets, ASeed);
        templets.ValidTempletNum = uint16_t(ATemplets);
        p.Templets = templets;
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_sensorlibchain");
    if (ASize < 2) return 0;
    const uint8_t plan = AData[0];
    const bool model = (plan & 0x80) != 0;
    const TSensorLibWriteChain::TPlan p =
        Tables(plan, (plan >> 3) & 15, AData[1] % 32, AData[1] >> 5, 1);
    // What the meter holds before: other entries, other counts.
    const TSensorLibWriteChain::TPlan before =
        Tables(plan, ((plan >> 3) & 15) ^ 1, (AData[1] % 32) ^ 1, (AData[1] >> 5) ^ 1, 2);

    TSensorLibWriteChain chain;
    chain.SetCommID(QStringLiteral("fuzz"));
    chain.FTimeoutMs = 0;  // a time-out is a frame of the input
    chain.FMaxResends = 2;
    fuzzwrite::TMeterModel meter(AData + 2, ASize - 2);
    std::vector<TChainRequest> sent;
    chain.SetSendFunc([&](const QString&, const TChainRequest& R) {
        if (!chain.IsRunning() || !fuzzwrite::fSetIsSound(R)) std::abort();
        sent.push_back(R);
        if (model) meter.OnSent(R);
        return true;
    });
    // Each table is announced once, and only after the meter acknowledged it; in the second mode
    // as the meter holds it.
    int libs = 0, sets = 0, templets = 0;
    const auto held = [&meter, model](uint8_t ACmd, const TMeterControl& AAnnounced) {
        if (model) Check(Canonical(ACmd, AAnnounced) == Canonical(ACmd, meter.Held));
    };
    chain.FOnLibWritten = [&](const TSensorModelLibSumData&, const TSensorModelLibSumData& A) {
        ++libs;
        TMeterControl m = meter.Held;
        m.SensorModelLibSumData = A;
        held(METER_SENSOR_LIB_DATA, m);
    };
    chain.FOnCalParamsWritten = [&](const TSensorCalParamSum& A) {
        ++sets;
        TMeterControl m = meter.Held;
        m.SensorCalParamSum = A;
        held(ZOR_8_SENSOR_CAL_PARAM_DATA, m);
    };
    chain.FOnTempletsWritten = [&](const TZOR8ArraySensorTempletSumData& A) {
        ++templets;
        TMeterControl m = meter.Held;
        m.ZOR8ArraySensorTempletData = A;
        held(ZOR_8_SENSOR_TEMPLET_DATA, m);
    };
    if (model) {
        chain.SetClock([&meter] { return meter.Now(); });
        chain.FTimeoutMs = int(fuzzwrite::TMeterModel::kWait);
        meter.Held = Record(before, meter.Held);
        chain.Start(p, before);
        fuzzwrite::RunWithMeter(chain, meter, sent);
    } else {
        chain.Start(p);
        fuzzwrite::Run(chain, sent, AData + 2, ASize - 2);
    }
    if (libs > 1 || sets > 1 || templets > 1) std::abort();
    if (chain.State() == TChainState::Done &&
        (libs != int(bool(p.Lib)) || sets != int(bool(p.CalParams)) ||
         templets != int(bool(p.Templets))))
        std::abort();
    if (!model) return 0;
    // Every table counted as taken is held by the meter as written.
    const TWriteReport report = chain.fReport();
    const TMeterControl written = Record(p, meter.Held);
    for (uint8_t cmd : report.Taken) Check(Canonical(cmd, meter.Held) == Canonical(cmd, written));
    // A read-back's verdict is what the meter holds.
    const QString detail = report.StoppedDetail;
    if (report.Why == TWriteStop::NotKnown && !detail.contains(fReadBackText(TReadBack::NotRead)) &&
        !detail.contains(fReadBackText(TReadBack::Reading))) {
        const uint8_t cmd = report.Stopped;
        const QByteArray now = Canonical(cmd, meter.Held);
        const TReadBack verdict = now == Canonical(cmd, written) ? TReadBack::AsSent
                                  : now == Canonical(cmd, Record(before, written))
                                      ? TReadBack::AsBefore
                                      : TReadBack::Otherwise;
        if (std::getenv("FUZZ_TRACE")) std::fprintf(stderr, "read back: %s\n", qPrintable(detail));
        Check(detail.contains(fReadBackText(verdict)));
    }
    return 0;
}
