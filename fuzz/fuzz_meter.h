#pragma once
// What the fuzz targets of the meter record share: a reader that takes records and numbers from
// the fuzz bytes (zeros once they run out), and the comparison of two meter records block by
// block, so a target can tell which parts of a record an operation changed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "uMeterControl.h"
#include "uProtocolDef.h"

namespace fuzzmeter {

// Ends the run at a broken invariant, naming the line that found it.
inline void CheckAt(bool AOk, const char* AFile, int ALine) {
    if (AOk) return;
    std::fprintf(stderr, "invariant broken at %s:%d\n", AFile, ALine);
    std::abort();
}
#define Check(AOk) ::fuzzmeter::CheckAt(bool(AOk), __FILE__, __LINE__)

// A debug handler that drops every line: a unit without one keeps its lines until one is set,
// which in a fuzz run is never.
inline void Quiet(TColor, const QString&, const QString&) {}

class TReader {
public:
    TReader(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
    size_t Left() const { return FSize - FPos; }
    bool Empty() const { return FPos >= FSize; }
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | (Byte() << 8)); }
    // Up to AWant bytes; fewer when the input ends.
    const uint8_t* Bytes(size_t AWant, size_t& AGot) {
        AGot = std::min(AWant, Left());
        const uint8_t* p = FData + FPos;
        FPos += AGot;
        return p;
    }
    // A record filled from the next bytes; zero where the input has run out.
    template <class T>
    T Record() {
        static_assert(std::is_trivially_copyable_v<T>);
        T r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        size_t got = 0;
        const uint8_t* p = Bytes(sizeof r, got);
        if (got) std::memcpy(static_cast<void*>(&r), p, got);
        return r;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// Whole records: a packed record itself lies anywhere, so a reference to one is fine.
template <class T>
bool SameBytes(const T& A, const T& B) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&A, &B, sizeof(T)) == 0;
}
// Floats of packed records are taken by value: a reference to one would be unaligned.
inline bool SameFloat(float A, float B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
}

// Every field of the meter record, by name.
#define FUZZ_METER_BLOCKS(X)           \
    X(MeterRunParamDefData)            \
    X(MeterCommParamData)              \
    X(CalculationFormulaData)          \
    X(MeterFactoryData)                \
    X(ChannelFactoryData)              \
    X(CommChannelFactoryData)          \
    X(ChannelRunConfigData)            \
    X(ArraySensorTempletData)          \
    X(ExtFuncConfigData)               \
    X(MeterDisplayConfigData)          \
    X(MeterCalibrationData)            \
    X(VEXRunConfigData)                \
    X(NUXChannelConfigData)            \
    X(OldCalibrationData)              \
    X(MeterOriginalInfo)               \
    X(ZOR8FactoryData)                 \
    X(ZOR8ArrayChannelFactoryData)     \
    X(MEROArrayDInChannelFactoryData)  \
    X(MEROArrayDOutChannelFactoryData) \
    X(ZOR8ArraySensorTempletData)      \
    X(ZOR8ArrayChannelRunConfigData)   \
    X(SensorCalParamSum)               \
    X(SensorTypeSumData)               \
    X(SensorModelLibSumData)           \
    X(SensorUnitClassSumData)          \
    X(ChannelColor)                    \
    X(ZOR8MeterCurrentState)           \
    X(MeterBattary)                    \
    X(MeterGPSData)

#define FUZZ_METER_SCALARS(X) \
    X(CommID)                 \
    X(CommType)               \
    X(TCPPort)                \
    X(IsModBus)               \
    X(ModBusNodeID)           \
    X(CommName)               \
    X(ManageID)               \
    X(MeterModel)             \
    X(AppRunState)            \
    X(AppSubRunState)         \
    X(DelayCount)             \
    X(MeterLinkState)         \
    X(MeterSoftVersion)       \
    X(DeviceSNStr)            \
    X(BATAlaramFlag)          \
    X(RecordNumber)           \
    X(DownloadFlag)           \
    X(MinPageNo)              \
    X(MaxPageNo)              \
    X(BeginPageNo)            \
    X(EndPageNo)              \
    X(PageDataLen)            \
    X(NumberInPage)           \
    X(CurrentPageNo)          \
    X(CurrScenariosID)        \
    X(CurrRecordID)           \
    X(RelationID)             \
    X(RFileName)

// Names of the fields in which A and B differ (floats compared as bytes).
inline std::vector<std::string> ChangedFields(const TMeterControl& A, const TMeterControl& B) {
    std::vector<std::string> out;
#define FUZZ_CMP_BLOCK(F) \
    if (!SameBytes(A.F, B.F)) out.push_back(#F);
#define FUZZ_CMP_SCALAR(F) \
    if (!(A.F == B.F)) out.push_back(#F);
    FUZZ_METER_BLOCKS(FUZZ_CMP_BLOCK)
    FUZZ_METER_SCALARS(FUZZ_CMP_SCALAR)
#undef FUZZ_CMP_BLOCK
#undef FUZZ_CMP_SCALAR
    if (!SameFloat(A.BATLevelPercent, B.BATLevelPercent)) out.push_back("BATLevelPercent");
    return out;
}

// True when every changed field of A against B is one of AAllowed.
inline bool OnlyChanged(const TMeterControl& A, const TMeterControl& B,
                        std::initializer_list<const char*> AAllowed) {
    for (const std::string& f : ChangedFields(A, B)) {
        bool ok = false;
        for (const char* a : AAllowed) ok = ok || f == a;
        if (!ok) return false;
    }
    return true;
}

// The block of a ZOR-8 meter's record that a read reply or push of ACmd carries. The program's
// copy of a meter mirrors the meter: after such a frame the block is what it was, or the payload
// as the meter sent it (a shorter one zero filled, a longer one cut to the record), never a third
// thing. True for a command that carries no block of the record (or a reading, not a block a
// dialog writes back).
inline bool BlockAsSentOrKept(uint8_t ACmd, const TMeterControl& ABefore,
                              const TMeterControl& AAfter, const void* APayload, size_t ALength) {
    const auto same = [&](const auto& ABlockBefore, const auto& ABlockAfter) {
        using T = std::decay_t<decltype(ABlockAfter)>;
        T sent;
        fPayloadToRecord(sent, APayload, ALength);
        const bool ok = SameBytes(ABlockAfter, ABlockBefore) || SameBytes(ABlockAfter, sent);
        if (!ok && std::getenv("FUZZ_TRACE")) {
            const auto* a = reinterpret_cast<const uint8_t*>(&ABlockAfter);
            const auto* b = reinterpret_cast<const uint8_t*>(&ABlockBefore);
            const auto* p = reinterpret_cast<const uint8_t*>(&sent);
            for (size_t i = 0; i < sizeof(T); ++i)
                if (a[i] != p[i])
                    std::fprintf(stderr, "block %02X byte %zu: before %02X, sent %02X, now %02X\n",
                                 ACmd, i, b[i], p[i], a[i]);
        }
        return ok;
    };
#define FUZZ_BLOCK_OF(CMD, FIELD) \
    case CMD:                     \
        return same(ABefore.FIELD, AAfter.FIELD);
    switch (ACmd) {
        FUZZ_BLOCK_OF(ZOR_8_METER_ORIGINAL_INFO_DATA, MeterOriginalInfo)
        FUZZ_BLOCK_OF(ZOR_8_FACTORY_DATA, ZOR8FactoryData)
        FUZZ_BLOCK_OF(ZOR_8_FACTORY_CHANNEL_DATA, ZOR8ArrayChannelFactoryData)
        FUZZ_BLOCK_OF(FACTORY_COMM_CHANNEL_DATA, CommChannelFactoryData)
        FUZZ_BLOCK_OF(ZOR_8_RUN_CONFIG_DATA, ZOR8ArrayChannelRunConfigData)
        FUZZ_BLOCK_OF(ZOR_8_SENSOR_TEMPLET_DATA, ZOR8ArraySensorTempletData)
        FUZZ_BLOCK_OF(METER_SENSOR_LIB_DATA, SensorModelLibSumData)
        FUZZ_BLOCK_OF(METER_SENSOR_UNIT_CLASS_DATA, SensorUnitClassSumData)
        FUZZ_BLOCK_OF(ZOR_8_SENSOR_CAL_PARAM_DATA, SensorCalParamSum)
        FUZZ_BLOCK_OF(METER_SENSOR_TYPE_DATA, SensorTypeSumData)
        FUZZ_BLOCK_OF(METER_DISPLAY_CONFIG_DATA, MeterDisplayConfigData)
        FUZZ_BLOCK_OF(EXT_FUNC_CONFIG_DATA, ExtFuncConfigData)
        // The battery level and the position are readings the program repairs (a NaN level or
        // coordinate) and never writes back: not blocks of this rule.
        default:
            return true;
    }
#undef FUZZ_BLOCK_OF
}

}  // namespace fuzzmeter
