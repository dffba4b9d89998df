#pragma once
// The six tab records of the main window's page control and the pages they hold: meter pages,
// USB test-device pages and the CSV-file page. It knows which record shows which CommID, makes
// a record's page (through the page factory) and frees it, sets tab captions and state images,
// shows and hides the no-meter page, and has a meter's page listen to the meter's session (the
// sessions are the detection's to open and close, not the tabs'). It stands apart from the
// service layer because it is the bookkeeping of tabs and pages alone: when a page opens or
// closes, and what the window's actions do then, is decided by the service layer.

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "uBaseUnit.h"
#include "uMainFormActions.h"
#include "uMeterSession.h"
#include "uZOR8ControlUSLPage.h"

class TPageControl;
class TTabSheet;

// Run mode and run state of a tab before its page first reports them.
inline constexpr uint8_t USL_RUN_UNKNOWN = 153;

// Tab images (indexes into the main window's state images).
namespace USLTabImages {
inline constexpr int None = -1;
inline constexpr int Update = 0;
inline constexpr int Ready = 1;
inline constexpr int Acquiring = 2;
inline constexpr int RunState2 = 3;
inline constexpr int HighSpeed = 4;
inline constexpr int CsvFile = 6;
}  // namespace USLTabImages

// One meter tab of the main window.
struct TZOR8TabControlData {
    int32_t ControlType = ControlType_NONE;
    QString CommID;  // empty while the tab is free
    uint8_t CommType = 0;
    uint8_t MeterRunMode = USL_RUN_UNKNOWN;
    uint8_t MeterRunState = USL_RUN_UNKNOWN;
    TTabSheet* ParentTabSheet = nullptr;
    std::unique_ptr<IZOR8MeterPage> FrameMeter;
    // The page's first check has been started for the meter it shows.
    bool FirstCheckDone = false;
    // Action requests of the page made while another page was in front (action -> enabled),
    // applied when it comes to the front.
    std::map<int32_t, bool> PendingActions;
};

class TMeterTabs : public TBaseUnit {
    Q_OBJECT
public:
    TMeterTabs();

    using TRecords = std::array<TZOR8TabControlData, USL_TAB_COUNT>;
    TRecords& Records() { return FRecords; }
    const TRecords& Records() const { return FRecords; }
    // The sessions the pages listen to (not owned).
    void SetSessions(const TMeterSessions* ASessions) { FSessions = ASessions; }
    TPageControl* PageControl() const { return FPageControl; }

    // How pages are made; fNewZOR8MeterPage unless replaced (before the sheets are bound).
    void SetPageFactory(TZOR8MeterPageFactory AFactory) { FPageFactory = std::move(AFactory); }
    const TZOR8MeterPageFactory& PageFactory() const { return FPageFactory; }
    // What a page asks of the service layer, and a tab sheet that came to the front.
    TUSLActionRequestFunc FOnActionRequest;
    TUSLMeterRunStateRequestFunc FOnRunStateRequest;
    std::function<void(int ARecord)> FOnTabShow;

    // The sheets handed over, each with its record (record 0 gets its page at once).
    void pBind(const TMainFormControls& AControls);
    // Lets the sheets go (their show events no longer reach the records).
    void pUnbind();

    // The page of the first record holding ACommID; nullptr when none.
    IZOR8MeterPage* fFindPage(const QString& ACommID) const;
    // Pages of every record holding ACommID.
    template <class F>
    void pForEachPage(const QString& ACommID, F&& AFunc) {
        if (ACommID.isEmpty()) return;
        for (TZOR8TabControlData& rec : FRecords)
            if (rec.CommID == ACommID && rec.FrameMeter) AFunc(*rec.FrameMeter);
    }

    // Opens (or finds) the tab of a meter; the record index, -1 when no tab is free. AIsNew
    // tells whether the record took the meter now.
    int fFindMeterTab(const TMeterControl& AMeterControl, int32_t AControlType,
                      const QString& ACaption, bool& AIsNew);
    bool fCreatePage(int AIndex, bool AWithRunStateRequest, bool AWithActionRequest);
    void pSetTabCaption(int AIndex, const QString& ACommID, uint8_t ACommType,
                        const QString& ACaption);
    QString fMeterTabCaption(int AIndex, const TMeterControl& AMeterControl) const;
    void pSetTabImageByState(int AIndex, uint8_t AMeterRunMode, uint8_t ARunState,
                             uint8_t ARunSubState);
    void pShowNoMeterPage();
    void pHideNoMeterPage();
    bool fIsNoMeterTabVisible() const;
    // Brings the record's sheet to the front (its show event makes it current).
    void pActivate(int AIndex);
    // Saves the files of a page that is about to close; says so when it wrote any.
    void pSaveBeforeClose(int AIndex, const QString& ATag);
    // Closes the page of a record (its open dialogs close and find it closed), saves its files
    // and lets its table go; nothing without a page.
    void pCloseTabPage(int AIndex, const QString& ATag);
    void pResetRecord(int AIndex);
    // A page made on record 2 for a look at the page layout (the debug pane's test button).
    void pTest();

private:
    // The page of a record listens to the session of its meter, when it has one.
    void pListenToSession(int AIndex);

    TRecords FRecords;
    QPointer<TPageControl> FPageControl;
    QPointer<TTabSheet> FTabSheetNoMeter;
    TZOR8MeterPageFactory FPageFactory;
    const TMeterSessions* FSessions = nullptr;
};
