// The configuration frame's writes: what each Enter collects from the pages over what the meter
// holds, the write it starts, and what it tells when the write has ended.

#include <QTabWidget>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uFrameConfig.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZORChannel.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uMeterText.h"

bool TFrameConfig::SensorTypeIsChanged() const {
    return MakeSensorTypeSetPayload(FrameZORGeneral1->SensorTypes()) !=
           MakeSensorTypeSetPayload(fHeld().SensorTypeSumData);
}

bool TFrameConfig::SensorCalParamsIsChanged() const {
    return MakeSensorCalParamSetPayload(FrameZOR8SensorTempletData1->SensorCalParamSum()) !=
           MakeSensorCalParamSetPayload(fHeld().SensorCalParamSum);
}

TExtFuncConfigData TFrameConfig::fExtFuncBlock() {
    TExtFuncConfigData block = FrameZORTrigger1->ExtFuncConfigData();
    block.ManualStopMode = FrameZORRecording1->ExtFuncConfigData().ManualStopMode;
    return block;
}

bool TFrameConfig::fRefuse(const QString& AProblem, QWidget* AWhere, TTab ATab) {
    SetCurrentTab(ATab);
    if (AWhere) AWhere->setFocus();
    if (FOnStatus)
        FOnStatus(
            fLangText(QStringLiteral("没有写入: %1"), QStringLiteral("Nothing was written: %1"),
                      QStringLiteral("Rien n'a été écrit : %1"))
                .arg(AProblem),
            true);
    FrameZOR8SensorTempletData1->pHostWriteRefused();
    return false;
}

bool TFrameConfig::fCheckExtFunc() {
    QString problem;
    QWidget* where = nullptr;
    if (!FrameZORRecording1->fCheckInput(problem, where))
        return fRefuse(problem, where, tabRecording);
    if (!FrameZORTrigger1->fCheckInput(problem, where)) return fRefuse(problem, where, tabTrigger);
    return true;
}

bool TFrameConfig::fHasExtFunc() const {
    return FMeter.MeterModel != METER_MODEL_ZOR8 ||
           FMeter.ZOR8FactoryData.EM_SupportExtFunction == 1;
}

QString TFrameConfig::fNoExtFuncText() {
    return fLangText(QStringLiteral("本仪表没有记录与触发设置(扩展功能)."),
                     QStringLiteral("this meter has no recording and trigger settings (extended "
                                    "functions)."),
                     QStringLiteral("cet appareil n'a pas de réglages d'enregistrement et de "
                                    "déclenchement (fonctions étendues)."));
}

bool TFrameConfig::fExtFuncFollows() const {
    // A change of the sensor types moves the row only through channel 1 following it.
    return FMeter.MeterModel == METER_MODEL_ZOR8 &&
           fHeld().ZOR8FactoryData.EM_SupportExtFunction == 1 &&
           FrameZORTrigger1->FollowsChannelOne();
}

TZOR8ArraySensorTempletSumData TFrameConfig::fTempletsToWrite() const {
    // The templet page shows the table numbered 1..n and never empty; while the user has not
    // edited it, that is the meter's own table, and its own bytes go back.
    const TZOR8ArraySensorTempletSumData& shown =
        FrameZOR8SensorTempletData1->ZOR8ArraySensorTempletSumData();
    TZOR8ArraySensorTempletSumData held = fHeld().ZOR8ArraySensorTempletData;
    NormalizeSensorTempletSum(held);
    return MakeSensorTempletSetPayload(shown) == MakeSensorTempletSetPayload(held)
               ? fHeld().ZOR8ArraySensorTempletData
               : shown;
}

bool TFrameConfig::fCollect(TMeterControl& AWrite) {
    AWrite = fHeld();
    if (FMeter.MeterModel != METER_MODEL_ZOR8) {
        FrameZORChannel1->pSaveData(AWrite);
        return true;
    }
    QString problem;
    QWidget* where = nullptr;
    if (!FrameZOR8Channel1->fCheckInput(problem, where))
        return fRefuse(problem, where, tabZOR8Channels);
    // The recording and trigger settings go along only when they follow what the write changes;
    // otherwise what was typed there waits for their own Enter.
    const bool extFunc = fExtFuncFollows();
    if (extFunc && !fCheckExtFunc()) return false;
    AWrite.ZOR8ArrayChannelRunConfigData = FrameZOR8Channel1->ZOR8ArrayChannelRunConfigData();
    AWrite.ZOR8ArraySensorTempletData = fTempletsToWrite();
    // The parameter sets go only to a meter whose firmware keeps them (they were read from it).
    if (FMeter.MeterSoftVersion >= SENSOR_CAL_PARAM_MIN_SOFT_VERSION)
        AWrite.SensorCalParamSum = FrameZOR8SensorTempletData1->SensorCalParamSum();
    FrameZORGeneral1->pGetParticalMeterControl(AWrite);
    if (extFunc) AWrite.ExtFuncConfigData = fExtFuncBlock();
    return true;
}

void TFrameConfig::pStartWrite(const std::function<bool()>& AStart) {
    if (FOnStatus) FOnStatus(QString(), false);
    FrameZOR8SensorTempletData1->pHostWriteStarted();
    pSetWriting(true);
    AStart();  // a set that cannot go out ends the chain at once, and pOnChainEnded tells
}

void TFrameConfig::pUpdateMeterData(bool ACheckOrgName) {
    QString problem;
    QWidget* where = nullptr;
    if (ACheckOrgName && !FrameZORGeneral1->fCheckInput(problem, where))
        return (void)fRefuse(problem, where, tabGeneral);
    TMeterControl write;
    if (!fCollect(write)) return;
    FNotes.clear();
    bool writeOrg = false;
    if (ACheckOrgName) {
        // A name the user did not edit is the meter's, whole, and does not go.
        const bool edited = FrameZORGeneral1->fCompanyNameEdited();
        const QString name = MeterTextToString(write.ZOR8MeterCurrentState.OrgName);
        writeOrg = edited && name != FOrgnizationName;
        if (!writeOrg)
            pShowDebugMsg(clr::Purple, QStringLiteral("FrameRunConfig.OnBtnClick"),
                          QStringLiteral("组织机构名称没有变化,直接修改仪表配置数据."));
        // What was typed beyond the field is told, even when what fits is the meter's name.
        if (!FrameZORGeneral1->fCompanyNameLeftOut().isEmpty())
            FNotes << fTextCutNote(TCutField::OrgName, name, writeOrg);
    }
    FRunningPlan = {writeOrg, fExtFuncFollows(), std::nullopt};
    // A library the meter has not acknowledged goes first: the templets are built from it.
    if (FMeter.MeterModel == METER_MODEL_ZOR8 && FrameZOR8SensorTempletData1->IsLibPending())
        FRunningPlan.Lib = FrameZOR8SensorTempletData1->SensorModelLibSumData();
    pStartWrite([this, &write] { return FChain->StartConfig(fHeld(), write, FRunningPlan); });
}

void TFrameConfig::OnBtnClick(int32_t AID) {
    const bool write = AID >= setupbtn::EnterChannels && AID <= setupbtn::EnterGeneral;
    if (write && IsWriting()) {  // one write at a time
        if (FOnStatus)
            FOnStatus(fLangText(QStringLiteral("正在写入仪表,请等写入结束."),
                                QStringLiteral("A write to the meter is under way; wait for its "
                                               "end."),
                                QStringLiteral("Une écriture vers l'appareil est en cours ; "
                                               "attendez sa fin.")),
                      true);
        FrameZOR8SensorTempletData1->pHostWriteRefused();
        return;
    }
    // What the meter changed while the user edited the same fields is decided before anything
    // is collected.
    if (write && !fDecideConflicts(fPagesOf(AID))) return;
    switch (AID) {
        case setupbtn::EnterChannels:
            return pUpdateMeterData(false);
        case setupbtn::EnterGeneral:
            return pUpdateMeterData(true);
        case setupbtn::EnterDisplay: {
            QString problem;
            QWidget* where = nullptr;
            if (!FrameZORDisplay1->fCheckInput(problem, where))
                return (void)fRefuse(problem, where, tabDisplay);
            TMeterControl write = fHeld();
            write.MeterDisplayConfigData = FrameZORDisplay1->MeterDisplayConfigData();
            FNotes.clear();
            if (const std::optional<QString>& kept = FrameZORDisplay1->fCutTitle()) {
                const bool written =
                    TSetupWriteChain::fBlockPayload(METER_DISPLAY_CONFIG_DATA, write) !=
                    TSetupWriteChain::fBlockPayload(METER_DISPLAY_CONFIG_DATA, fHeld());
                FNotes << fTextCutNote(TCutField::PrinterTitle, *kept, written);
            }
            FRunningPlan = {};
            pStartWrite([this, &write] { return FChain->StartDisplay(fHeld(), write); });
            return;
        }
        case setupbtn::EnterExtFunc: {
            if (!fHasExtFunc()) return (void)fRefuse(fNoExtFuncText(), nullptr, CurrentTab());
            if (!fCheckExtFunc()) return;
            TMeterControl write = fHeld();
            write.ExtFuncConfigData = fExtFuncBlock();
            FNotes.clear();
            FRunningPlan = {};
            pStartWrite([this, &write] { return FChain->StartExtFunc(fHeld(), write); });
            return;
        }
        default:
            if (AID >= setupbtn::PushRunConfig && AID <= setupbtn::PushSensorTypes &&
                FOnBtnPushDataEvent)
                FOnBtnPushDataEvent(AID);
            return;
    }
}

TWriteReport TFrameConfig::fWriteReport() const {
    TWriteReport r = FChain->fReport();
    r.Notes << FNotes;
    // What the pages show of a block the meter sent short is not the meter's: said each time.
    if (r.Short.empty())
        for (const auto& [cmd, sent] : fHeld().ShortBlocks) r.Notes << fShortBlockNote(cmd, sent);
    return r;
}

void TFrameConfig::pOnChainEnded(TChainState AState, const QString&) {
    pSetWriting(IsWriting());
    const TWriteReport report = fWriteReport();
    const QString text = fWriteReportText(report);
    const bool complete = AState == TChainState::Done && report.fIsComplete();
    // A write cut short by the dialog's close tells its own story there.
    if (AState != TChainState::Cancelled && FOnStatus) FOnStatus(text, !complete);
    FrameZOR8SensorTempletData1->pHostWriteEnded(complete, text);
}

// The library and the templet page write through their own chain; the dialog's status tells
// that write's end as it tells its own, so that an earlier write's word never stands for it.
void TFrameConfig::pOnTempletChainProgress() {
    if (FTempletWriteShown || !TempletChain()->IsRunning()) return;
    FTempletWriteShown = true;
    if (FOnStatus) FOnStatus(QString(), false);
}

void TFrameConfig::pOnTempletChainEnded(TChainState AState, const QString&) {
    FTempletWriteShown = false;
    const TWriteReport report = TempletChain()->fReport();
    const bool complete = AState == TChainState::Done && report.fIsComplete();
    if (AState != TChainState::Cancelled && FOnStatus)
        FOnStatus(fWriteReportText(report), !complete);
}
