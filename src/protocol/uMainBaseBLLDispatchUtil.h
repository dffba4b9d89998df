#pragma once
// Small helpers shared by the reply dispatcher's source files: the payload of a frame as a record,
// the guard around a block's check, store and event, and the common log texts.

#include <QString>
#include <algorithm>
#include <cstddef>
#include <exception>
#include <type_traits>

#include "uBaseUnit.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uMeterEvents.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace blldispatch {

inline const QString& kTag() {
    static const QString tag = QStringLiteral("TMainBaseBLL.BLLCmdHandleEvent");
    return tag;
}
inline const QString& kTagBrackets() {
    static const QString tag = QStringLiteral("TMainBaseBLL.BLLCmdHandleEvent()");
    return tag;
}
inline const QString& kTagShort() {
    static const QString tag = QStringLiteral("BLLCmdHandleEvent()");
    return tag;
}

// Bytes the frame carries, never beyond its value area.
inline size_t fPayloadLength(const TCmdHandleData& AData) {
    if (AData.ParamNum <= 0) return 0;
    return std::min<size_t>(static_cast<size_t>(AData.ParamNum), CMD_HANDLE_VALUE_SIZE);
}

// The payload in a zeroed record: never more than the record holds, a shorter payload leaves the
// rest zero.
template <class T>
T fRecord(const TCmdHandleData& AData) {
    T record;
    fPayloadToRecord(record, AData.ArrayCharValue, fPayloadLength(AData));
    return record;
}

// The blocks a setup writes back, whose bytes the meter did not send must never be written:
// their record says when the meter sent one short (TBlockLength).
template <class T>
inline constexpr bool kMarksShort =
    std::is_same_v<T, TExtFuncConfigData> || std::is_same_v<T, TMeterDisplayConfigData> ||
    std::is_same_v<T, TZOR8ArrayChannelRunConfigData> || std::is_same_v<T, TSensorTypeSumData>;

// How much of ARecord the frame carried, and how much makes it whole: a fixed record's size, a
// table's head and counted entries.
template <class T>
TBlockLength fBlockLength(const TCmdHandleData& AData, const T& ARecord) {
    size_t whole = sizeof(T);
    if constexpr (std::is_same_v<T, TSensorTypeSumData>) whole = SensorTypeSetLength(ARecord);
    return {AData.CmdChar, uint32_t(fPayloadLength(AData)), uint32_t(whole)};
}

// "ignored above N": a payload longer than the record is not used at all.
template <class T>
bool fFitsRecord(const TCmdHandleData& AData) {
    return AData.ParamNum >= 0 && static_cast<size_t>(AData.ParamNum) <= sizeof(T);
}

// Runs AWork; an exception is logged in purple as AGuardText + its message and goes no further.
template <class TWork>
void pGuard(TBaseUnit& AUnit, const QString& AGuardText, TWork&& AWork) {
    try {
        AWork();
    } catch (const std::exception& E) {
        AUnit.pShowDebugMsg(clr::Purple, kTag(), AGuardText + ExceptionText(E));
    } catch (...) {
        AUnit.pShowDebugMsg(clr::Purple, kTag(), AGuardText + QStringLiteral("?"));
    }
}

// "收到CommID[" + ACommID + AText, where AText begins with "]".
inline QString fReceText(const QString& ACommID, const QString& AText) {
    return QStringLiteral("收到CommID[") + ACommID + AText;
}
// "读取CommID[" + ACommID + AText, where AText begins with "]".
inline QString fReadText(const QString& ACommID, const QString& AText) {
    return QStringLiteral("读取CommID[") + ACommID + AText;
}

// A fixed-size meter text (file names, identifiers) for a log line.
template <size_t N>
QString fTextOf(const char (&AText)[N]) {
    return MeterTextToString(AText, N);
}

}  // namespace blldispatch
