#pragma once
// Shared fixture of the run-data frame and meter page tests: a temporary current directory, a
// pinned clock and time zone, a prompter that answers without windows, a frame layer whose
// frames are captured, the debug lines, and a ZOR-8 meter record with four channels in use.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "uAppDataDef.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uCommonSensorFunc.h"
#include "uFrameZOR8RunData.h"
#include "uMeterControl.h"
#include "uMeterText.h"
#include "uPrompter.h"
#include "uPublic.h"

namespace runframe_test {

// Answers every box and dialog at once and records what was asked.
class TFakePrompter : public TPrompter {
public:
    bool Question(QWidget*, const QString&, const QString& AText, TPromptButtons) override {
        Messages << AText;
        return true;
    }
    void Information(QWidget*, const QString&, const QString& AText) override { Messages << AText; }
    void Warning(QWidget*, const QString&, const QString& AText) override { Messages << AText; }
    void Error(QWidget*, const QString&, const QString& AText) override { Messages << AText; }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return OpenAnswer;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return SaveAnswer;
    }
    int ExecModal(QDialog*) override {
        ++ModalCount;
        return 0;
    }

    QStringList Messages;
    QString OpenAnswer;
    QString SaveAnswer;
    int ModalCount = 0;
};

// One frame sent to the meter.
struct TSentFrame {
    QString CommID;
    uint8_t DataType = 0;
    uint8_t Cmd = 0;
    uint8_t AddID = 0;
    QByteArray Payload;
};

struct TDebugLine {
    TColor Color;
    QString Tag;
    QString Text;
};

inline const QString kCommID = QStringLiteral("/dev/ttyZOR8TEST");
// 2021-03-04 05:06:07 in China (UTC+8).
constexpr int32_t kT0 = 1614805567;

// The meter: channel 1 heat flux, 2 temperature (shown in degrees F), 3 without sensor,
// 4 voltage, 5..8 not in use.
inline TMeterControl MakeMeter(const QString& AOrgName = QStringLiteral("Lab1"),
                               const QString& ASN = QStringLiteral("SN0042")) {
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = kCommID;
    mc.CommType = 1;
    mc.MeterModel = 30;
    auto& st = mc.ZOR8MeterCurrentState;
    st.MeterModel = 30;
    st.MeterRunMode = METER_RUN_MODE_APP;
    st.MeterRunState = METER_RUN_STATE_READY;
    st.MeterSubState = 0;
    std::memset(st.OrgName, 0, sizeof(st.OrgName));
    StringToMeterText(AOrgName, st.OrgName, sizeof(st.OrgName) - 1);
    st.SampleRate.SampleRateCode = 0;
    st.MeterUTCBiasSeconds = -28800;
    std::memset(mc.MeterOriginalInfo.MeterSN, 0, sizeof(mc.MeterOriginalInfo.MeterSN));
    StringToMeterText(ASN, mc.MeterOriginalInfo.MeterSN);
    mc.MeterOriginalInfo.ChannelNumber = 8;
    mc.ZOR8FactoryData.SoftVersion1 = 1;
    mc.ZOR8FactoryData.SoftVersion2 = 2;
    mc.ZOR8FactoryData.SoftVersion3 = 3;
    mc.ZOR8FactoryData.EM_SupportAT = 1;
    mc.MeterGPSData = TMeterGPSData{};
    const uint8_t types[8] = {2, 3, 0, 1, 0, 0, 0, 0};
    for (size_t c = 0; c < 8; ++c) {
        auto& d = mc.ZOR8ArrayChannelRunConfigData[c];
        d.ChannelID = static_cast<uint8_t>(c + 1);
        d.DefIsValid = c < 4 ? 1 : 0;
        d.SensorTypeID = types[c];
        d.ChannelWorkMode = 0;
        d.IsEnableAlarm = 0;
        d.SensorCoefficient = 2.0f;
        d.SensorUpperLimit = 100000.0f;
        d.SensorLowerLimit = -100000.0f;
        d.AlarmUpperLimit = 100000.0f;
        d.AlarmLowerLimit = -100000.0f;
        d.SettingUnitClass = fGetDefaultUnitClassBySensorType(types[c]);
    }
    TSensorTypeSumData& tt = mc.SensorTypeSumData;
    tt = TSensorTypeSumData{};
    tt.SensorTypeNum = 3;
    tt.SensorTypeData[0].ID = 1;
    tt.SensorTypeData[0].DefaultUnitClass = UnitClass::mV;
    tt.SensorTypeData[1].ID = 2;
    tt.SensorTypeData[1].DefaultUnitClass = UnitClass::kWm2;
    tt.SensorTypeData[2].ID = 3;
    tt.SensorTypeData[2].DefaultUnitClass = UnitClass::DegF;
    return mc;
}

struct TItem {
    uint8_t Code;
    float Value;
};

inline TZOR8SendRealData MakeSample(uint32_t AIndex, std::initializer_list<TItem> AItems,
                                    int32_t ATime = -1) {
    TZOR8SendRealData d{};
    d.GroupData.GroupTypeCode = 1;
    d.GroupData.TimeStamp = ATime >= 0 ? ATime : kT0 + static_cast<int32_t>(AIndex);
    d.GroupData.SampleIndex = AIndex;
    size_t n = 0;
    for (const TItem& item : AItems) {
        d.GroupData.AcquiredData[n].ChannelCode = item.Code;
        d.GroupData.AcquiredData[n].Value = item.Value;
        ++n;
    }
    d.GroupData.GroupDataLength = static_cast<uint8_t>(10 + 5 * n);
    return d;
}

// AT 25 degrees C, heat flux, temperature 100 degrees C, channel 3 (no sensor), voltage.
inline TZOR8SendRealData MakeFullSample(uint32_t AIndex) {
    return MakeSample(AIndex, {{0, 25.0f},
                               {1, 1.5f + 0.25f * static_cast<float>(AIndex)},
                               {2, 100.0f},
                               {3, 7.0f},
                               {4, 12.5f}});
}

inline TMeterStartData MakeStart(const QString& AName, uint8_t ASubState = 1,
                                 uint8_t ACreateType = 1) {
    TMeterStartData s{};
    s.MeterState = 1;
    s.MeterSubState = ASubState;
    s.FileCreateTypeID = ACreateType;
    StringToMeterText(AName, s.FileName);
    return s;
}

inline TMeterStopData MakeStop(const QString& AName, uint8_t AEndType = 2) {
    TMeterStopData s{};
    s.MeterState = 0;
    s.FileEndTypeID = AEndType;
    StringToMeterText(AName, s.FileName);
    return s;
}

inline QByteArray ReadAll(const QString& APath) {
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

class TRunFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FOldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(FDir.path()));
        FOldRunData = gSystemRunData;
        FOldIni = gIniDef;
        FOldBias = gTimeZoneBias;
        gTimeZoneBias = -28800;
        gSystemRunData.IsAutoSave = false;
        gSystemRunData.DebugLevel = 0;
        gIniDef.IsClient = true;
        gIniDef.IsSensorCalibration = false;
        fLoadLanguageTexts(2);
        FNow = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
        TCommonFunc::SetNowFunc([this] { return FNow; });
        FOldPrompter = SetPrompter(&FPrompter);
        FCommHandle = std::make_unique<TCommHandle>();
        FCommHandle->SetSendDataFunc(
            [this](const QString& ACommID, const uint8_t* ABuf, int ALength) {
                TSentFrame f;
                f.CommID = ACommID;
                f.DataType = ABuf[2];
                f.Cmd = ABuf[5];
                f.AddID = ABuf[6];
                f.Payload = QByteArray(reinterpret_cast<const char*>(ABuf) + 8, ALength - 8);
                FSent.push_back(f);
                return ALength;
            });
    }

    void TearDown() override {
        SetPrompter(FOldPrompter);
        TCommonFunc::SetNowFunc(nullptr);
        gSystemRunData = FOldRunData;
        gIniDef = FOldIni;
        gTimeZoneBias = FOldBias;
        QDir::setCurrent(FOldDir);
    }

    TShowMsgEvent Logger() {
        return [this](TColor AColor, const QString& ATag, const QString& AText) {
            FLines.push_back({AColor, ATag, AText});
        };
    }

    int CountLines(const QString& APart) const {
        int n = 0;
        for (const TDebugLine& l : FLines)
            if (l.Text.contains(APart)) ++n;
        return n;
    }

    int CountSent(uint8_t ACmd) const {
        int n = 0;
        for (const TSentFrame& f : FSent)
            if (f.Cmd == ACmd) ++n;
        return n;
    }

    QString DataPath(const QString& ARel) const { return FDir.path() + QStringLiteral("/") + ARel; }

    QTemporaryDir FDir;
    QString FOldDir;
    TSystemRunData FOldRunData;
    TIniDef FOldIni;
    int32_t FOldBias = 0;
    QDateTime FNow;
    TFakePrompter FPrompter;
    TPrompter* FOldPrompter = nullptr;
    std::unique_ptr<TCommHandle> FCommHandle;
    std::vector<TSentFrame> FSent;
    std::vector<TDebugLine> FLines;
};

}  // namespace runframe_test
