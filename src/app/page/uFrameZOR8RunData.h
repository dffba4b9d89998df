#pragma once
// The working area of one page: what it shows is its display (TFrameZOR8RunDataViews, the views
// and panels), its files and the user's file actions are the layer below (TFrameZOR8RunDataFiles),
// and here is the meter, as its session runs it: the page shows what the session says (a recording
// opened, a sample taken, groups read back, a recording ended) and asks it for what the page needs
// (the first check, the files kept before the page goes). A page without a session (the CSV page)
// shows files only, from a data map and a record of its own. Main thread only.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uFrameZOR8RunDataFiles.h"
#include "uMeterActions.h"
#include "uMeterControl.h"
#include "uMeterEvents.h"

class TMeterSession;

class TFrameZOR8RunData : public TFrameZOR8RunDataFiles {
    Q_OBJECT
public:
    explicit TFrameZOR8RunData(QWidget* AParent = nullptr);
    ~TFrameZOR8RunData() override;

    // ---- Set-up ----------------------------------------------------------------------------

    void pInit();
    // The meter is told that the PC leaves and every file is let go, unsaved files saved first.
    void pExit();
    // The page is taken off its tab (its meter left, or the CSV page closes): files that are
    // being recorded or not saved yet are saved, then every file is let go and the next pInit
    // starts the frame afresh. Nothing is sent: the meter is gone.
    void pExitTable();
    void pEnterFrame();
    // The record of a page without a session (the CSV page); a page that shows a meter's
    // session shows the session's record again.
    void SetMeterControl(const TMeterControl& AMeterControl);
    // The meter's one record: the one the meter list holds while the page listens to the
    // session of a listed meter, which alone writes it; otherwise the page's own (the CSV page,
    // the last record seen of a meter no longer listed).
    const TMeterControl& MeterControl() const;
    QString CommID() const { return MeterControl().CommID; }

    void SetOnShowDebugMsg(TShowMsgEvent AEvent);
    void SetUSLActionRequest(TUSLActionRequest AEvent) { FUSLActionRequest = std::move(AEvent); }
    void SetUSLMeterRunStateRequest(TUSLMeterRunStateRequest AEvent) {
        FUSLMeterRunStateRequest = std::move(AEvent);
    }

    // ---- The meter -------------------------------------------------------------------------

    // The page shows the session of its meter (nullptr: none): its files, its recording and
    // what it reads back, and the state of its meter.
    void pListen(TMeterSession* ASession);
    TMeterSession* Session() const;
    // Asks the session for the first check of its newly added meter.
    void pFirstCheck();
    // What the session runs (TMeterSession::AcquisionHandleMode); 0 without a session.
    int AcquisionHandleMode() const;

    // ---- Actions ---------------------------------------------------------------------------

    void pResetChannelColor(const TChanelColorDef& AColor);
    void pReplaceForm();

    // Saves every file that is being recorded or not saved yet (a running recording is ended
    // first) as the automatic save does, each with a line; a file cut short is passed over, with
    // a line. Returns the names written. Called before the page goes away.
    QStringList fSaveUnsavedFiles();

private:
    QPointer<TMeterSession> FSession;
    // The record the session's list holds; nullptr without one.
    const TMeterControl* fListedRecord() const;
    // The data map of a page without a session, made when it is first needed.
    TMeterRecordings* fOwnFiles();
    void pForgetSession();
    // The session's files in the data-map list.
    void pListSessionFiles();
    void pUpdateActionState();
    void pRaiseActionRequest(int AActionID, bool AEnabled) const override;
    bool fRefusesSelection() const override;
    void pShowMeterInViews() override;
    void pRaiseRunStateRequest() const;
    // The meter's layout in the views, and the calibration panel's Ks from it.
    void pShowMeterRecord();

    // What the session said (uFrameZOR8RunDataSession.cpp).
    void pOnFileOpened(const QString& AName);
    void pOnFileClosed(const QString& AName);
    void pOnFileRowsChanged(const QString& AName);
    void pOnFileRenamed(const QString& AFrom, const QString& ATo);
    void pOnRecordingStarted();
    // After the views took a live sample: how many the recording holds.
    void pShowSampleCount();
    void pOnAppendDescribed(const TAddToSDFileInfo& AInfo);
    void pOnAppendProgressed();
    void pOnAppendEnded();
    void pOnPositionTaken();
    // The file being recorded, shown with its GPS button.
    void pShowRecordingPosition();
    // Everything of the meter's files let go in the page; the views cleared.
    void pReleaseFiles();

    bool FIsInited = false;
    // The record of a page without a session, and the last record seen of a meter that left.
    TMeterControl FMeterControl;
    QPointer<TMeterRecordings> FOwnFiles;
    TUSLActionRequest FUSLActionRequest;
    TUSLMeterRunStateRequest FUSLMeterRunStateRequest;
};
