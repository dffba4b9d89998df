// The setup write chain fed acknowledgements of any length and content, refusals and stray
// frames, as a meter could send them. Whatever comes, the chain keeps one set in flight, a
// parameter-set piece carries 10 + 40 x its count bytes with at most 20 sets in all, and nothing
// is sent after the chain has ended.
//
// Input: a plan byte (which sets the write carries), then frames, each
// [kind][command][length lo][length hi][payload]; kind % 4 picks an acknowledgement of the set in
// flight, one of the command byte given, a refusal, or an "accepted" of the set in flight.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_frame.h"
#include "uSetupWriteChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_setupchain");
    static TCmdHandleData frame;
    if (ASize < 1) return 0;

    TMeterControl meter;
    InitMeterControl(meter);
    meter.CommID = QStringLiteral("fuzz");
    meter.MeterSoftVersion = 300;
    const uint8_t plan = AData[0];
    meter.SensorCalParamSum.ParamNumber = uint8_t(plan >> 3);  // 0..31, more than a table holds
    meter.ZOR8FactoryData.EM_SupportExtFunction = plan & 8 ? 1 : 0;

    TSetupWriteChain chain;
    chain.SetCommID(meter.CommID);
    int sent = 0;
    chain.SetSendFunc([&](const QString&, const TChainRequest& R) {
        if (!chain.IsRunning()) std::abort();
        if (R.CmdChar == ZOR_8_SENSOR_CAL_PARAM_DATA) {
            const size_t count = R.Payload.size() >= 3 ? uint8_t(R.Payload[2]) : 0;
            const size_t index = R.Payload.size() >= 2 ? uint8_t(R.Payload[1]) : 0;
            if (R.AddDataID != 0 &&
                (size_t(R.Payload.size()) != SensorCalParamSetLength(count) || index + count > 20))
                std::abort();
        }
        ++sent;
        return true;
    });
    chain.StartConfig(meter, {bool(plan & 1), bool(plan & 2), bool(plan & 4)});

    size_t at = 1;
    while (at + 4 <= ASize && chain.IsRunning()) {
        const uint8_t kind = AData[at] % 4;
        const uint8_t cmd = AData[at + 1];
        const size_t len = std::min<size_t>(AData[at + 2] | (AData[at + 3] << 8), ASize - at - 4);
        const uint8_t* p = AData + at + 4;
        at += 4 + len;
        const uint8_t inFlight = chain.InFlight().CmdChar;
        switch (kind) {
            case 0:
                fuzzframe::Fill(frame, PACKET_EXECUTED, inFlight, p, len);
                break;
            case 1:
                fuzzframe::Fill(frame, PACKET_EXECUTED, cmd, p, len);
                break;
            case 2:
                fuzzframe::Fill(frame, PACKET_REFUSED, inFlight, p, len);
                break;
            default:
                fuzzframe::Fill(frame, PACKET_ACCEPTED, inFlight, p, len);
                break;
        }
        const int before = sent;
        chain.Feed(frame);
        if (sent - before > 1) std::abort();  // one set per acknowledgement
    }
    const int ended = sent;
    static const uint8_t none[1] = {0};
    fuzzframe::Fill(frame, PACKET_EXECUTED, chain.InFlight().CmdChar, none, 0);
    if (!chain.IsRunning()) {
        chain.Feed(frame);
        if (sent != ended) std::abort();
    }
    chain.Cancel();
    return 0;
}
