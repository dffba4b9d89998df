#pragma once
// Shared fixture of the run-data frame and meter page tests: a temporary current directory, a
// pinned clock and time zone, a prompter that answers without windows, a frame layer whose
// frames are captured, the debug lines, a ZOR-8 meter record with four channels in use, and the
// meter as the program runs it: in the meter list, with the real business logic and its session
// (TMeterRig).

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

#include "../protocol/dispatch_testutil.h"
#include "labmeter_testutil.h"
#include "meterrecord_testutil.h"
#include "uAppDataDef.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uCommonSensorFunc.h"
#include "uFrameZOR8RunData.h"
#include "uMeterControl.h"
#include "uMeterDialog.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uZOR8MeterBLL.h"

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

using labmeter::kCommID;
using labmeter::kT0;
using labmeter::MakeFullSample;
using labmeter::MakeMeter;
using labmeter::MakeSample;
using labmeter::TItem;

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

    // The meter AMeter listed and announced ready, as the detection does at the end of its
    // initial reads: its session is open, and sends through the captured frame layer.
    TMeterSession* ListMeter(const TMeterControl& AMeter) {
        if (!FRigBound) {
            FRigBound = true;
            FCommHandle->SetLPMeterControlList(&List);
            FCommHandle->SetLPInitControl(&Init);
            Bll.SetLPMeterControlList(&List);
            Bll.SetLPInitControl(&Init);
            Bll.SetCommHandle(FCommHandle.get());
            Bll.SetComPortList({});
            Bll.SetMeterSessions(&Sessions);
            Sessions.SetCommHandle(FCommHandle.get());
            Sessions.SetReplyChannel(&Bll.ReplyChannel());
            Sessions.SetOnShowDebugMsg(Logger());
            // As the service layer: a window of the meter takes its replies.
            Sessions.SetDialogOpen(
                [](const QString& AID) { return !TMeterDialog::fDialogsOf(AID).empty(); });
        }
        TMeterRecordTestPeer::Put(List, AMeter.CommID, AMeter);
        Sessions.pMeterListed(AMeter.CommID);
        return Sessions.fFind(AMeter.CommID);
    }
    // The listed record of AMeter's meter becomes AMeter, as when the meter was read again.
    void Relist(const TMeterControl& AMeter) {
        TMeterRecordTestPeer::Put(List, AMeter.CommID, AMeter);
    }
    TMeterSession* Session(const QString& ACommID = kCommID) { return Sessions.fFind(ACommID); }
    // The meter acknowledges a notice of the host's state (AState), through the real dispatcher.
    void MeterAnswersAppState(uint8_t AState, const QString& ACommID = kCommID) {
        Bll.BLLCmdHandleEvent(ACommID, *dtest::ValueFrame(PACKET_EXECUTED, PUSH_APP_STATE, AState));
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

    // TMeterRig: the meter list, the detection record, the business logic and the sessions.
    TMeterControlList List;
    TMeterControl Init;
    TZOR8MeterBLL Bll;
    TMeterSessions Sessions{&List};
    bool FRigBound = false;
};

}  // namespace runframe_test
