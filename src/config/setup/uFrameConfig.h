#pragma once
// The configuration frame of the setup dialog: the settings pages of one meter (general,
// templets, channels, display, recording, trigger, and the pages of other models), the passing
// of tables between them, and the writing of what they hold as a chain of acknowledged sets.
// Nothing it collects reaches the meter's record before the meter has accepted it; a value
// that cannot be written stops the write before anything is sent, with the field named; the end
// of a write tells which blocks the meter took and which were not sent.
//
// Each page holds the block it edits, as the meter sent it, and what the user changed of it. What
// the meter holds is the program's record of it (SetMeterRecord; without one, the record the
// frame opened with), which the chains' accepted blocks reach: while the dialog is open the
// pages follow it (a block the meter pushes shows where the user has not changed it), and a
// write is built from the pages over it, so that only the blocks that then differ from what the
// meter holds now are sent. A field the user changed that the meter changed too is named, and
// the next Enter asks which goes before anything is written.

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "uBaseDef.h"
#include "uBlockFollow.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uMeterControl.h"
#include "uSetupPage.h"
#include "uSetupWriteChain.h"

class QLabel;
class QTabWidget;
class TFrameVEXRunConfig;
class TFrameZOR8Channel;
class TFrameZORChannel;
class TFrameZORDisplay;
class TFrameZORGeneral;
class TFrameZORRecording;
class TFrameZORTrigger;

class TFrameConfig : public QWidget {
    Q_OBJECT
public:
    explicit TFrameConfig(QWidget* AParent = nullptr);

    void SetHostType(int AHostType);
    void SetLanguageID(int ALanguageID);
    // The organisation name known to be in the meter, shown on the general page.
    void SetCompanyName(const QString& AName);
    const QString& OrgnizationName() const { return FOrgnizationName; }
    // Where requests go: the one-off reads and the write chain.
    void SetSendFunc(TChainSendFunc AFunc);

    void pInit();
    void pSetMeterControl(const TMeterControl& AMeterControl);
    void pExit();

    // A page's button: 1 write everything, 2 the display, 3 recording and trigger, 4 the
    // general page (the organisation name first when it changed).
    void OnBtnClick(int32_t AID);
    void pGetSpaceOfHD();
    // A frame of the meter that the chain did not take.
    void pCmdHandleEvent(const TCmdHandleData& AData);

    // What the meter holds now: the program's record of it (ARecord; nullptr while there is none),
    // else the frame's own.
    void SetMeterRecord(std::function<const TMeterControl*()> ARecord) {
        FMeterRecord = std::move(ARecord);
    }
    const TMeterControl& MeterControl() const { return fHeld(); }
    // The meter's record may have changed (a frame of the meter was handled): the pages follow
    // it, and the fields the user changed that the meter changed too are told.
    void pMeterChanged();
    // The pages, as the bits of TFollowPages; each holds what it shows of the meter.
    enum TFollowPage : unsigned {
        fpGeneral = 1,  // the sampling interval and the sensor types
        fpName = 2,
        fpTemplets = 4,
        fpChannels = 8,
        fpDisplay = 16,
        fpRecording = 32,
        fpTrigger = 64,
        fpAll = 127
    };
    // The pages follow what the meter holds now; the fields in conflict on the pages of
    // ADecide are decided by ATake (the others stay in conflict) and named when kept.
    QStringList pFollowMeter(TConflictTake ATake = TConflictTake::Keep, unsigned ADecide = fpAll);
    TSetupWriteChain* Chain() const { return FChain; }
    // The templet page writes a new sensor model library at once, through a chain of its own.
    TSensorLibWriteChain* TempletChain() const { return FrameZOR8SensorTempletData1->WriteChain(); }
    // A write of the frame or of the templet page is under way, or a set of the host that
    // must be answered before the next one goes (pAddWriteLock).
    bool IsWriting() const;
    // While AChain runs, no write of the frame starts.
    void pAddWriteLock(TRequestChain* AChain);
    // Held, the pages take no input and no write starts (the dialog waits for its meter).
    void pSetHeld(bool AHeld);
    // The pages' sensor types, parameter sets differ from what the meter holds.
    bool SensorTypeIsChanged() const;
    bool SensorCalParamsIsChanged() const;

    // Where the frame's writes tell each block the meter accepted (the meters' sessions).
    void SetAcceptedBlocks(IAcceptedBlocks* ASink);
    TShowMsgEvent FOnShowDebugMsg;
    // A line for the dialog's status: the end of a write, or why it did not start.
    std::function<void(const QString& AText, bool AIsError)> FOnStatus;
    // The report of the frame's write so far, with what the user must know besides (texts cut
    // to their fields).
    TWriteReport fWriteReport() const;
    // The push buttons of another host; not assigned by the setup dialog.
    TBtnEnterEvent FOnBtnPushDataEvent;

    QTabWidget* pcRunConfig = nullptr;
    // The fields the user changed that the meter changed too, named until decided.
    QLabel* LabelMeterChanged = nullptr;
    TFrameZORGeneral* FrameZORGeneral1 = nullptr;
    TFrameZOR8SensorTempletData* FrameZOR8SensorTempletData1 = nullptr;
    TFrameZORChannel* FrameZORChannel1 = nullptr;
    TFrameZOR8Channel* FrameZOR8Channel1 = nullptr;
    TFrameZORDisplay* FrameZORDisplay1 = nullptr;
    TFrameZORRecording* FrameZORRecording1 = nullptr;
    TFrameZORTrigger* FrameZORTrigger1 = nullptr;
    TFrameVEXRunConfig* FrameVEXRunConfig1 = nullptr;
    // Tabs in their fixed order.
    enum TTab {
        tabGeneral,
        tabTemplet,
        tabZORChannel,
        tabZOR8Channels,
        tabDisplay,
        tabRecording,
        tabTrigger,
        tabVEX
    };
    bool IsTabShown(TTab ATab) const;
    void SetCurrentTab(TTab ATab);
    TTab CurrentTab() const;

private:
    void pBuild();
    void pSetCaptions();
    void pConnectPages();
    std::vector<TSetupPage*> fPages() const;
    void pSetWriting(bool AWriting);
    // The whole configuration as the pages hold it, over what the meter holds.
    bool fCollect(TMeterControl& AWrite);
    // The recording and trigger block goes with a whole write: its trigger row follows a change
    // of channel 1 the user made, on a meter with extended functions.
    bool fExtFuncFollows() const;
    // The meter has the recording and trigger settings (and they were read from it).
    bool fHasExtFunc() const;
    static QString fNoExtFuncText();
    TZOR8ArraySensorTempletSumData fTempletsToWrite() const;
    void pConnectTables();
    void pConnectWrites();
    void pChannelOneChanged(const TZOR8ChannelRunConfigData& AData, bool AByUser);
    // False, with the user told and the field in front, when a value typed cannot be written.
    bool fRefuse(const QString& AProblem, QWidget* AWhere, TTab ATab);
    bool fCheckExtFunc();
    TExtFuncConfigData fExtFuncBlock();
    void pUpdateMeterData(bool AWriteOrgName);
    void pStartWrite(const std::function<bool()>& AStart);
    void pOnChainEnded(TChainState AState, const QString& AText);
    void pOnTempletChainProgress();
    void pOnTempletChainEnded(TChainState AState, const QString& AText);
    void pSend(uint8_t ADataType, uint8_t ACmd, uint8_t AAdd, const QByteArray& APayload,
               const QString& APrompt);
    void pShowDebugMsg(TColor AColor, const QString& ATag, const QString& AText);
    void pGuarded(const char* AStep, const std::function<void()>& AWork);
    void pOnModelLibWritten();
    void pShowTab(TTab ATab, bool AShown);
    // ---- Following the meter (uFrameConfigFollow.cpp) ----
    const TMeterControl& fHeld() const;
    QStringList pFollowTemplets(const TZOR8ArraySensorTempletSumData& ANow, TConflictTake ATake);
    QStringList pFollowTrigger(const TExtFuncConfigData& ANow, TConflictTake ATake);
    // The pages of ADecide follow the meter; a field changed by both is named and the user asked
    // which goes. False when nothing is to be written now (the user took the meter's).
    bool fDecideConflicts(unsigned ADecide);
    void pShowConflicts(const QStringList& ANames);
    // The pages an Enter of AID writes from.
    unsigned fPagesOf(int32_t AID) const;
    // The status names the blocks the meter sent short when they were read.
    void pTellShortBlocks();

    TSetupWriteChain* FChain = nullptr;
    TChainSendFunc FSend;
    // The record the dialog opened with (the meter's model and facts, and a name read since);
    // what the meter holds is the program's record (fHeld).
    TMeterControl FMeter;
    std::function<const TMeterControl*()> FMeterRecord;
    TMeterControl FFollowed;  // what the pages followed last
    // The meter's templet table the templet page's edits stand against.
    TZOR8ArraySensorTempletSumData FTempletBase{};
    // The meter's block the trigger page's row 0 stands against.
    TExtFuncConfigData FTriggerBase{};
    int FLanguageID = 2;
    QString FOrgnizationName;
    TSetupConfigPlan FRunningPlan;
    QStringList FNotes;               // of the running write
    std::vector<QWidget*> FTabPages;  // by TTab
    std::vector<QPointer<TRequestChain>> FWriteLocks;
    bool FHeld = false;
    bool FTempletWriteShown = false;  // the dialog's status was cleared for the page's own write
    std::array<QString, 8> FTabCaptions;
};
