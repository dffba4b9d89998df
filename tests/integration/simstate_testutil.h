#pragma once
// The state files of the simulated meter (tools/zor8-sim/README.md, "The state file"): read as
// blocks of bytes and compared block by block and field by field, so that a test can say which
// fields a write through the program may change and find every other byte the meter holds as it
// was.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "../config/recorddiff_testutil.h"
#include "uMeterControl.h"

namespace simstate {

// Every block of a dump, by command, as the meter holds it.
struct TSimState {
    std::map<uint8_t, QByteArray> Blocks;
    QString Error;  // why the file could not be read; empty when it was

    template <class T>
    T Record(uint8_t ACmd) const {
        T r{};
        const auto it = Blocks.find(ACmd);
        if (it != Blocks.end())
            std::memcpy(static_cast<void*>(&r), it->second.constData(),
                        std::min(sizeof r, size_t(it->second.size())));
        return r;
    }
};

// A dump: full lines only (a dump has no patches). A fixed record's bytes after its last line
// are zero; the record's size pads them (see Record).
inline TSimState ReadSimState(const QString& APath) {
    TSimState s;
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly)) {
        s.Error = QStringLiteral("cannot read ") + APath;
        return s;
    }
    int lineNo = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        ++lineNo;
        const QByteArray line = raw.left(raw.indexOf('#') < 0 ? raw.size() : raw.indexOf('#'));
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.isEmpty() || words[0].isEmpty()) continue;
        bool ok = false;
        const uint cmd = words[0].toUInt(&ok, 16);
        if (!ok || cmd > 0xFF) {
            s.Error = QStringLiteral("line %1: %2").arg(lineNo).arg(QString::fromLatin1(raw));
            return s;
        }
        QByteArray& block = s.Blocks[uint8_t(cmd)];
        for (qsizetype i = 1; i < words.size(); ++i) block += QByteArray::fromHex(words[i]);
    }
    return s;
}

// Fields of the state record other than the sample rate and the organisation name, which
// recdiff names as the blocks they are written with (2D, 4B).
inline const std::vector<recdiff::TField>& OtherStateFields() {
    using T = TZOR8MeterCurrentState;
    static const std::vector<recdiff::TField> f = {
        {"MeterModel", offsetof(T, MeterModel), 1},
        {"MeterRunMode", offsetof(T, MeterRunMode), 1},
        {"MeterRunState", offsetof(T, MeterRunState), 1},
        {"MeterSubState", offsetof(T, MeterSubState), 1},
        {"AppControlRole", offsetof(T, AppControlRole), 1},
        {"IsHaveMaster", offsetof(T, IsHaveMaster), 1},
        {"ReversedChar", offsetof(T, ReversedChar), sizeof(T::ReversedChar)},
        {"MeterUTCBiasSeconds", offsetof(T, MeterUTCBiasSeconds), 4},
        {"ReversedOther", offsetof(T, ReversedOther), sizeof(T::ReversedOther)}};
    return f;
}

// The configuration blocks of a state as the program's record holds them.
inline TMeterControl ConfigRecord(const TSimState& S) {
    TMeterControl m;
    m.ZOR8ArrayChannelRunConfigData = S.Record<TZOR8ArrayChannelRunConfigData>(0xA6);
    m.ZOR8ArraySensorTempletData = S.Record<TZOR8ArraySensorTempletSumData>(0xA7);
    m.ExtFuncConfigData = S.Record<TExtFuncConfigData>(0xA2);
    m.MeterDisplayConfigData = S.Record<TMeterDisplayConfigData>(0xA5);
    m.SensorTypeSumData = S.Record<TSensorTypeSumData>(0xAB);
    m.SensorModelLibSumData = S.Record<TSensorModelLibSumData>(0xA8);
    m.SensorCalParamSum = S.Record<TSensorCalParamSum>(0xAA);
    m.ZOR8MeterCurrentState = S.Record<TZOR8MeterCurrentState>(0x2A);
    return m;
}

// Every difference between two states: the configuration blocks field by field (recdiff's
// names: "A6 ch2.IsEnableAlarm", "4B OrgName", ...), the other fields of the state record as
// "2A.Field", and any other block that differs as "XX@offset" of its first differing byte (or
// "XX" when one state lacks it or its length differs).
inline std::set<std::string> DiffStates(const TSimState& A, const TSimState& B) {
    std::set<std::string> out = recdiff::DiffBlocks(ConfigRecord(A), ConfigRecord(B));
    const auto a2A = A.Record<TZOR8MeterCurrentState>(0x2A);
    const auto b2A = B.Record<TZOR8MeterCurrentState>(0x2A);
    recdiff::Compare(out, "2A", &a2A, &b2A, OtherStateFields());
    static const std::set<uint8_t> byField = {0xA6, 0xA7, 0xA2, 0xA5, 0xAB, 0xA8, 0xAA, 0x2A};
    std::set<uint8_t> cmds;
    for (const auto& [cmd, bytes] : A.Blocks) cmds.insert(cmd);
    for (const auto& [cmd, bytes] : B.Blocks) cmds.insert(cmd);
    for (uint8_t cmd : cmds) {
        if (byField.count(cmd)) continue;
        const QString name = QString::number(cmd, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        const auto a = A.Blocks.find(cmd), b = B.Blocks.find(cmd);
        // The calibration block has no record: its length is part of it.
        if (a == A.Blocks.end() || b == B.Blocks.end() ||
            (cmd == 0x65 && a->second.size() != b->second.size())) {
            out.insert(name.toStdString());
            continue;
        }
        // Both padded to the longer: a dump leaves out the zeros at a record's end.
        const qsizetype n = std::max(a->second.size(), b->second.size());
        const QByteArray x = a->second.leftJustified(n, '\0'), y = b->second.leftJustified(n, '\0');
        for (qsizetype i = 0; i < n; ++i)
            if (x[i] != y[i]) {
                out.insert((name + QLatin1Char('@') + QString::number(i)).toStdString());
                break;
            }
    }
    return out;
}

}  // namespace simstate
