#pragma once
// Meter states as meters in the field hold them, drawn from a seed: every field of the channel
// configuration, the templets, the model library, the parameter sets, the sensor types, the
// display, recording and trigger blocks, and the organisation name and sample rate of the state
// record, each left as the tidy simulated meter holds it or drawn from the values earlier
// programs, the keypad and other users leave behind: texts at their field's full length without
// a NUL, bytes after the NUL, a GBK character cut in half, bytes no code page holds; Booleans of
// 2 and 255, codes out of every range; -0.0, NaNs with a payload, infinities, denormals; a high
// limit below the low one; templet numbers that name no templet, model IDs twice in the library;
// tables full, empty or counted beyond their room.
//
// A state is a list of patches over the simulator's tidy meter (zor8-sim --state, "CMD@OFFSET
// bytes"), one per field drawn, each named as the field comparison names it ("A6 ch3.RangeCode"):
// the same seed gives the same patches, a patch dropped gives a state nearer the tidy meter, so
// that a failing state shrinks to the few fields it needs (Shrink).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "meterstate_draw_testutil.h"
#include "uIdentityDef.h"
#include "uProtocolDef.h"

namespace stategen {

struct TPatch {
    uint8_t Cmd = 0;
    size_t Offset = 0;
    QByteArray Bytes;
    std::string Field;  // "A6 ch3.AlarmUpperLimit"
    std::string What;   // how it was drawn ("NaN with payload")
    // Not bytes of the block: the meter answers a read of it with its first ReplyBytes bytes
    // ("reply CMD N" of the state file); -1 for a patch of bytes.
    int ReplyBytes = -1;
};

struct TState {
    uint64_t Seed = 0;
    std::vector<TPatch> Patches;
};

// ---------------------------------------------------------------------------------------------
// The generator

class TGenerator {
public:
    explicit TGenerator(uint64_t ASeed) : FDraw(ASeed) { FState.Seed = ASeed; }

    TState Run() {
        // How untidy this meter is: a few tidy meters, most a little, some through and through.
        static const double rates[] = {0.0, 0.02, 0.05, 0.05, 0.1, 0.1, 0.2, 0.4};
        FRate = rates[FDraw.Below(std::size(rates))];
        pStateRecord();
        pTemplets();
        pLibrary();
        pCalParams();
        pTypes();
        pChannels();
        pDisplay();
        pExtFunc();
        // Drawn after the blocks above, so that a seed draws them as before.
        pIdentity();
        pPairs();
        pShortReplies();
        return FState;
    }

private:
    void pAdd(uint8_t ACmd, size_t AOffset, const TValue& AValue, const std::string& AField) {
        FState.Patches.push_back({ACmd, AOffset, AValue.Bytes, AField, AValue.What});
    }

    TValue fValue(const TFieldDef& F) {
        switch (F.Kind) {
            case TKind::Bool:
                return DrawBool(FDraw);
            case TKind::Code:
                return DrawCode(FDraw, F.Valid);
            case TKind::Byte:
                return DrawByte(FDraw);
            case TKind::Float:
                return DrawFloat(FDraw);
            case TKind::Text:
                return DrawText(FDraw, F.Size);
            case TKind::Int32:
                return DrawInt32(FDraw, {0, 3, 5, 9});
            case TKind::Id:
                return DrawId(FDraw);
            case TKind::Reserved:
                return DrawReserved(FDraw, F.Size);
            case TKind::Time:
                return DrawInt32(FDraw, {1767225600, 1767229200, 946684800});
            case TKind::Templet: {
                static const std::vector<uint8_t> v = {0, 1, 2, 3, 4, 5, 21, 22, 255};
                const uint8_t n = FDraw.Pick(v);
                return {QByteArray(1, char(n)), "templet number " + std::to_string(n)};
            }
        }
        return {};
    }

    // Each field of one record at ABase, drawn with probability ARate.
    void pRecord(uint8_t ACmd, size_t ABase, const std::vector<TFieldDef>& AFields,
                 const std::string& APrefix, double ARate) {
        for (const TFieldDef& f : AFields)
            if (FDraw.Chance(ARate))
                pAdd(ACmd, ABase + f.Offset, fValue(f), APrefix + "." + f.Name);
        // A high limit below the low one, now and then, where a record has a pair.
        for (size_t i = 0; i + 1 < AFields.size(); ++i) {
            const std::string a = AFields[i].Name, b = AFields[i + 1].Name;
            const bool pair =
                AFields[i].Kind == TKind::Float && AFields[i + 1].Kind == TKind::Float &&
                a.find("Up") != std::string::npos && b.find("Low") != std::string::npos;
            if (pair && FDraw.Chance(ARate / 2)) {
                const float hi = float(-10.0 - double(FDraw.Below(100))), lo = hi + 50.0f;
                pAdd(ACmd, ABase + AFields[i].Offset, {FloatBytes(hi), "high below low"},
                     APrefix + "." + a);
                pAdd(ACmd, ABase + AFields[i + 1].Offset, {FloatBytes(lo), "low above high"},
                     APrefix + "." + b);
            }
        }
    }

    // A table's count: as the tidy meter has it, or empty, one short of full, full, beyond its
    // room.
    size_t pCount(uint8_t ACmd, const char* AName, size_t ATidy, size_t AMax, size_t ASize) {
        FCounts[ACmd] = ATidy;
        if (!FDraw.Chance(FRate * 2)) return ATidy;
        const std::vector<size_t> counts = {0,    1,        2,    ATidy + 1, ATidy + 3,
                                            AMax, AMax - 1, AMax, AMax + 1,  255};
        size_t n = FDraw.Pick(counts);
        FCounts[ACmd] = n;
        std::string what = "count " + std::to_string(n);
        if (n == AMax) what = "full";
        if (n == AMax - 1) what = "one short of full";
        if (n == 0) what = "empty";
        if (n > AMax) what = "counted beyond its room";
        QByteArray b = ASize == 1 ? QByteArray(1, char(n)) : IntBytes(uint16_t(n));
        // The parameter sets' count is a field of its own; the other tables' is their head's.
        pAdd(ACmd, 0, {b, what},
             ASize == 1 ? std::string(AName) + " ParamNumber" : std::string(AName) + ".head");
        return n;
    }

    void pStateRecord() {
        using T = TZOR8MeterCurrentState;
        if (FDraw.Chance(FRate * 2))
            pAdd(METER_RUN_STATE, offsetof(T, OrgName), DrawText(FDraw, sizeof(T::OrgName)),
                 "4B OrgName");
        if (FDraw.Chance(FRate * 2)) {
            TValue code = DrawCode(FDraw, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
            TValue value = DrawFloat(FDraw);
            pAdd(METER_RUN_STATE, offsetof(T, SampleRate),
                 {code.Bytes + value.Bytes, code.What + ", " + value.What}, "2D SampleRate");
        }
    }

    void pTemplets() {
        const size_t n = pCount(ZOR_8_SENSOR_TEMPLET_DATA, "A7", 3, SENSOR_TEMPLET_MAX_NUM, 2);
        const size_t shown = std::min(n, SENSOR_TEMPLET_MAX_NUM);
        for (size_t i = 0; i < SENSOR_TEMPLET_MAX_NUM; ++i) {
            const size_t at = 10 + i * sizeof(TZOR8SensorTempletData);
            const std::string name = "A7 t" + std::to_string(i + 1);
            // A templet the tidy meter lacks: numbered, of a type, on a model, then drawn.
            if (i >= 3 && i < shown) {
                pAdd(ZOR_8_SENSOR_TEMPLET_DATA, at, {QByteArray(1, char(i + 1)), "numbered"},
                     name + ".SensorTempletID");
                pAdd(ZOR_8_SENSOR_TEMPLET_DATA, at + 1, DrawCode(FDraw, {2, 3}),
                     name + ".SensorTypeID");
                pAdd(ZOR_8_SENSOR_TEMPLET_DATA, at + 2, DrawId(FDraw), name + ".SensorModelID");
            }
            if (i < std::max<size_t>(shown, 3))
                pRecord(ZOR_8_SENSOR_TEMPLET_DATA, at, TempletDefs(), name, FRate);
        }
    }

    void pLibrary() {
        const size_t n = pCount(METER_SENSOR_LIB_DATA, "A8", 4, SENSOR_MODEL_LIB_MAX_NUM, 2);
        const size_t shown = std::min(n, SENSOR_MODEL_LIB_MAX_NUM);
        for (size_t i = 0; i < SENSOR_MODEL_LIB_MAX_NUM; ++i) {
            const size_t at = 10 + i * sizeof(TSensorModelLibData);
            const std::string name = "A8 m" + std::to_string(i + 1);
            if (i >= 4 && i < shown) {
                // A model the tidy meter lacks: an own model, or one whose ID another has.
                const bool twice = FDraw.Chance(0.3);
                const uint16_t id = twice
                                        ? uint16_t(FDraw.Pick(std::vector<int>{200, 201, 300, 301}))
                                        : uint16_t(1000 + i);
                pAdd(METER_SENSOR_LIB_DATA, at, DrawCode(FDraw, {2, 3, 4}), name + ".SensorTypeID");
                pAdd(METER_SENSOR_LIB_DATA, at + 1,
                     {IntBytes(id), twice ? "an ID another model has" : "own model"},
                     name + ".ModelID");
                pAdd(METER_SENSOR_LIB_DATA, at + 3, DrawText(FDraw, 10), name + ".ModelName");
                pAdd(METER_SENSOR_LIB_DATA, at + 13,
                     {QByteArray(1, char(1 + FDraw.Below(7))), "range"}, name + ".DefaultRangeID");
                pAdd(METER_SENSOR_LIB_DATA, at + 14, OrdinaryFloat(FDraw),
                     name + ".UpperLimitValue");
            }
            if (i < std::max<size_t>(shown, 4))
                pRecord(METER_SENSOR_LIB_DATA, at, ModelDefs(), name, FRate / 2);
        }
        // A tidy model's ID given to another tidy model.
        if (FDraw.Chance(FRate)) {
            const size_t a = FDraw.Below(4), b = FDraw.Below(4);
            static const uint16_t tidyIds[] = {200, 201, 300, 301};
            if (a != b)
                pAdd(METER_SENSOR_LIB_DATA, 10 + b * sizeof(TSensorModelLibData) + 1,
                     {IntBytes(tidyIds[a]), "an ID another model has"},
                     "A8 m" + std::to_string(b + 1) + ".ModelID");
        }
    }

    void pCalParams() {
        const size_t n = pCount(ZOR_8_SENSOR_CAL_PARAM_DATA, "AA", 1, SENSOR_CAL_PARAM_MAX_NUM, 1);
        const size_t shown = std::min(n, SENSOR_CAL_PARAM_MAX_NUM);
        for (size_t i = 0; i < SENSOR_CAL_PARAM_MAX_NUM; ++i) {
            const size_t at = 10 + i * sizeof(TSensorCalParam);
            const std::string name = "AA s" + std::to_string(i + 1);
            if (i >= 1 && i < shown) {
                const uint16_t model = FDraw.Chance(0.8) ? FACTORY_SENSOR_MODEL_ID : 1000;
                QByteArray sn = "HF" + QByteArray::number(qulonglong(i + 1)).rightJustified(5, '0');
                pAdd(ZOR_8_SENSOR_CAL_PARAM_DATA, at, {IntBytes(model), "model"},
                     name + ".SensorModelID");
                pAdd(ZOR_8_SENSOR_CAL_PARAM_DATA, at + 2, {sn, "serial number"},
                     name + ".ParamName");
                pAdd(ZOR_8_SENSOR_CAL_PARAM_DATA, at + 9, {FloatBytes(float(i + 1)), "A"},
                     name + ".A");
            }
            if (i < std::max<size_t>(shown, 1))
                pRecord(ZOR_8_SENSOR_CAL_PARAM_DATA, at, CalParamDefs(), name, FRate);
        }
    }

    void pTypes() {
        // The sensor types reach every unit the pages show: drawn less often.
        for (size_t i = 0; i < 4; ++i)
            pRecord(METER_SENSOR_TYPE_DATA, 10 + i * sizeof(TSensorTypeData), TypeDefs(),
                    "AB type" + std::to_string(i + 1), FRate / 4);
        if (FDraw.Chance(FRate / 4))
            pCount(METER_SENSOR_TYPE_DATA, "AB", 4, SENSOR_TYPE_MAX_NUM, 2);
    }

    void pChannels() {
        for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
            pRecord(ZOR_8_RUN_CONFIG_DATA, i * sizeof(TZOR8ChannelRunConfigData), ChannelDefs(),
                    "A6 ch" + std::to_string(i + 1), FRate);
    }

    void pDisplay() { pRecord(METER_DISPLAY_CONFIG_DATA, 0, DisplayDefs(), "A5", FRate * 2); }

    void pExtFunc() {
        pRecord(EXT_FUNC_CONFIG_DATA, 0, ManualStopDefs(), "A2 manual", FRate * 2);
        if (FDraw.Chance(FRate))
            pAdd(EXT_FUNC_CONFIG_DATA, offsetof(TExtFuncConfigData, TriggerDataNumber),
                 DrawByte(FDraw), "A2 TriggerDataNumber");
        for (size_t r = 0; r < TRIGGER_MODE_ROW_NUM; ++r)
            pRecord(EXT_FUNC_CONFIG_DATA,
                    offsetof(TExtFuncConfigData, TriggerModeData) + r * sizeof(TTriggerModeData),
                    TriggerDefs(), "A2 R" + std::to_string(r), r == 0 ? FRate * 2 : FRate / 2);
    }

    // The name a state comparison gives a block it does not know field by field: its first byte
    // changed ("87@71").
    static std::string At(uint8_t ACmd, size_t AOffset) {
        return QString::number(ACmd, 16).toUpper().toStdString() + "@" + std::to_string(AOffset);
    }

    // The identity, factory and channel factory blocks: what the meter has (extended
    // functions), its firmware, its channel count, the languages and sampling intervals it
    // offers; now and then, so that most states keep the tidy meter's.
    void pIdentity() {
        using F = TZOR8FactoryData;
        const uint8_t factory = ZOR_8_FACTORY_DATA;
        if (FDraw.Chance(0.15))
            pAdd(factory, offsetof(F, EM_SupportExtFunction),
                 {QByteArray(1, '\0'), "no extended functions"}, At(factory, 71));
        if (FDraw.Chance(0.15)) {
            static const std::vector<QByteArray> versions = {QByteArray("\x02\x09\x09", 3),
                                                             QByteArray("\x02\x00\x00", 3),
                                                             QByteArray("\x01\x02\x01", 3)};
            pAdd(factory, offsetof(F, SoftVersion1), {FDraw.Pick(versions), "firmware below 3"},
                 At(factory, offsetof(F, SoftVersion1)));
        }
        if (FDraw.Chance(0.12)) {
            static const std::vector<uint8_t> counts = {1, 2, 3, 4, 7};
            const uint8_t n = FDraw.Pick(counts);
            const TValue v{QByteArray(1, char(n)), std::to_string(n) + " channels"};
            const size_t at = offsetof(TMeterOriginalInfo, ChannelNumber);
            pAdd(ZOR_8_METER_ORIGINAL_INFO_DATA, at, v, At(ZOR_8_METER_ORIGINAL_INFO_DATA, at));
            pAdd(factory, offsetof(F, ChannelNumber), v, At(factory, 0));
        }
        if (FDraw.Chance(0.12)) {
            // Counts other than the tidy meter's 3, so that the count is the first byte changed.
            static const std::vector<QByteArray> sets = {
                QByteArray("\x01\x01", 2), QByteArray("\x02\x02\x01", 3), QByteArray(1, '\0'),
                QByteArray("\x09\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10),
                QByteArray("\x02\x07\xFF", 3)};
            pAdd(factory, offsetof(F, LanguageNumber), {FDraw.Pick(sets), "languages offered"},
                 At(factory, offsetof(F, LanguageNumber)));
        }
        if (FDraw.Chance(0.12)) {
            static const std::vector<QByteArray> sets = {
                QByteArray("\x03\x07\x04\x03", 4), QByteArray("\x01\x0C", 2), QByteArray(1, '\0'),
                QByteArray("\x0F\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D"
                           "\x0E\x0F",
                           16),
                QByteArray("\x02\x63\x07", 3)};
            pAdd(factory, offsetof(F, SampleRateNumber), {FDraw.Pick(sets), "intervals offered"},
                 At(factory, offsetof(F, SampleRateNumber)));
        }
        using C = TZOR8ChannelFactoryData;
        for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
            if (!FDraw.Chance(FRate / 2)) continue;
            const uint8_t cmd = ZOR_8_FACTORY_CHANNEL_DATA;
            for (const size_t off :
                 {offsetof(C, DefIsValid), offsetof(C, SensorType), offsetof(C, SensorModel)}) {
                const size_t at = i * sizeof(C) + off;
                pAdd(cmd, at,
                     off == offsetof(C, DefIsValid)   ? DrawBool(FDraw)
                     : off == offsetof(C, SensorType) ? DrawCode(FDraw, {0, 2, 3})
                                                      : DrawId(FDraw),
                     At(cmd, at));
            }
        }
    }

    // A main channel and its slave: an odd channel on the factory sensor's templet (whose
    // relation sensor, a thermocouple, the next channel measures), the even one after it.
    void pPairs() {
        if (!FDraw.Chance(0.2)) return;
        using T = TZOR8ChannelRunConfigData;
        const size_t c = 2 * FDraw.Below(ZOR8_CHANNEL_NUM / 2);  // 0-based, odd channel
        const auto at = [](size_t ACh, size_t AOff) { return ACh * sizeof(T) + AOff; };
        const uint8_t run = ZOR_8_RUN_CONFIG_DATA;
        const std::string main = "A6 ch" + std::to_string(c + 1),
                          slave = "A6 ch" + std::to_string(c + 2);
        pAdd(run, at(c, offsetof(T, ChannelWorkMode)), {QByteArray(1, '\1'), "main"},
             main + ".ChannelWorkMode");
        pAdd(run, at(c, offsetof(T, SensorTypeID)), {QByteArray(1, '\2'), "heat flux"},
             main + ".SensorTypeID");
        pAdd(run, at(c, offsetof(T, SensorTempletNo)), {QByteArray(1, '\3'), "factory sensor"},
             main + ".SensorTempletNo");
        pAdd(run, at(c, offsetof(T, SensorModelID)),
             {IntBytes(uint16_t(FACTORY_SENSOR_MODEL_ID)), "factory model"},
             main + ".SensorModelID");
        pAdd(run, at(c, offsetof(T, RelationType)), {QByteArray(1, '\2'), "forced"},
             main + ".RelationType");
        pAdd(run, at(c + 1, offsetof(T, ChannelWorkMode)), {QByteArray(1, '\2'), "slave"},
             slave + ".ChannelWorkMode");
        pAdd(run, at(c + 1, offsetof(T, SensorTypeID)), {QByteArray(1, '\3'), "temperature"},
             slave + ".SensorTypeID");
        pAdd(run, at(c + 1, offsetof(T, RelationType)), {QByteArray(1, '\2'), "forced"},
             slave + ".RelationType");
        pAdd(run, at(c + 1, offsetof(T, SensorModelID)), {IntBytes(uint16_t(301)), "TC-K"},
             slave + ".SensorModelID");
    }

    // A block the meter answers shorter than it is: a fixed record cut, a table whose head
    // counts one entry more than it carries. (The state is not cut: the time zone it ends with
    // would make the program set the meter's anew.)
    void pShortReplies() {
        if (!FDraw.Chance(0.12)) return;
        const auto table = [&](uint8_t ACmd, size_t AEntry, size_t AMax) {
            const size_t n = std::min(FCounts.count(ACmd) ? FCounts[ACmd] : 0, AMax);
            return int(10 + AEntry * (n ? n - 1 : 0));
        };
        const std::vector<std::pair<uint8_t, int>> cuts = {
            {METER_DISPLAY_CONFIG_DATA, 60},
            {METER_DISPLAY_CONFIG_DATA, 8},
            {EXT_FUNC_CONFIG_DATA, 270},
            {EXT_FUNC_CONFIG_DATA, 71},
            {ZOR_8_RUN_CONFIG_DATA, 350},
            {ZOR_8_RUN_CONFIG_DATA, 399},
            {ZOR_8_SENSOR_TEMPLET_DATA,
             table(ZOR_8_SENSOR_TEMPLET_DATA, sizeof(TZOR8SensorTempletData),
                   SENSOR_TEMPLET_MAX_NUM)},
            {METER_SENSOR_LIB_DATA,
             table(METER_SENSOR_LIB_DATA, sizeof(TSensorModelLibData), SENSOR_MODEL_LIB_MAX_NUM)},
            {ZOR_8_SENSOR_CAL_PARAM_DATA,
             table(ZOR_8_SENSOR_CAL_PARAM_DATA, sizeof(TSensorCalParam), SENSOR_CAL_PARAM_MAX_NUM)},
            {METER_SENSOR_TYPE_DATA, 10 + 20 * 3},
        };
        const auto& [cmd, bytes] = cuts[FDraw.Below(cuts.size())];
        const std::string name =
            QString::number(cmd, 16).toUpper().rightJustified(2, QLatin1Char('0')).toStdString();
        TPatch p{cmd, 0, {}, name + " reply", "answered with " + std::to_string(bytes) + " bytes"};
        p.ReplyBytes = bytes;
        FState.Patches.push_back(p);
    }

    TDraw FDraw;
    TState FState;
    double FRate = 0.1;
    std::map<uint8_t, size_t> FCounts;  // the tables' counts as drawn
};

inline TState Generate(uint64_t ASeed) {
    return TGenerator(ASeed).Run();
}

// ---------------------------------------------------------------------------------------------
// The state file

inline QString Hex(uint8_t ACmd) {
    return QString::number(ACmd, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// The patches as a zor8-sim state file, each with the field it sets and how it was drawn.
inline QByteArray StateFileText(const TState& AState, const QString& AHead = QString()) {
    QByteArray out = "# A meter state drawn from seed " +
                     QByteArray::number(qulonglong(AState.Seed)) +
                     ", laid over the simulator's tidy meter.\n";
    for (const QString& line : AHead.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out += "# " + line.toUtf8() + "\n";
    for (const TPatch& p : AState.Patches) {
        const QByteArray comment = "  # " + QByteArray::fromStdString(p.Field) + ": " +
                                   QByteArray::fromStdString(p.What) + "\n";
        if (p.ReplyBytes >= 0)
            out +=
                "reply " + Hex(p.Cmd).toLatin1() + " " + QByteArray::number(p.ReplyBytes) + comment;
        else
            out += Hex(p.Cmd).toLatin1() + "@" + QByteArray::number(qulonglong(p.Offset)) + " " +
                   p.Bytes.toHex(' ').toUpper() + comment;
    }
    return out;
}

inline bool WriteStateFile(const TState& AState, const QString& APath,
                           const QString& AHead = QString()) {
    QFile f(APath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(StateFileText(AState, AHead)) >= 0;
}

// ---------------------------------------------------------------------------------------------
// Shrinking

// The fewest patches of AState with which AFails still holds, found by dropping ever smaller
// runs of patches (delta debugging): each patch left is needed, as far as dropping it alone
// shows. AFails is called with candidate states only; ABudget bounds the calls.
inline TState Shrink(const TState& AState, const std::function<bool(const TState&)>& AFails,
                     int ABudget = 400) {
    TState best = AState;
    size_t run = std::max<size_t>(1, best.Patches.size() / 2);
    int calls = 0;
    while (!best.Patches.empty() && calls < ABudget) {
        bool dropped = false;
        for (size_t at = 0; at < best.Patches.size() && calls < ABudget;) {
            TState candidate = best;
            const auto first = candidate.Patches.begin() + qsizetype(at);
            candidate.Patches.erase(first,
                                    first + qsizetype(std::min(run, best.Patches.size() - at)));
            ++calls;
            if (AFails(candidate)) {
                best = candidate;
                dropped = true;
            } else {
                at += run;
            }
        }
        if (run == 1 && !dropped) break;
        if (!dropped) run = std::max<size_t>(1, run / 2);
    }
    return best;
}

}  // namespace stategen
