#include "uMeterDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <memory>

#include "uAppDataDef.h"
#include "uCalibrationFile.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uFormAboutZOR8.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8DownLoad.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8OnlineUpdate.h"
#include "uFormZOR8Setup.h"
#include "uMeterText.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uZOR8ControlUSLPage.h"
#include "uZOR8MeterBLL.h"

namespace {
// A meter dialog hears its meter's replies from the business layer.
TReplyChannel* ReplyChannelOf(TZOR8MeterBLL* ABLL) {
    return ABLL ? &ABLL->ReplyChannel() : nullptr;
}

QWidget* HostOf(IZOR8MeterPage* APage) {
    return APage ? APage->fWidget() : nullptr;
}
}  // namespace

template <class TDialog>
void TMeterDialogs::pRunMeterDialog(TDialog& ADialog) {
    ADialog.SetAcceptedBlocks(FAcceptedTo);
    ADialog.FOnShowDebugMsg = [this](TColor AColor, const QString& ATag, const QString& AText) {
        pShowDebugMsg(AColor, ATag, AText);
    };
    if constexpr (requires { ADialog.pSetMeterControl(); }) ADialog.pSetMeterControl();
    if constexpr (requires { ADialog.pInit(); }) ADialog.pInit();
    Prompter().ExecModal(&ADialog);
}

void TMeterDialogs::pOpenDownload(const TMeterControl& AMeter, IZOR8MeterPage* APage) {
    QWidget* host = HostOf(APage);
    if (!host) return;
    // The page outlives the window; a meter that goes closes the window first.
    const TDialogScope scope(host);
    TFormZOR8DownLoad dialog(host, AMeter, APage->fDownloadTarget(), ReplyChannelOf(FZOR8MeterBLL));
    dialog.pSetCommHandle(FCommHandle);
    pRunMeterDialog(dialog);
}

void TMeterDialogs::pOpenSetup(const TMeterControl& AMeter, IZOR8MeterPage* APage) {
    QWidget* host = HostOf(APage);
    if (!host) return;
    // The page outlives the window; a meter that goes closes the window first.
    const TDialogScope scope(host);
    TFormZOR8Setup dialog(host, AMeter, ReplyChannelOf(FZOR8MeterBLL));
    // Its notices of the host's state go in turn with the meter's others, and are counted there.
    TAppStateGate* gate = FAppStateGateOf ? FAppStateGateOf(AMeter.CommID) : nullptr;
    dialog.SetAppStateGate(gate);
    if (gate)
        dialog.SetSendFunc(gate->fCounting(fCommHandleSender(FCommHandle)));
    else
        dialog.pSetFrameLayer(FCommHandle);
    dialog.FOnShowDebugMsg = [this](TColor AColor, const QString& ATag, const QString& AText) {
        pShowDebugMsg(AColor, ATag, AText);
    };
    dialog.SetAcceptedBlocks(FAcceptedTo);
    // A dialog that waits for the one closed before opens on the record as it is then.
    dialog.FCurrentRecord = [list = FMeterControlList, id = AMeter.CommID](TMeterControl& AMeter) {
        return list && list->TryGetValue(id, AMeter);
    };
    dialog.SetMeterRecord(
        [list = FMeterControlList, id = AMeter.CommID] { return list ? list->Find(id) : nullptr; });
    dialog.pInit();
    dialog.pSetMeterControl(AMeter);
    Prompter().ExecModal(&dialog);
}

void TMeterDialogs::pOpenCalibration(const TMeterControl& AMeter, IZOR8MeterPage* APage) {
    gSystemRunData.PasswordOK = false;
    QWidget* host = HostOf(APage);
    if (!host) return;
    const TDialogScope scope(host);
    {
        TFormZOR8EnterPassword password(host, AMeter, ReplyChannelOf(FZOR8MeterBLL));
        pRunMeterDialog(password);
    }
    // The meter may have left, or changed, while the password was asked for.
    TMeterControl mc;
    if (!gSystemRunData.PasswordOK || !scope.fPageOpen() || !FMeterControlList ||
        !FMeterControlList->TryGetValue(AMeter.CommID, mc))
        return;
    TFormZOR8Calibration dialog(host, mc, ReplyChannelOf(FZOR8MeterBLL));
    dialog.pSetSendFunc(fCommHandleSender(FCommHandle));
    dialog.FOnShowPrompt = [this](const QString& AText) {
        if (FOnShowPrompt) FOnShowPrompt(AText);
    };
    pRunMeterDialog(dialog);
}

void TMeterDialogs::pOpenOnlineUpdate(const TMeterControl& AMeter, IZOR8MeterPage* APage,
                                      QWidget* AMainWidget) {
    QWidget* host = HostOf(APage);
    if (!host) return;
    QString notice;
    {
        const TDialogScope scope(host);  // taken before the window is made, left after it is gone
        TFormZOR8OnlineUpdate dialog(host, AMeter, ReplyChannelOf(FZOR8MeterBLL));
        dialog.pSetSendFunc(fCommHandleSender(FCommHandle));
        dialog.FOnShowPrompt = [this](const QString& AText) {
            if (FOnShowPrompt) FOnShowPrompt(AText);
        };
        pRunMeterDialog(dialog);
        notice = dialog.fClosingNotice();
    }
    // A meter unplugged during the update: the window and the page are gone, so the main window
    // says why and what became of the meter's program.
    if (!notice.isEmpty())
        Prompter().Warning(AMainWidget, gComponentTitleName.FormOnlineUpdateTitle, notice);
}

void TMeterDialogs::pLoadDefaultCalibrationData(const TMeterControl& AMeter, IZOR8MeterPage* APage,
                                                QWidget* AMainWidget) {
    static const QString tag = QStringLiteral("USL.OnActionLoadDefaultCalibrationDataExecute");
    QByteArray bytes;
    QString error;
    bool ok = false;
    const QString sn = MeterTextToString(AMeter.MeterOriginalInfo.MeterSN);
    if (!sn.isEmpty()) {
        // The serial number comes from the meter: it only ever names a file in the folder.
        const QString name = SanitizeFileName(sn, QStringLiteral("NoSN")) + QStringLiteral(".dld");
        const QString path = QDir::current().filePath(CalibrationDirName() + "/" + name);
        if (QFileInfo::exists(path)) {
            ok = fReadCalibrationFile(path, bytes, error);
            // The open dialog follows: another file may be chosen.
            if (!ok) pShowDebugMsg(clr::Maroon, tag, error);
        }
    }
    if (!ok) {
        const TDialogScope scope(HostOf(APage));
        const QString path =
            Prompter().OpenFile(AMainWidget, QString(), QDir::currentPath(),
                                QStringLiteral("dld files (*.dld)|*.dld|cld files (*.cld)|*.cld"));
        // The meter left while the dialog was up: nothing to send it, no entry to bring back.
        if (!APage || !scope.fPageOpen() || path.isEmpty()) return;
        ok = fReadCalibrationFile(path, bytes, error);
        if (!ok) {
            pShowDebugMsg(clr::Red, tag, error);
            Prompter().Warning(AMainWidget, gAppMenuName.mLoadDefaultCalibrationData, error);
            return;
        }
    }
    if (FCommHandle)
        FCommHandle->pCommonSetCmd(AMeter.CommID, CALIBRATION_DATA,
                                   reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   int(bytes.size()), QStringLiteral("写入缺省校准数据指令提交."));
    // The mark is the business logic's: the acknowledgement it handles confirms the load.
    if (FZOR8MeterBLL)
        FZOR8MeterBLL->pSetMeterAppSubRunState(AMeter.CommID,
                                               AppSubRunStates::LoadDefaultCalibration);
}

void TMeterDialogs::pOpenAboutZOR(const TMeterControl& AMeter, QWidget* AMainWidget) {
    auto dialog = std::make_unique<TFormAboutZOR8>(AMainWidget);
    dialog->pSetMeterControl(AMeter);
    Prompter().ExecModal(dialog.get());
}
