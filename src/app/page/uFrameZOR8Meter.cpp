/*
 * Builds one meter page: a fixed-width left column with the data-file list and a hidden state
 * panel, the run-data frame filling the rest, and a pop-up menu whose only action is Delete. pInit
 * hands the list, menu and action to the run-data frame and initialises it; nearly every other
 * method forwards to that frame. Two flags follow the page's life: pInit sets it initialised,
 * pExit marks it exited and uninitialised, and pExitTable only clears initialised, so the next
 * pInit runs again either way.
 */
#include "uFrameZOR8Meter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrameZOR8Meter::TFrameZOR8Meter(QWidget* AParent) : QWidget(AParent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    PanelDataMapBack = new QWidget(this);
    PanelDataMapBack->setObjectName(QStringLiteral("PanelDataMapBack"));
    // The list column stays 180 pixels wide; the run-data frame, added with stretch 1, takes all
    // remaining width.
    PanelDataMapBack->setFixedWidth(180);
    auto* left = new QVBoxLayout(PanelDataMapBack);
    left->setContentsMargins(0, 0, 0, 0);
    ListViewDataMap = new QTreeWidget(PanelDataMapBack);
    ListViewDataMap->setObjectName(QStringLiteral("ListViewDataMap"));
    ListViewDataMap->setColumnCount(1);
    ListViewDataMap->setHeaderLabels({QStringLiteral("Data Map")});
    ListViewDataMap->header()->setSectionResizeMode(QHeaderView::Stretch);
    // No expand decorations, so the tree reads as a flat list of files.
    ListViewDataMap->setRootIsDecorated(false);
    ListViewDataMap->setUniformRowHeights(true);
    ListViewDataMap->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewDataMap->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewDataMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewDataMap->setIconSize(QSize(16, 16));
    left->addWidget(ListViewDataMap, 1);
    PanelMeterState = new QWidget(PanelDataMapBack);
    // Hidden from the start; this page never shows it.
    PanelMeterState->hide();
    left->addWidget(PanelMeterState);
    layout->addWidget(PanelDataMapBack);

    FrameZOR8RunData1 = new TFrameZOR8RunData(this);
    layout->addWidget(FrameZOR8RunData1, 1);

    PopupMenuMeter = new QMenu(this);
    NDelete = PopupMenuMeter->addAction(QStringLiteral("Delete"));
    NDelete->setObjectName(QStringLiteral("NDelete"));
}

TFrameZOR8Meter::~TFrameZOR8Meter() = default;

// ---- Lifecycle and view ---------------------------------------------------------------------

void TFrameZOR8Meter::pInit() {
    // Skips only a page that is initialised and not exited. A fresh page (FIsExit starts true) and
    // one after pExit or pExitTable (FIsInited false) are initialised again.
    if (FIsInited && !FIsExit) return;
    FIsExit = false;
    // The list, menu and action must reach the frame before its pInit, which fills the list.
    FrameZOR8RunData1->SetParentListViewDataMap(ListViewDataMap);
    FrameZOR8RunData1->SetPopupMenu(PopupMenuMeter);
    FrameZOR8RunData1->SetNDelete(NDelete);
    FrameZOR8RunData1->pInit();
    FIsInited = true;
}

void TFrameZOR8Meter::pExit() {
    FIsExit = true;
    // Cleared too, so a later pInit works even though FIsExit is reset first.
    FIsInited = false;
    FrameZOR8RunData1->pExit();
}

void TFrameZOR8Meter::pExitTable() {
    // The meter left: what it recorded is saved, and the page starts afresh for whatever meter
    // comes next, the same one plugged in again included.
    FrameZOR8RunData1->pExitTable();
    FIsInited = false;
}

void TFrameZOR8Meter::pEnterFrame() {
    FrameZOR8RunData1->pEnterFrame();
}

void TFrameZOR8Meter::pReplaceForm() {
    FrameZOR8RunData1->pReplaceForm();
}

void TFrameZOR8Meter::pFirstCheck() {
    FrameZOR8RunData1->pFirstCheck();
}

void TFrameZOR8Meter::pSetScreenShowMode(int AMode) {
    FrameZOR8RunData1->Display()->pSetScreenShowMode(AMode);
}

void TFrameZOR8Meter::pResetChannelColor(const TChanelColorDef& AColor) {
    // A copy: AColor may be the record's own, which the frame overwrites.
    const TChanelColorDef copy = AColor;
    FrameZOR8RunData1->pResetChannelColor(copy);
}

// These four check the frame pointer, although the frame is created in the constructor and the
// other forwards use it without a check.
void TFrameZOR8Meter::pOnActionOpenExecute() {
    if (FrameZOR8RunData1) FrameZOR8RunData1->pOnActionOpenExecute();
}

void TFrameZOR8Meter::pOnActionSaveExecute() {
    if (FrameZOR8RunData1) FrameZOR8RunData1->pOnActionSaveExecute();
}

void TFrameZOR8Meter::pOnActionSaveAsExecute() {
    if (FrameZOR8RunData1) FrameZOR8RunData1->pOnActionSaveAsExecute();
}

void TFrameZOR8Meter::pOnActionSaveAllExecute() {
    if (FrameZOR8RunData1) FrameZOR8RunData1->pOnActionSaveAllExecute();
}

QStringList TFrameZOR8Meter::fSaveUnsavedFiles() {
    return FrameZOR8RunData1->fSaveUnsavedFiles();
}

bool TFrameZOR8Meter::fHasUnsavedFiles() const {
    return FrameZOR8RunData1->fHasUnsavedFiles();
}

// ---- Properties -----------------------------------------------------------------------------

TZOR8CSVFileHeadList* TFrameZOR8Meter::ZOR8CSVFileHeadList() const {
    return FrameZOR8RunData1->ZOR8CSVFileHeadList();
}

void TFrameZOR8Meter::SetMeterControl(const TMeterControl& AMeterControl) {
    // The frame empties the list itself when the record is of another meter.
    FrameZOR8RunData1->SetMeterControl(AMeterControl);
}

bool TFrameZOR8Meter::fShowsMeter(const QString& ACommID) const {
    // An empty ACommID never matches, even when the page's own ID is empty too.
    return FIsInited && !FIsExit && !ACommID.isEmpty() && CommID() == ACommID;
}

void TFrameZOR8Meter::SetOnShowDebugMsg(TShowMsgEvent AEvent) {
    FOnShowDebugMsg = std::move(AEvent);
    // The relay reads FOnShowDebugMsg when a message comes and drops it if the handler is empty.
    // It captures this, which stays valid because the frame is a child of the page.
    FrameZOR8RunData1->SetOnShowDebugMsg(
        [this](TColor AColor, const QString& ACode, const QString& AText) {
            if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
        });
}

void TFrameZOR8Meter::SetUSLActionRequest(TUSLActionRequest AEvent) {
    FUSLActionRequest = std::move(AEvent);
    // The same relay pattern: the request goes to the handler stored on the page at the moment the
    // frame raises it.
    FrameZOR8RunData1->SetUSLActionRequest(
        [this](const QString& ACommID, int AActionID, bool AEnabled) {
            if (FUSLActionRequest) FUSLActionRequest(ACommID, AActionID, AEnabled);
        });
}

void TFrameZOR8Meter::SetUSLMeterRunStateRequest(TUSLMeterRunStateRequest AEvent) {
    FUSLMeterRunStateRequest = std::move(AEvent);
    FrameZOR8RunData1->SetUSLMeterRunStateRequest(
        [this](const QString& ACommID, uint8_t AMode, uint8_t AState, uint8_t ASubState) {
            if (FUSLMeterRunStateRequest)
                FUSLMeterRunStateRequest(ACommID, AMode, AState, ASubState);
        });
}

// ---- The page's meter ---------------------------------------------------------------------

void TFrameZOR8Meter::pListen(TMeterSession* ASession) {
    FrameZOR8RunData1->pListen(ASession);
}

void TFrameZOR8Meter::OnMainAddFileToMapListEvent(const QString& AFileName, int AFileState) {
    QTreeWidgetItem* item = nullptr;
    // The new list item the frame returns is not needed here.
    FrameZOR8RunData1->pAddMapZOR8CSVFile(AFileName, AFileState, item);
}

void TFrameZOR8Meter::OnMainModifyMapZOR8CSVFileStateEvent(const QString& AFileName,
                                                           int AFileState) {
    FrameZOR8RunData1->pModifyMapZOR8CSVFileState(AFileName, AFileState);
}
