// The sensor-table write chain (library, parameter sets, templets) fed acknowledgements of any
// length and content, refusals, time-outs and late answers, as a meter could send them
// (fuzz_writechain.h). Whatever comes, every set is sound for its record (never a parameter set
// past the 20 a table holds), one set goes per frame offered, nothing is sent after the chain
// ended, and a meter that then takes everything brings it to its end.
//
// Input: two plan bytes, then the frames. Plan byte 0: bit 0 the library, 1 the parameter sets,
// 2 the templets; bits 3..7 the library's count (0..31). Plan byte 1: the count of parameter
// sets (0..31) and, in bits 5..7, the templets' count (0..7).

#include <cstdint>
#include <cstdlib>

#include "fuzz_writechain.h"
#include "uSensorLibWriteChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_sensorlibchain");
    if (ASize < 2) return 0;
    const uint8_t plan = AData[0];
    TSensorLibWriteChain::TPlan p;
    if (plan & 1) {
        auto lib = ZeroWireRecord<TSensorModelLibSumData>();
        lib.ModelLibNum = uint16_t(plan >> 3);
        p.Lib = lib;
    }
    if (plan & 2) {
        auto sets = ZeroWireRecord<TSensorCalParamSum>();
        sets.ParamNumber = uint8_t(AData[1] % 32);
        p.CalParams = sets;
    }
    if (plan & 4) {
        auto templets = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
        templets.ValidTempletNum = uint16_t(AData[1] >> 5);
        p.Templets = templets;
    }

    TSensorLibWriteChain chain;
    chain.SetCommID(QStringLiteral("fuzz"));
    chain.FTimeoutMs = 0;  // a time-out is a frame of the input
    chain.FMaxResends = 2;
    std::vector<TChainRequest> sent;
    chain.SetSendFunc([&](const QString&, const TChainRequest& R) {
        if (!chain.IsRunning() || !fuzzwrite::fSetIsSound(R)) std::abort();
        sent.push_back(R);
        return true;
    });
    // Each table is announced once, and only after the meter acknowledged it.
    int libs = 0, sets = 0, templets = 0;
    chain.FOnLibWritten = [&](const TSensorModelLibSumData&, const TSensorModelLibSumData&) {
        ++libs;
    };
    chain.FOnCalParamsWritten = [&](const TSensorCalParamSum&) { ++sets; };
    chain.FOnTempletsWritten = [&](const TZOR8ArraySensorTempletSumData&) { ++templets; };
    chain.Start(p);
    fuzzwrite::Run(chain, sent, AData + 2, ASize - 2);
    if (libs > 1 || sets > 1 || templets > 1) std::abort();
    if (chain.State() == TChainState::Done &&
        (libs != int(bool(p.Lib)) || sets != int(bool(p.CalParams)) ||
         templets != int(bool(p.Templets))))
        std::abort();
    return 0;
}
