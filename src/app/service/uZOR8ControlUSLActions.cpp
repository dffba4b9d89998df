// Handlers of the main window's actions and tool buttons, the commands they send, and the
// language switch. The meter dialogs open through TMeterDialogs.
#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "uAppDataDef.h"
#include "uCommContainer.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uFormAboutZOR8Lab.h"
#include "uFormScanMeter.h"
#include "uFormSetColor.h"
#include "uMeterDialog.h"
#include "uMeterDialogs.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uSetupWriteChain.h"
#include "uZOR8ControlUSL.h"

namespace {
// The prompt texts passed as the last argument of pCommonSetCmd by pSendStartStop, one for the
// start command and one for the stop command.
const QString START_PROMPT = QStringLiteral("ZOR8启动实时数据采集");
const QString STOP_PROMPT = QStringLiteral("ZOR8停止实时数据采集");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

bool TZOR8ControlUSL::fGetCurrentMeter(TMeterControl& AMeterControl) const {
    // Both parts must hold. The page in front must be a meter page, and its CommID must still be
    // in the meter list, so a meter that has left makes every dialog handler below do nothing.
    // AMeterControl is filled only by fGetListEntry.
    return FCurrentControlData.ControlType == ControlType_METER &&
           fGetListEntry(FCurrentControlData.CommID, AMeterControl);
}

// ---------------------------------------------------------------------------------------------
// Files and pages

void TZOR8ControlUSL::OnActionOpenCsvFileExecute() {
    // The tab index is dropped; when no tab is free, nothing opens and nothing is said.
    pOpenCsvTable();
}

void TZOR8ControlUSL::OnActionCloseCsvFileExecute() {
    pCloseCsvTable();
}

QStringList TZOR8ControlUSL::pOpenRecovered(std::vector<TRecoveredRecording>& AList) {
    // A result of -1, or a record without a page, returns an empty list before AList is handed
    // over, so on that path this code leaves AList as it was.
    const int k = pOpenCsvTable();
    if (k < 0 || !FTabs.Records()[k].FrameMeter) return {};
    IZOR8MeterPage* page = FTabs.Records()[k].FrameMeter.get();
    // pEnterFrame comes before the files are added, the same order OnActionOpenExecute uses for a
    // CSV page.
    page->pEnterFrame();
    return page->pAddRecoveredFiles(AList);
}

void TZOR8ControlUSL::OnActionOpenExecute() {
    // Open goes, in this order, to the meter page in front when it is ready in app mode, then to a
    // CSV record, then to a CSV page opened now. Each target keeps the lowest index that
    // qualifies.
    int meterTarget = -1, csvTarget = -1;
    const TUSLControlData& cur = FCurrentControlData;
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        const TZOR8TabControlData& rec = FTabs.Records()[k];
        // A front meter that is acquiring, or not in app mode, gets no target, so Open falls
        // through to a CSV page instead.
        if (cur.ControlType == ControlType_METER && !cur.CommID.isEmpty() &&
            rec.CommID == cur.CommID && rec.MeterRunMode == METER_RUN_MODE_APP &&
            rec.MeterRunState == METER_RUN_STATE_READY && meterTarget < 0)
            meterTarget = k;
        // The loop stops at no match, and both tests below share the guard csvTarget < 0. A CSV
        // record at index 1 with a CommID therefore wins over the CSV page in front at index 3.
        if (cur.ControlType == ControlType_CSV_FILE && rec.CommID == cur.CommID &&
            !rec.CommID.isEmpty() && csvTarget < 0)
            csvTarget = k;
        if (rec.ControlType == ControlType_CSV_FILE && !rec.CommID.isEmpty() && csvTarget < 0)
            csvTarget = k;
    }
    // No pEnterFrame on this path: the target holds the CommID of the meter page in front.
    if (meterTarget >= 0 && FTabs.Records()[meterTarget].FrameMeter) {
        FTabs.Records()[meterTarget].FrameMeter->pOnActionOpenExecute();
        return;
    }
    // pEnterFrame is called first because the CSV page chosen need not be the one in front.
    if (csvTarget >= 0 && FTabs.Records()[csvTarget].FrameMeter) {
        IZOR8MeterPage* page = FTabs.Records()[csvTarget].FrameMeter.get();
        page->pEnterFrame();
        page->pOnActionOpenExecute();
        return;
    }
    // Only this path opens a new CSV page, and only this path enables the run-data buttons
    // afterwards.
    const int k = pOpenCsvTable();
    if (k < 0 || !FTabs.Records()[k].FrameMeter) return;
    FTabs.Records()[k].FrameMeter->pEnterFrame();
    FTabs.Records()[k].FrameMeter->pOnActionOpenExecute();
    FActions.pEnableRunDataButtons(true);
}

// The CSV file page saves the recordings recovered from journals.
void TZOR8ControlUSL::OnActionSaveExecute() {
    // fFindPage returns the first record holding the CommID, so when two tabs share one, the lower
    // index is saved.
    if (FCurrentControlData.ControlType != ControlType_METER &&
        FCurrentControlData.ControlType != ControlType_CSV_FILE)
        return;
    if (IZOR8MeterPage* page = fFindPage(FCurrentControlData.CommID)) page->pOnActionSaveExecute();
}

void TZOR8ControlUSL::OnActionSaveAsExecute() {
    // Same rule as Save: only a meter or CSV page in front, and the first page holding its CommID.
    if (FCurrentControlData.ControlType != ControlType_METER &&
        FCurrentControlData.ControlType != ControlType_CSV_FILE)
        return;
    if (IZOR8MeterPage* page = fFindPage(FCurrentControlData.CommID))
        page->pOnActionSaveAsExecute();
}

// Only meter records are asked to save; a CSV record is skipped even when it has a page.
void TZOR8ControlUSL::OnActionSaveAllExecute() {
    for (TZOR8TabControlData& rec : FTabs.Records())
        if (rec.ControlType == ControlType_METER && rec.FrameMeter)
            rec.FrameMeter->pOnActionSaveAllExecute();
}

// The check state of the action is copied into the global setting; with no action handed over, the
// setting stays as it was.
void TZOR8ControlUSL::OnActionAutoSaveExecute() {
    if (QAction* autoSave = FActions.Controls().ActionAutoSave)
        gSystemRunData.IsAutoSave = autoSave->isChecked();
}

void TZOR8ControlUSL::OnActionExitExecute() {
    // Only asks the main widget to close; with no main widget, nothing happens.
    if (QWidget* w = fMainWidget()) w->close();
}

// Unlike Save, the mode goes to every page holding the CommID in front, not only the first.
void TZOR8ControlUSL::pSetScreenShowMode(int32_t AMode) {
    if (FCurrentControlData.ControlType != ControlType_METER &&
        FCurrentControlData.ControlType != ControlType_CSV_FILE)
        return;
    FTabs.pForEachPage(FCurrentControlData.CommID,
                       [AMode](IZOR8MeterPage& page) { page.pSetScreenShowMode(AMode); });
}

// ---------------------------------------------------------------------------------------------
// Commands to the meter in front

void TZOR8ControlUSL::pSendStartStop(const QString& ACommID, bool AStart) {
    // Nothing is sent without a command handle or with an empty CommID. Start sends
    // ZOR8_START_REAL_DATA with the byte 1; stop sends ZOR8_STOP_REAL_DATA with the byte 2.
    if (!FCommHandle || ACommID.isEmpty()) return;
    if (AStart)
        FCommHandle->pCommonSetCmd(ACommID, ZOR8_START_REAL_DATA, uint8_t(1), START_PROMPT);
    else
        FCommHandle->pCommonSetCmd(ACommID, ZOR8_STOP_REAL_DATA, uint8_t(2), STOP_PROMPT);
}

void TZOR8ControlUSL::OnActionRunExecute() {
    // Run and Stop of the page in front send whatever the recorded run state, unlike Run all and
    // Stop all below.
    if (FCurrentControlData.ControlType != ControlType_METER) return;
    pSendStartStop(FCurrentControlData.CommID, true);
}

void TZOR8ControlUSL::OnActionStopExecute() {
    if (FCurrentControlData.ControlType != ControlType_METER) return;
    pSendStartStop(FCurrentControlData.CommID, false);
}

void TZOR8ControlUSL::OnActionRunAllExecute() {
    // Run all starts only meters in app mode and ready; Stop all stops only those acquiring.
    // Meters in any other state are left alone.
    for (const TZOR8TabControlData& rec : FTabs.Records())
        if (rec.ControlType == ControlType_METER && rec.MeterRunMode == METER_RUN_MODE_APP &&
            rec.MeterRunState == METER_RUN_STATE_READY)
            pSendStartStop(rec.CommID, true);
}

void TZOR8ControlUSL::OnActionStopAllExecute() {
    for (const TZOR8TabControlData& rec : FTabs.Records())
        if (rec.ControlType == ControlType_METER && rec.MeterRunMode == METER_RUN_MODE_APP &&
            rec.MeterRunState == METER_RUN_STATE_ACQUIRING)
            pSendStartStop(rec.CommID, false);
}

void TZOR8ControlUSL::OnActionTimeCalExecute() {
    if (FCurrentControlData.ControlType != ControlType_METER ||
        FCurrentControlData.CommID.isEmpty() || !FCommHandle)
        return;
    // The meter is set to the computer's current local time at the moment of the click.
    FCommHandle->pSetTimeCal(FCurrentControlData.CommID, QDateTime::currentDateTime());
}

void TZOR8ControlUSL::OnActionClearZORMemoryExecute() {
    // A model other than ZOR8 gets one format command and no more. A ZOR8 card goes through a
    // format run that settles the rows of files cut short.
    TMeterControl mc;
    if (!fGetCurrentMeter(mc) || !FCommHandle) return;
    if (mc.MeterModel != METER_MODEL_ZOR8) {
        FCommHandle->pCommonSetCmd(mc.CommID, FORMAT_HD_SPACE, uint8_t(1),
                                   QStringLiteral("CMD_CHAR_FORMAT_HD_SPACE"));
        return;
    }
    // One format of a card at a time; the one that runs ends with its own line.
    if (FFormats.count(mc.CommID)) return;
    // The rest of a file cut short here goes with the card: the user is asked, with its name.
    IZOR8MeterPage* page = fFindPage(mc.CommID);
    // With no page found, the target is default-made, and its empty PartialCopies yields no
    // partial files.
    const TSDDownloadChain::TTarget target =
        page ? page->fDownloadTarget() : TSDDownloadChain::TTarget{};
    const std::vector<TSDPartialCopy> partial =
        target.PartialCopies ? target.PartialCopies() : std::vector<TSDPartialCopy>{};
    // partial can be non-empty only when a page was found, since only a page's target supplies
    // PartialCopies; page is therefore not null here.
    if (!partial.empty()) {
        // The scope is checked after the modal question. If the page closed while the user
        // answered, for example because the meter was unplugged, nothing is formatted.
        const TDialogScope scope(page->fWidget());
        if (!Prompter().Question(fMainWidget(), gAppMenuName.mClearZORMemory,
                                 fSDPartialCopiesQuestion(partial, true), TPromptButtons::YesNo) ||
            !scope.fPageOpen())
            return;
    }
    // The format is started only after a Yes, or at once when no file was cut short.
    pStartFormat(mc.CommID, target, partial);
}

void TZOR8ControlUSL::pStartFormat(const QString& ACommID, const TSDDownloadChain::TTarget& ATarget,
                                   const std::vector<TSDPartialCopy>& APartial) {
    const QString tag = QStringLiteral("ZOR8ControlUSL.ClearZORMemory");
    // operator[] makes the entry before any signal is wired, so the guard in
    // OnActionClearZORMemoryExecute sees this run until Finished erases it.
    TFormatRun& run = FFormats[ACommID];
    run.Change = std::make_unique<TSDCardChange>();
    TSDCardChange* change = run.Change.get();
    change->SetCommID(ACommID);
    change->SetSendFunc(fCommHandleSender(FCommHandle));
    // With 0, the chains keep their own timeouts.
    if (FFormatWaitMs > 0)
        for (TRequestChain* c : change->Chains()) c->FTimeoutMs = FFormatWaitMs;
    QStringList names;
    for (const TSDPartialCopy& p : APartial) names << p.FileName;
    // From the moment the format goes, the card may no longer hold these files: their rows are
    // kept until the meter's answer or the card's list says otherwise, whatever ends the run.
    const auto copy = ATarget.CardCopy;
    // Before the first request, each named file is marked NotKnown, so a run that ends without
    // word from the meter keeps its rows rather than dropping them.
    if (copy)
        for (const QString& name : names) copy(name, TSDCardCopy::NotKnown);
    // copy is captured by value, so settlements still reach the page's callback after ATarget, a
    // reference, is gone.
    connect(change, &TSDCardChange::FileSettled, this,
            [copy](const QString& AName, TSDCardCopy ACopy) {
                if (copy) copy(AName, ACopy);
            });
    // Lines of the change and of each of its chains all show under the same tag.
    connect(change, &TSDCardChange::Line, this, [this, tag](uint32_t AColor, const QString& AText) {
        pShowDebugMsg(AColor, tag, AText);
    });
    for (TRequestChain* c : change->Chains())
        connect(c, &TRequestChain::Line, this, [this, tag](uint32_t AColor, const QString& AText) {
            pShowDebugMsg(AColor, tag, AText);
        });
    // What ended the run is said once the frame that ended it has been handled.
    connect(change, &TSDCardChange::Finished, this,
            [this, ACommID](TSDCardEnd AEnd, const QString& AText) {
                QTimer::singleShot(0, this, [this, ACommID, AEnd, AText] {
                    FFormats.erase(ACommID);
                    OnMainShowPromptEvent(AText);
                    // A failed or unknown end also raises a modal warning; any other end only
                    // shows the prompt line.
                    if (AEnd == TSDCardEnd::Failed || AEnd == TSDCardEnd::NotKnown)
                        Prompter().Warning(fMainWidget(), gAppMenuName.mClearZORMemory, AText);
                });
            });
    // Without the business logic no replies reach the chains. The listener lives in the run, so it
    // goes away with the change when the entry is erased.
    if (FZOR8MeterBLL)
        run.Listener = FZOR8MeterBLL->ReplyChannel().Join(
            ACommID, [change](const QString&, const TCmdHandleData& AData) {
                // Each reply for ACommID is fed to every chain of the change.
                for (TRequestChain* c : change->Chains()) c->Feed(AData);
            });
    // StartFormat is called last, after all wiring, so no line, settlement or reply of the run is
    // missed.
    change->StartFormat(names);
}

void TZOR8ControlUSL::OnActionSaveCalibrationDataExecute() {
    TMeterControl mc;
    if (!fGetCurrentMeter(mc)) return;
    // The mark is the business logic's: the calibration reply it handles clears it.
    if (FZOR8MeterBLL)
        FZOR8MeterBLL->pSetMeterAppSubRunState(mc.CommID, AppSubRunStates::ReadCalibrationData);
    if (FCommHandle)
        FCommHandle->pCommonGetCmd(mc.CommID, CALIBRATION_DATA,
                                   QStringLiteral("获取校准数据指令提交"));
}

void TZOR8ControlUSL::OnActionOnlineUpDateExecute() {
    TMeterControl mc;
    if (!fGetCurrentMeter(mc)) return;
    bool consent = false;
    // The question is asked in the current language. English offers Yes/No, French and the default
    // offer OK/Cancel, and a refusal returns.
    switch (gSystemRunData.LanguageID) {
        case alEnglish:
            consent = Prompter().Question(
                fMainWidget(), QStringLiteral("Information"),
                QStringLiteral("Enter update mode, your running data will be destroyed.Do You "
                               "Want to Continue?"),
                TPromptButtons::YesNo);
            break;
        case alFrench:
            consent = Prompter().Question(
                fMainWidget(), QStringLiteral("Important"),
                QStringLiteral("Dans un mode de mise à jour, Votre compteur actuelle des données "
                               "de fonctionnement seront perdus si vous poursuivre?"),
                TPromptButtons::OkCancel);
            break;
        default:
            consent = Prompter().Question(
                fMainWidget(), QStringLiteral("重要提示"),
                QStringLiteral("进入更新模式,您的仪表当前运行数据将会丢失,您是否继续?"),
                TPromptButtons::OkCancel);
            break;
    }
    // Read again after the modal question, because the page in front or the meter list may have
    // changed while it was open. The dialog then opens for the meter in front now.
    if (!consent || !fGetCurrentMeter(mc)) return;
    FDialogs->pOpenOnlineUpdate(mc, fFindPage(mc.CommID), fMainWidget());
}

// ---------------------------------------------------------------------------------------------
// Dialogs

QStringList TZOR8ControlUSL::fScanUSBPaths() const {
    QStringList paths;
    // Without the business logic, the global container and detect list are used. A failed
    // detection returns an empty list.
    TCommContainer* container = FZOR8MeterBLL ? FZOR8MeterBLL->CommContainer() : gCommContainer;
    TUSBInfoDict* found = FZOR8MeterBLL ? FZOR8MeterBLL->USBDetectList() : gUSBDetectList;
    if (!container || !found || !container->fDetectUSBDevice()) return paths;
    for (const TUSBInfo& info : *found) {
        // Only devices whose vendor and product IDs map to a known device type are listed.
        if (USBVIDToDeviceType(info.VendorID, info.ProductID) != USB_DEVICE_NONE)
            paths << info.DevicePath;
    }
    return paths;
}

void TZOR8ControlUSL::OnActionCOMSetupExecute() {
    // The scan gets three callbacks into this layer: detect one device, say whether a detection is
    // running, and read a listed meter.
    auto dialog = std::make_unique<TFormScanMeter>(fMainWidget());
    TMeterScan& scan = dialog->Scan();
    scan.FScanDevice = [this](const TMeterControl& AMeterControl) {
        return FZOR8MeterBLL &&
               FZOR8MeterBLL->fScanComDevice(AMeterControl, ComDetectModes::ScanMeter);
    };
    // One device is detected at a time: a USB arrival being read, or a slow device of the
    // scan itself, keeps the walk waiting without trying the next one.
    scan.FIsBusy = [this] { return FZOR8MeterBLL && FZOR8MeterBLL->IsDetecting(); };
    scan.FGetMeter = [this](const QString& AID, TMeterControl& AMeterControl) {
        return fGetListEntry(AID, AMeterControl);
    };
    // The page of a meter found is opened by the end of its detection (OnMainComDetectEndEvent).
    QStringList ports;
    GetComPortList(ports);
    dialog->pInitScanList(ports, fScanUSBPaths());
    // FMeterScan is set only while the modal dialog runs, so detection ends reach the scan only
    // then. It is cleared once ExecModal returns.
    FMeterScan = &scan;
    if (FZOR8MeterBLL)
        FZOR8MeterBLL->SetOnComDetectEndEvent(
            [this](const QString& AID, int32_t AMode, int32_t AResult) {
                OnMainComDetectEndEvent(AID, AMode, AResult);
            });
    Prompter().ExecModal(dialog.get());
    FMeterScan = nullptr;
}

void TZOR8ControlUSL::OnActionDownloadExecute() {
    TMeterControl mc;
    // Like the dialog handlers below, this does nothing unless fGetCurrentMeter finds the meter in
    // front in the list.
    if (fGetCurrentMeter(mc)) FDialogs->pOpenDownload(mc, fFindPage(mc.CommID));
}

void TZOR8ControlUSL::OnActionSetupExecute() {
    TMeterControl mc;
    if (fGetCurrentMeter(mc)) FDialogs->pOpenSetup(mc, fFindPage(mc.CommID));
}

void TZOR8ControlUSL::OnActionCalibrationZORExecute() {
    TMeterControl mc;
    if (fGetCurrentMeter(mc)) FDialogs->pOpenCalibration(mc, fFindPage(mc.CommID));
}

void TZOR8ControlUSL::OnActionLoadDefaultCalibrationDataExecute() {
    TMeterControl mc;
    if (fGetCurrentMeter(mc))
        FDialogs->pLoadDefaultCalibrationData(mc, fFindPage(mc.CommID), fMainWidget());
}

void TZOR8ControlUSL::OnActionAboutZORExecute() {
    TMeterControl mc;
    if (fGetCurrentMeter(mc)) FDialogs->pOpenAboutZOR(mc, fMainWidget());
}

void TZOR8ControlUSL::OnActionSetChColorExecute() {
    // A CSV page in front has a CommID but no meter, so the dialog starts from the global channel
    // text colours, copied into the array.
    if (FCurrentControlData.CommID.isEmpty()) return;
    TChanelColorDef colors{};
    TMeterControl mc;
    if (fGetCurrentMeter(mc))
        colors = mc.ChannelColor;
    else
        std::copy(gChannelTextColor.begin(), gChannelTextColor.end(), colors.begin());
    auto dialog = std::make_unique<TFormSetColor>(fMainWidget());
    dialog->pInit(colors);
    Prompter().ExecModal(dialog.get());
}

void TZOR8ControlUSL::OnActionAboutZORLabExecute() {
    auto dialog = std::make_unique<TFormAboutZOR8Lab>(fMainWidget());
    Prompter().ExecModal(dialog.get());
}

// ---------------------------------------------------------------------------------------------
// Language

void TZOR8ControlUSL::OnActionEnglishExecute() {
    // Each language handler skips the language already in use; pSwitchLanguage itself would only
    // re-caption.
    if (gSystemRunData.LanguageID != alEnglish) pSwitchLanguage(alEnglish);
}

void TZOR8ControlUSL::OnActionChineseExecute() {
    if (gSystemRunData.LanguageID != alChinese) pSwitchLanguage(alChinese);
}

void TZOR8ControlUSL::OnActionFrenchExecute() {
    if (gSystemRunData.LanguageID != alFrench) pSwitchLanguage(alFrench);
}

void TZOR8ControlUSL::pSwitchLanguage(int32_t ALanguageID) {
    // Only a change of language loads texts. An unknown ID returns before anything is
    // re-captioned, while the current ID goes straight to re-captioning.
    if (ALanguageID != gSystemRunData.LanguageID) {
        // Sets gSystemRunData.LanguageID and the current text records; false for an unknown
        // language, which changes nothing at all.
        if (!fLoadLanguageTexts(ALanguageID)) return;
    }
    pReplaceMainForm();
}

void TZOR8ControlUSL::pReplaceMainForm() {
    // The window's texts come first, then each page that exists, then the business logic, which is
    // given the ID that fLoadLanguageTexts has just set.
    FActions.pReplaceTexts();
    for (TZOR8TabControlData& rec : FTabs.Records())
        if (rec.FrameMeter) rec.FrameMeter->pReplaceForm();
    if (FZOR8MeterBLL) FZOR8MeterBLL->SetAppLanguageID(gSystemRunData.LanguageID);
}
