/*
 * Manages a fixed set of USL_TAB_COUNT meter tab records in FRecords. Each record ties a comm ID
 * to a tab sheet and to a meter page made by FPageFactory. pBind must run first: it takes the page
 * control and sheets, clears every record's comm ID, makes record 0's page, and routes each
 * sheet's OnShow to FOnTabShow with its index. fFindMeterTab returns the record already holding a
 * comm ID or claims the first free one, and pResetRecord empties a record again. Pages send their
 * action and run-state requests and debug messages back through callbacks forwarded to
 * FOnActionRequest, FOnRunStateRequest and pShowDebugMsg.
 */
#include "uMeterTabs.h"

#include <QPointer>

#include "uAppDataDef.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uPageLife.h"
#include "uProtocolDef.h"
#include "uPublic.h"

namespace {
// A name from the meter shown as one line of plain text.
QString PlainCaptionText(QString AText) {
    // Each control character, such as a newline or a tab, becomes a space, so a name from the
    // meter stays on one caption line.
    for (QChar& c : AText)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return AText;
}
}  // namespace

TMeterTabs::TMeterTabs() {
    // Every page creation below goes through FPageFactory and checks it for null first.
    FPageFactory = fNewZOR8MeterPage;
}

// Clears each sheet's OnShow so no handler that captured this runs after unbinding.
void TMeterTabs::pUnbind() {
    for (TZOR8TabControlData& rec : FRecords)
        if (rec.ParentTabSheet) rec.ParentTabSheet->OnShow = nullptr;
}

// AIndex is not range-checked: callers must pass 0 to USL_TAB_COUNT - 1.
void TMeterTabs::pActivate(int AIndex) {
    TTabSheet* sheet = FRecords[AIndex].ParentTabSheet;
    if (FPageControl && sheet) FPageControl->SetActivePage(sheet);
}

void TMeterTabs::pBind(const TMainFormControls& AControls) {
    const TMainFormControls& c = AControls;
    FPageControl = c.PageControl;
    FTabSheetNoMeter = c.TabSheetNoMeter;
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FRecords[k];
        // Clearing the comm ID frees the record for fFindMeterTab while keeping any page it
        // already has.
        rec.CommID.clear();
        rec.ParentTabSheet = c.TabSheetMeter[k];
        // Only record 0's page is made here; the others are made on demand by fCreatePage.
        if (k == 0 && !rec.FrameMeter && FPageFactory && rec.ParentTabSheet)
            rec.FrameMeter = FPageFactory(0, rec.ParentTabSheet, QStringLiteral("FrameZOR8Meter1"));
        if (rec.ParentTabSheet) {
            rec.ParentTabSheet->SetImageIndex(USLTabImages::None);
            // k is captured by value, so each sheet reports its own index.
            rec.ParentTabSheet->OnShow = [this, k](TTabSheet*) {
                if (FOnTabShow) FOnTabShow(k);
            };
        }
    }
}

// For example, mode APP with state 1 and sub-state 2 gives HighSpeed, and sub-state 0 gives
// Acquiring. Other modes, or states above 2, keep the current image. SetImageIndex is called only
// when the image changes.
void TMeterTabs::pSetTabImageByState(int AIndex, uint8_t AMeterRunMode, uint8_t ARunState,
                                     uint8_t ARunSubState) {
    TTabSheet* sheet = FRecords[AIndex].ParentTabSheet;
    if (!sheet) return;
    int image = sheet->ImageIndex();
    if (AMeterRunMode == METER_RUN_MODE_UPDATE) {
        image = USLTabImages::Update;
    } else if (AMeterRunMode == METER_RUN_MODE_APP) {
        if (ARunState == 0)
            image = USLTabImages::Ready;
        else if (ARunState == 1)
            image = ARunSubState == 2 ? USLTabImages::HighSpeed : USLTabImages::Acquiring;
        else if (ARunState == 2)
            image = USLTabImages::RunState2;
    }
    if (image != sheet->ImageIndex()) sheet->SetImageIndex(image);
}

bool TMeterTabs::fIsNoMeterTabVisible() const {
    return FTabSheetNoMeter && FTabSheetNoMeter->TabVisible();
}

void TMeterTabs::pShowNoMeterPage() {
    if (!FTabSheetNoMeter) return;
    FTabSheetNoMeter->SetTabVisible(true);
    if (FPageControl) FPageControl->SetActivePage(FTabSheetNoMeter);
}

void TMeterTabs::pHideNoMeterPage() {
    if (FTabSheetNoMeter) FTabSheetNoMeter->SetTabVisible(false);
}

// For example, an empty model at index 2 gives "Meter (3)". Otherwise the caption is the model
// followed by the organisation name in parentheses, with control characters made spaces.
QString TMeterTabs::fMeterTabCaption(int AIndex, const TMeterControl& AMeterControl) const {
    const QString model = MeterModelToStr(AMeterControl.MeterModel);
    if (model.isEmpty()) return QStringLiteral("Meter (") + QString::number(AIndex + 1) + ")";
    return PlainCaptionText(model + "(" +
                            MeterTextToString(AMeterControl.ZOR8MeterCurrentState.OrgName) + ")");
}

// The comm ID, type and session binding are set even when the sheet is missing; only the caption
// and visibility need the sheet.
void TMeterTabs::pSetTabCaption(int AIndex, const QString& ACommID, uint8_t ACommType,
                                const QString& ACaption) {
    TZOR8TabControlData& rec = FRecords[AIndex];
    rec.CommID = ACommID;
    rec.CommType = ACommType;
    pListenToSession(AIndex);
    if (!rec.ParentTabSheet) return;
    rec.ParentTabSheet->SetCaption(ACaption);
    rec.ParentTabSheet->SetTabVisible(true);
}

// Returns false only when the record has no page and none can be made.
bool TMeterTabs::fCreatePage(int AIndex, bool AWithRunStateRequest, bool AWithActionRequest) {
    TZOR8TabControlData& rec = FRecords[AIndex];
    if (!rec.FrameMeter) {
        if (!FPageFactory || !rec.ParentTabSheet) return false;
        // Index 0 is named "FrameZOR8Meter1", and index 3 is named "FrameMeter4".
        const QString name = AIndex == 0
                                 ? QStringLiteral("FrameZOR8Meter1")
                                 : QStringLiteral("FrameMeter") + QString::number(AIndex + 1);
        rec.FrameMeter = FPageFactory(AIndex, rec.ParentTabSheet, name);
        if (!rec.FrameMeter) return false;
        // The guard makes a debug message that arrives after this object is destroyed do nothing.
        QPointer<TMeterTabs> self(this);
        rec.FrameMeter->SetOnShowDebugMsg([self](TColor c, const QString& t, const QString& m) {
            if (self) self->pShowDebugMsg(c, t, m);
        });
    }
    // The requests follow the kind of page the record holds now, whether its page was made
    // now or is reused (the page of record 0 always exists).
    if (AWithActionRequest)
        rec.FrameMeter->SetUSLActionRequest(
            [this](const QString& id, int32_t action, bool enabled) {
                if (FOnActionRequest) FOnActionRequest(id, action, enabled);
            });
    else
        rec.FrameMeter->SetUSLActionRequest(nullptr);
    if (AWithRunStateRequest)
        rec.FrameMeter->SetUSLMeterRunStateRequest(
            [this](const QString& id, uint8_t mode, uint8_t state, uint8_t sub) {
                if (FOnRunStateRequest) FOnRunStateRequest(id, mode, state, sub);
            });
    else
        rec.FrameMeter->SetUSLMeterRunStateRequest(nullptr);
    return true;
}

// A non-empty comm ID that a record already holds returns that index with AIsNew false. Otherwise
// the first record with an empty comm ID is claimed, its run mode and state are reset, and AIsNew
// is set true. Returns -1 when all records are taken or the page cannot be made.
int TMeterTabs::fFindMeterTab(const TMeterControl& AMeterControl, int32_t AControlType,
                              const QString& ACaption, bool& AIsNew) {
    AIsNew = false;
    const bool isMeter = AControlType == ControlType_METER;
    if (!AMeterControl.CommID.isEmpty()) {
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            if (FRecords[k].CommID != AMeterControl.CommID) continue;
            pSetTabCaption(k, AMeterControl.CommID, AMeterControl.CommType,
                           isMeter ? fMeterTabCaption(k, AMeterControl) : ACaption);
            return k;
        }
    }
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FRecords[k];
        if (!rec.CommID.isEmpty()) continue;
        // For a non-meter page both requests are passed false, so a reused page loses the request
        // callbacks it had.
        if (!fCreatePage(k, isMeter, isMeter)) {
            pShowDebugMsg(clr::Red, QStringLiteral("USL.fFindMeterTab"),
                          QStringLiteral("无法创建仪表[") + AMeterControl.CommID + "]的显示页.");
            return -1;
        }
        rec.MeterRunMode = USL_RUN_UNKNOWN;
        rec.MeterRunState = USL_RUN_UNKNOWN;
        rec.FirstCheckDone = false;
        AIsNew = true;
        pSetTabCaption(k, AMeterControl.CommID, AMeterControl.CommType,
                       isMeter ? fMeterTabCaption(k, AMeterControl) : ACaption);
        return k;
    }
    return -1;
}

// Returns the first record that matches and has a page.
IZOR8MeterPage* TMeterTabs::fFindPage(const QString& ACommID) const {
    if (ACommID.isEmpty()) return nullptr;
    for (const TZOR8TabControlData& rec : FRecords)
        if (rec.CommID == ACommID && rec.FrameMeter) return rec.FrameMeter.get();
    return nullptr;
}

// The session is looked up by the record's current comm ID. With no FSessions or no match, null
// detaches the page.
void TMeterTabs::pListenToSession(int AIndex) {
    TZOR8TabControlData& rec = FRecords[AIndex];
    if (rec.FrameMeter) rec.FrameMeter->pListen(FSessions ? FSessions->fFind(rec.CommID) : nullptr);
}

// The page's session is detached before the ID is cleared. The page itself and the tab's
// visibility are left as they are.
void TMeterTabs::pResetRecord(int AIndex) {
    TZOR8TabControlData& rec = FRecords[AIndex];
    if (rec.FrameMeter) rec.FrameMeter->pListen(nullptr);
    rec.CommID.clear();
    rec.CommType = 0;
    rec.ControlType = ControlType_NONE;
    rec.MeterRunMode = USL_RUN_UNKNOWN;
    rec.MeterRunState = USL_RUN_UNKNOWN;
    rec.FirstCheckDone = false;
    rec.PendingActions.clear();
    if (rec.ParentTabSheet) {
        rec.ParentTabSheet->SetCaption(QString());
        rec.ParentTabSheet->SetImageIndex(USLTabImages::None);
    }
}

// A message is logged only when the page reports that it saved files.
void TMeterTabs::pSaveBeforeClose(int AIndex, const QString& ATag) {
    TZOR8TabControlData& rec = FRecords[AIndex];
    if (!rec.FrameMeter) return;
    const QStringList saved = rec.FrameMeter->fSaveUnsavedFiles();
    if (saved.isEmpty()) return;
    pShowDebugMsg(clr::Orange, ATag,
                  QStringLiteral("仪表[") + rec.CommID +
                      QStringLiteral("]显示页关闭前保存了数据文件[") + saved.join(",") + "].");
}

// The page is closed first, then its unsaved files are saved, then pExitTable runs. The record
// keeps its comm ID.
void TMeterTabs::pCloseTabPage(int AIndex, const QString& ATag) {
    TZOR8TabControlData& rec = FRecords[AIndex];
    if (!rec.FrameMeter) return;
    pClosePage(rec.FrameMeter->fWidget());
    pSaveBeforeClose(AIndex, ATag);
    rec.FrameMeter->pExitTable();
}

// A page is made on record 2 only when it has none and both its sheet and the factory exist.
void TMeterTabs::pTest() {
    pShowDebugMsg(clr::Blue, QStringLiteral("ZOR8ControlUSL.pTest"), QStringLiteral("测试"));
    TZOR8TabControlData& rec = FRecords[2];
    if (rec.FrameMeter || !rec.ParentTabSheet || !FPageFactory) return;
    rec.ParentTabSheet->SetTabVisible(true);
    rec.FrameMeter = FPageFactory(2, rec.ParentTabSheet, QStringLiteral("FrameMeter3"));
    if (rec.FrameMeter) rec.FrameMeter->pInit();
}
