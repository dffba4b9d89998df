// What a meter's session runs: the live recording (opened at the meter's start, fed with its
// samples, ended at its stop with the automatic save), the GPS position of a recording, the first
// check of a newly added meter with the time zone it sets, and the files kept before the meter or
// its page goes.

#include <QPointer>
#include <ctime>

#include "uAppDataDef.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uLiveRecording.h"
#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uRecordingAppendChain.h"
#include "uSDFileData.h"
#include "uSampleGapFetch.h"
#include "uSaveFailures.h"

namespace {

const QString TAG_FIRST_CHECK = QStringLiteral("ZOR8RunData.pFirstCheck");
const QString TAG_UTC = QStringLiteral("ZOR8RunData.fCheckUTCAndSynchronous");
const QString TAG_NEW = QStringLiteral("ZOR8RunData.pNewRealData");
const QString TAG_STOP = QStringLiteral("ZOR8RunData.pStopRealData");
const QString TAG_FILE = QStringLiteral("ZOR8RunData.DataMap");

}  // namespace

bool TMeterSession::fIsRecording() const {
    return FRecordings->Live().IsRecording();
}

QString TMeterSession::CurrentFileName() const {
    return FRecordings->Live().FileName();
}

int TMeterSession::FirstCheckStep() const {
    return FFirstCheck->Step();
}

// ---------------------------------------------------------------------------------------------
// The live recording

void TMeterSession::pOpenLiveRecording(const TMeterStartData& AData, const QString& AName) {
    if (fIsRecording()) {
        // Another recording starts while one is current: its stop was missed. The current
        // file is ended first so that the new samples never land in it.
        pShowDebugMsg(clr::Maroon, TAG_NEW,
                      QStringLiteral("数据文件[") + CurrentFileName() +
                          QStringLiteral("]没有收到停止采集,开始新文件[") + AName +
                          QStringLiteral("]前先结束它."));
        pEndUnseenStop();
    }
    if (AData.MeterSubState == METER_SUB_STATE_NORMAL) {
        const TZOR8CSVFileHead& head =
            FRecordings->Live().Open(fRecordOrEmpty(), AName, AData.FileCreateTypeID);
        // Seen from its start: its samples count from the meter's first, on its card file.
        FRecordings->Live().ExpectFirstIndex(1);
        pSetCardFile(AData.FileName, 1);
        emit fileOpened(AName);
        if (head.GPSDataIsValid != 1)
            if (TCommHandle* handle = fCommHandle())
                handle->pCommonGetCmd(FCommID, CMD_CHAR_GPS_DATA,
                                      QStringLiteral("请求仪表的GPS数据"));
    } else {
        pShowDebugMsg(clr::Maroon, TAG_NEW,
                      QStringLiteral("开始采集时仪表不在正常采集速度中,不显示采集文件."));
    }
    pShowDebugMsg(clr::Blue, TAG_NEW,
                  QStringLiteral("数据文件[") + AName + QStringLiteral("]-->开始采集."));
    FAcquisionHandleMode = 1;
}

void TMeterSession::pEndLiveRecording(const TMeterStopData& AData) {
    if (!fIsRecording()) {
        // Stopped while the append still waited for the recording's description: there is no
        // recording left to append to.
        if (FAcquisionHandleMode == 2) {
            FAcquisionHandleMode = 0;
            pStopAppend();
        }
        // Its start never came and nothing opened it: the stop names it and counts its samples,
        // and its card file holds them.
        if (fReadStoppedFromCard(AData)) return;
        pShowDebugMsg(
            clr::Red, TAG_STOP,
            QStringLiteral("根据文件名称[") + CurrentFileName() + QStringLiteral("]没有找到数据."));
        return;
    }
    pNoteLostTail(AData);
    const bool checked = fCheckStopName(AData);
    pStopCurrentFile(AData.FileEndTypeID, gSystemRunData.IsAutoSave, checked);
}

void TMeterSession::pStopCurrentFile(uint8_t AFileEndTypeID, bool AAutoSave, bool ANameChecked) {
    const QString name = CurrentFileName();
    // Stopped while the append still waited for the meter's groups: the file is cut short.
    if (FAcquisionHandleMode == 2 && FAppendChain->IsReadPending()) pMarkAppendIncomplete();
    pStopAppend();
    // Samples it lacks are read back first: its automatic save waits for them.
    const bool waits = ANameChecked || fFetchGapsAtStop(name);
    FRecordings->Live().Stop(AFileEndTypeID, AAutoSave && !waits);
    if (waits && AAutoSave) FSaveAfterFetch.insert(name);
    FAcquisionHandleMode = 0;
    emit fileClosed(name);
}

// The protocol has no checksum: the name the start carried may not be the meter's. The stop names
// the recording again; when the two differ, the card tells which it holds. The recording takes
// the stop's name only when the card refuses its own and holds the stop's.
bool TMeterSession::fCheckStopName(const TMeterStopData& AData) {
    const QString name = CurrentFileName();
    const QString stopName = MeterTextToString(AData.FileName);
    // The same text may stand for other bytes (a byte the decoding drops): the card file is
    // checked all the same.
    if (FCardName.isEmpty() || fSameSDName(FCardName, AData.FileName) ||
        !fSDNameKeepsTheRules(AData.FileName) || (stopName != name && FRecordings->Has(stopName)) ||
        !fCommHandle())
        return false;
    const QByteArray stopRaw = fSDRawName(AData.FileName);
    FNameChecks[name] = TStopNameCheck{stopName, stopRaw, fLiveCardFile()};
    FGapFetch->SetCommID(FCommID);
    FGapFetch->pCheckName(name, FCardName, stopRaw);
    pShowDebugMsg(clr::Maroon, TAG_STOP,
                  fLangText(QStringLiteral("数据文件[%1]停止时仪表给出的名称是[%2],检查仪表SD卡上"
                                           "是哪个文件."),
                            QStringLiteral("The meter stopped [%1] under the name [%2]: its card "
                                           "is asked which of the two it holds."),
                            QStringLiteral("L'appareil a arrêté [%1] sous le nom [%2] : on "
                                           "demande à sa carte lequel des deux elle contient."))
                      .arg(name, stopName));
    return true;
}

void TMeterSession::pOnStopNameChecked(const QString& AName, const QByteArray& ARawName) {
    auto memo = FNameChecks.extract(AName);
    if (memo.empty()) return;
    const TStopNameCheck& check = memo.mapped();
    QString name = AName;
    TCardFile card = check.Card;
    const bool sameName = check.StopName == AName;
    const auto moved = ARawName == check.StopRaw && !sameName
                           ? FRecordings->Rename(AName, check.StopName)
                           : std::vector<std::pair<QString, QString>>{};
    if (ARawName == check.StopRaw && (sameName || !moved.empty())) {
        name = check.StopName;
        card.Raw = check.StopRaw;
        if (!sameName && FSaveAfterFetch.erase(AName)) FSaveAfterFetch.insert(name);
        pShowDebugMsg(
            clr::Orange, TAG_STOP,
            fLangText(QStringLiteral("数据文件[%1]的名称在线路上损坏:仪表SD卡上的文件是[%2],"
                                     "数据文件改名为[%2]."),
                      QStringLiteral("The name [%1] of the data file was damaged on the line: "
                                     "the meter's card holds the recording as [%2], its name "
                                     "from now on."),
                      QStringLiteral("Le nom [%1] du fichier de données a été endommagé sur la "
                                     "ligne : la carte de l'appareil garde l'enregistrement sous "
                                     "[%2], son nom désormais."))
                .arg(AName, name));
        for (const auto& [from, to] : moved) emit fileRenamed(from, to);
    } else {
        pShowDebugMsg(
            clr::Maroon, TAG_STOP,
            fLangText(QStringLiteral("数据文件[%1]保留原名称:仪表SD卡没有确认停止时的名称[%2]."),
                      QStringLiteral("The data file [%1] keeps its name: the meter's card did "
                                     "not confirm the name [%2] of its stop."),
                      QStringLiteral("Le fichier de données [%1] garde son nom : la carte de "
                                     "l'appareil n'a pas confirmé le nom [%2] de son arrêt."))
                .arg(AName, check.StopName));
    }
    // What it lacks is read back from the card file believed; its automatic save waits for that.
    if (fFetchGapsAtStop(name, card) || FGapFetch->IsFetching(name)) return;
    pSaveStopped(name);
}

void TMeterSession::pTakePosition(const TMeterGPSData& AData) {
    // A position the receiver has not fixed is not the recording's.
    if (AData.IsValid != 1) return;
    if (FRecordings->Live().TakeGPS(AData)) emit positionTaken();
}

void TMeterSession::pTakePushed(const TPushedRecord& ARecord) {
    if (const auto* gps = std::get_if<TMeterGPSData>(&ARecord)) {
        pTakePosition(*gps);
    } else if (std::holds_alternative<TMeterUTCData>(ARecord)) {
        FFirstCheck->TakeUTC();
    } else if (const auto* state = std::get_if<TAppStateRecord>(&ARecord)) {
        // The meter echoes the state it took: the answer to another notice (the setup dialog's,
        // the exit notice) is not the check's.
        if (state->AppState == APP_STATE_READY) FFirstCheck->TakePushAck();
    } else if (const auto* pushedState = std::get_if<TZOR8MeterCurrentState>(&ARecord)) {
        pTakeRunState(*pushedState, false);
    } else if (const auto* readState = std::get_if<TMeterStateRead>(&ARecord)) {
        pTakeRunState(readState->State, true);
    } else if (const auto* added = std::get_if<TAddToMeterReturnData>(&ARecord)) {
        pTakeAppendReply(*added);
    } else if (const auto* read = std::get_if<TSDFileRealDataResult>(&ARecord)) {
        pTakeCardReply(*read);
    }
}

// ---------------------------------------------------------------------------------------------
// The first check

QByteArray TMeterSession::fUTCToSynchronise() {
    const int32_t meterBias = fRecordOrEmpty().ZOR8MeterCurrentState.MeterUTCBiasSeconds;
    if (gTimeZoneBias == meterBias) return QByteArray();
    pShowDebugMsg(clr::OrangeRed, TAG_UTC,
                  QStringLiteral("本机时区[") + QString::number(gTimeZoneBias) +
                      QStringLiteral("],仪表时区[") + QString::number(meterBias) +
                      QStringLiteral("],需要同步."));
    if (!fCommHandle()) return QByteArray();
    TMeterUTCData utc{};
    utc.BiasSeconds = gTimeZoneBias;
    utc.StandardBias = 0;  // the standard-time bias carries no extra offset
    tzset();
    StringToMeterText(QString::fromLocal8Bit(tzname[0]), utc.StandardName,
                      sizeof(utc.StandardName) - 1);
    return QByteArray(reinterpret_cast<const char*>(&utc), static_cast<int>(sizeof(utc)));
}

void TMeterSession::pFirstCheck() {
    if (FFirstCheck->Step() != 0 || FFirstCheckDone) {
        // A meter whose page is already up (the end of its initial reads is reported again):
        // its files, recording and state stay as they are.
        pShowDebugMsg(clr::OrangeRed, TAG_FIRST_CHECK,
                      QStringLiteral("仪表[") + FCommID +
                          QStringLiteral("]的初始检查已经执行,页面保持不变."));
        return;
    }
    FFirstCheck->SetCommID(FCommID);
    // Its ready notice waits for any other notice of the host's state still in flight.
    QPointer<TMeterSession> self(this);
    FAppStateGate->pRun(FFirstCheck, [self] {
        if (self) self->FFirstCheck->Start(self->fUTCToSynchronise());
    });
}

void TMeterSession::pOnFirstCheckFinished() {
    FFirstCheckDone = true;
    if (FFirstCheck->Outcome() == TMeterFirstCheck::TOutcome::Append) pStartAppend();
}

// ---------------------------------------------------------------------------------------------
// Files kept before the meter or its page goes

void TMeterSession::pOpenFiles() {
    FRecordings->Open();
}

QStringList TMeterSession::fSaveUnsavedFiles() {
    if (!FRecordings->Files()) return QStringList();
    // What is still read back is not waited for: the files say what they lack.
    pEndGapFetches();
    if (fIsRecording()) {
        pShowDebugMsg(clr::Orange, TAG_FILE,
                      QStringLiteral("数据文件[") + CurrentFileName() +
                          QStringLiteral("]在采集中,页面关闭前结束并保存."));
        pStopCurrentFile(0, false);
    }
    return FRecordings->SaveUnsaved();
}

void TMeterSession::pKeepUnsavedFiles() {
    // What could not be saved outlives the page: the exit asks about it.
    for (TUnsavedRecording& r : FRecordings->fTakeUnsaved(FCommID)) {
        pShowDebugMsg(clr::Red, TAG_FILE,
                      fLangText(QStringLiteral("数据文件[%1]没有保存,保留到程序退出时."),
                                QStringLiteral("The data file [%1] is not saved; it is kept until "
                                               "the program ends."),
                                QStringLiteral("Le fichier de données [%1] n'est pas enregistré ; "
                                               "il est gardé jusqu'à la fin du programme."))
                          .arg(r.Name));
        TSaveFailures::Instance().pKeep(std::move(r));
    }
}

void TMeterSession::pReleaseFiles() {
    if (FRecordings->HasUnsaved()) fSaveUnsavedFiles();
    pKeepUnsavedFiles();
    FFirstCheck->Stop();
    FAppStateGate->pRecheck();
    pStopAppend();
    pEndGapFetches();
    FRecordings->Release();
    FAcquisionHandleMode = 0;
    // The meter is checked from the start when it is shown again.
    FFirstCheckDone = false;
}

void TMeterSession::pExit() {
    FFirstCheck->Stop();
    FAppStateGate->pRecheck();
    if (FRecordings->HasUnsaved()) fSaveUnsavedFiles();
    if (fRecordOrEmpty().MeterModel == METER_MODEL_ZOR8)
        if (TCommHandle* handle = fCommHandle()) {
            // The program's last word goes after the answer of a notice still in flight (or
            // that answer's time), never over it; nothing goes after it.
            QPointer<TMeterSession> self(this);
            QPointer<TCommHandle> frames(handle);
            FAppStateGate->pEndUnderWay();
            const bool free = FAppStateGate->fWaitFree(FExitWaitMs);
            // The wait runs the event loop: the meter may have gone meanwhile.
            if (!self || !frames) return;
            if (!free)
                pShowDebugMsg(
                    clr::Maroon, TAG_FIRST_CHECK,
                    QStringLiteral("仪表[") + FCommID +
                        QStringLiteral("]没有回答上一个上位机状态通知,直接发送退出通知."));
            handle->pCommonSetCmd(FCommID, PUSH_APP_STATE, static_cast<uint8_t>(APP_STATE_EXIT),
                                  QStringLiteral("上位机退出应用"));
            FAppStateGate->pNoteSent(APP_STATE_EXIT);
        }
    pReleaseFiles();
}
