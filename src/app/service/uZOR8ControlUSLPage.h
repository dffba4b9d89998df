#pragma once
// A meter page as the service layer sees it. The pages of the main window are TFrameZOR8Meter
// frames, reached through an adapter (fNewZOR8MeterPage); tests give the service layer pages of
// their own through its page factory.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uConfigDef.h"
#include "uMeterControl.h"
#include "uRecordingJournals.h"
#include "uSDFileDef.h"
#include "uSensorLibDef.h"
#include "uZOR8DownLoadChain.h"

class QWidget;
class TMeterSession;
class TTabSheet;

// A page asks for one main-window action (by its number) to be enabled or disabled.
using TUSLActionRequestFunc =
    std::function<void(const QString& ACommID, int32_t AActionID, bool AActionEnabled)>;
// A page reports its meter's run mode, run state and sub-state.
using TUSLMeterRunStateRequestFunc = std::function<void(
    const QString& ACommID, uint8_t AMeterRunMode, uint8_t ARunState, uint8_t ARunSubState)>;

class IZOR8MeterPage {
public:
    virtual ~IZOR8MeterPage() = default;

    virtual QWidget* fWidget() const = 0;

    // ---- Lifecycle and view ----
    virtual void pInit() = 0;
    virtual void pExit() = 0;
    virtual void pExitTable() = 0;
    virtual void pEnterFrame() = 0;
    virtual void pReplaceForm() = 0;
    virtual void pFirstCheck() = 0;
    // A new meter record for the page (empties its data-map list).
    virtual void SetMeterControl(const TMeterControl& AMeterControl) = 0;
    virtual void SetUSLActionRequest(TUSLActionRequestFunc AEvent) = 0;
    virtual void SetUSLMeterRunStateRequest(TUSLMeterRunStateRequestFunc AEvent) = 0;
    virtual void SetOnShowDebugMsg(TShowMsgEvent AEvent) = 0;
    // 1 curves, 2 grid, 3 digits.
    virtual void pSetScreenShowMode(int32_t AMode) = 0;
    virtual void pResetChannelColor(const TChanelColorDef& AColor) = 0;
    virtual void pOnActionOpenExecute() = 0;
    virtual void pOnActionSaveExecute() = 0;
    virtual void pOnActionSaveAsExecute() = 0;
    virtual void pOnActionSaveAllExecute() = 0;
    // Writes every file of the page that is being recorded or not saved yet, as auto-save does;
    // the names of the files written.
    virtual QStringList fSaveUnsavedFiles() = 0;
    // Where files downloaded from the meter's card go: the page's data map. A page without a
    // data map gives an empty target.
    virtual TSDDownloadChain::TTarget fDownloadTarget() { return {}; }
    // Recordings recovered from journals join the page's data map, not saved (AList emptied);
    // the names of their entries. A page without a data map takes none.
    virtual QStringList pAddRecoveredFiles(std::vector<TRecoveredRecording>& AList) {
        (void)AList;
        return {};
    }

    // ---- The page's meter ----
    // The page and its views follow the session of the meter it shows (nullptr: none).
    virtual void pListen(TMeterSession* ASession) = 0;
};

// Makes the page of tab record ARecord (0..5) on ASheet. AName is "FrameZOR8Meter1" for
// record 0, whose page the main window made at design time (a factory may take the one on the
// sheet instead of creating one), else "FrameMeter" + the tab's number. nullptr: no page.
using TZOR8MeterPageFactory = std::function<std::unique_ptr<IZOR8MeterPage>(
    int ARecord, TTabSheet* ASheet, const QString& AName)>;

// The program's pages: TFrameZOR8Meter frames filling their tab.
std::unique_ptr<IZOR8MeterPage> fNewZOR8MeterPage(int ARecord, TTabSheet* ASheet,
                                                  const QString& AName);
