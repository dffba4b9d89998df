#pragma once
// Fixtures of the run-data view tests: meter records, file heads, display records and a debug
// line recorder.

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "shell_testutil.h"
#include "uAcqDef.h"
#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uCsvDef.h"
#include "uCsvShow.h"
#include "uMeterControl.h"
#include "uPublic.h"

namespace viewtest {

using shelltest::TLanguageScope;

// Records the emissions of one signal (with their arguments) and waits for the next one.
class TSignalRecorder {
public:
    template <class TSender, class TSignal>
    TSignalRecorder(TSender* ASender, TSignal ASignal) {
        QObject::connect(ASender, ASignal, &FContext, [this](auto&&... AArgs) {
            Calls.push_back(QVariantList{QVariant::fromValue(AArgs)...});
            FLoop.quit();
        });
    }
    // True when a new emission came within ATimeoutMs.
    bool Wait(int ATimeoutMs) {
        const size_t before = Calls.size();
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &FLoop, &QEventLoop::quit);
        guard.start(ATimeoutMs);
        while (Calls.size() == before && guard.isActive()) FLoop.exec();
        return Calls.size() > before;
    }
    std::vector<QVariantList> Calls;

private:
    QObject FContext;
    QEventLoop FLoop;
};

struct TLogLine {
    TColor Color;
    QString Code;
    QString Text;
};

struct TLogRecorder {
    std::vector<TLogLine> Lines;
    TShowMsgEvent Handler() {
        return [this](TColor AColor, const QString& ACode, const QString& AText) {
            Lines.push_back({AColor, ACode, AText});
        };
    }
    int Count(const QString& APart) const {
        int n = 0;
        for (const TLogLine& l : Lines)
            if (l.Text.contains(APart)) ++n;
        return n;
    }
};

// Sensor type table with the usual default unit classes.
inline TSensorTypeSumData SensorTypes() {
    TSensorTypeSumData t{};
    const std::pair<uint8_t, uint8_t> rows[] = {{1, 1}, {2, 10}, {3, 2}, {4, 2}};
    t.SensorTypeNum = 4;
    for (size_t i = 0; i < 4; ++i) {
        t.SensorTypeData[i].ID = rows[i].first;
        t.SensorTypeData[i].DefaultUnitClass = rows[i].second;
    }
    return t;
}

inline TZOR8ChannelRunConfigData ChannelConfig(int AChannel, uint8_t AType, bool AValid = true) {
    TZOR8ChannelRunConfigData c{};
    c.ChannelID = uint8_t(AChannel + 1);
    c.DefIsValid = AValid ? 1 : 0;
    c.SensorTypeID = AType;
    c.SensorTempletNo = AType ? 1 : 0;
    c.SensorCoefficient = 1.0f;
    c.SensorUpperLimit = 1.0e6f;
    c.SensorLowerLimit = -1.0e6f;
    const QByteArray name = QByteArray("M") + QByteArray::number(AChannel + 1);
    std::memcpy(c.SensorModuleName, name.constData(), size_t(name.size()));
    return c;
}

// A meter with AChannels channels of the given sensor types (all defined unless listed invalid).
inline TMeterControl Meter(int AChannels, std::initializer_list<uint8_t> ATypes,
                           std::initializer_list<int> AInvalid = {}) {
    TMeterControl m;
    m.MeterModel = 30;
    m.MeterOriginalInfo.ChannelNumber = uint8_t(AChannels);
    m.SensorTypeSumData = SensorTypes();
    size_t c = 0;
    for (uint8_t t : ATypes) {
        bool valid = true;
        for (int i : AInvalid)
            if (i == int(c)) valid = false;
        m.ZOR8ArrayChannelRunConfigData[c] = ChannelConfig(int(c), t, valid);
        ++c;
    }
    for (; c < ZOR8_CHANNEL_NUM; ++c)
        m.ZOR8ArrayChannelRunConfigData[c] = ChannelConfig(int(c), 0, false);
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) m.ChannelColor[i] = 0x101010u * uint32_t(i + 1);
    return m;
}

// A file head with the meter's channel definitions, limits in the types' default display units
// and rows from AValues (one vector per row, channel 1 first; NaN marks an invalid entry only
// when AInvalidIsNaN is false).
inline TZOR8CSVFileHead FileHead(const TMeterControl& AMeter) {
    TZOR8CSVFileHead h;
    h.ChannelNumber = AMeter.MeterOriginalInfo.ChannelNumber;
    h.ChannelDef = AMeter.ZOR8ArrayChannelRunConfigData;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TZOR8ChannelLimitData& l = h.ChannelLimitData[c];
        const uint8_t t = h.ChannelDef[c].SensorTypeID;
        l.DefIsValid = h.ChannelDef[c].DefIsValid;
        l.SensorTypeID = t;
        l.SourUnitClass = fGetDefaultUnitClassBySensorType(t);
        l.DestUnitClass = l.SourUnitClass;
        l.SensorUpperLimit = 1.0e6f;
        l.SensorLowerLimit = -1.0e6f;
    }
    h.TemperatureUnitClass = 2;
    h.Rows();
    return h;
}

inline TZOR8csvRunData Row(uint32_t AIndex, std::initializer_list<float> AValues,
                           int64_t ACsvTime = 0) {
    TZOR8csvRunData r;
    r.SampleIndex = AIndex;
    r.AcquisitionTime = ACsvTime ? ACsvTime : (int64_t(1704164645) + AIndex) * 1000;
    size_t c = 0;
    for (float v : AValues) {
        r.ZOR8RealData[c].IsValid = 1;
        r.ZOR8RealData[c].Value = v;
        ++c;
    }
    return r;
}

// A live group and its display record: every listed channel valid with that converted value.
struct TLiveSample {
    TZOR8SendRealData Data{};
    TZOR8RealDataGroupForShow Show;
};

inline TLiveSample Live(uint32_t AIndex, std::initializer_list<float> AValues,
                        int32_t ATimeStamp = 1704164645) {
    TLiveSample s;
    s.Data.GroupData.SampleIndex = AIndex;
    s.Data.GroupData.TimeStamp = ATimeStamp;
    s.Show.SampleIndex = AIndex;
    size_t c = 0;
    for (float v : AValues) {
        TZOR8RealDataForShow& d = s.Show.ShowData[c++];
        d.IsValid = true;
        d.fConvertValue = v;
        d.UnitClass = UnitClass::DegC;  // shown as the number itself, up to two decimals
    }
    return s;
}

}  // namespace viewtest
