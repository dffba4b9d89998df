#pragma once
// The session of one connected meter, below its page and free of widgets: every event of the
// meter arrives here, the meter's record is kept here, and the page and its views listen to the
// signals. The record is stored in the program's meter list, of which the session is the one
// writer of its meter's entry for what the meter sends.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "uBaseUnit.h"
#include "uMeterEvents.h"

class TMeterDataHandleBLL;
class TMeterFirstCheck;
class TMeterRecordings;
class TRecordingAppendChain;

class TMeterSession : public TBaseUnit, public IMeterEvents {
    Q_OBJECT
public:
    // AList: the meter list holding the record (not owned); AHandler: keeps the record's blocks
    // consistent with each other (not owned; may be missing).
    TMeterSession(const QString& ACommID, TMeterControlList* AList, TMeterDataHandleBLL* AHandler,
                  QObject* AParent = nullptr);
    ~TMeterSession() override;

    const QString& CommID() const { return FCommID; }

    // The meter's recordings and its two exchanges, made with the session and gone with it.
    TMeterRecordings* Recordings() const { return FRecordings; }
    TRecordingAppendChain* AppendChain() const { return FAppendChain; }
    TMeterFirstCheck* FirstCheck() const { return FFirstCheck; }
    // They serve one page at a time: false while another holder has them. A holder that is
    // destroyed gives them back by itself.
    bool fLend(QObject* AHolder);
    void pGiveBack(QObject* AHolder);
    void SetMeterControlList(TMeterControlList* AList) { FList = AList; }
    void SetMeterDataHandleBLL(TMeterDataHandleBLL* AHandler) { FHandler = AHandler; }
    // The meter's record; false (and AMeter left alone) while the list does not hold it.
    bool fRecord(TMeterControl& AMeter) const;
    // The listed record itself; nullptr while the list does not hold it. Read it at once: the
    // entry goes when the meter is removed.
    const TMeterControl* fStored() const;
    // A record about to be stored whole over the listed one (a detection read the meter anew)
    // takes the run state of the recording this session saw start and not yet end: a block read
    // before the start must not end it.
    void pKeepRunState(TMeterControl& AMeter) const;

    void pSampleArrived(const TZOR8SendRealData& AData) override;
    void pRecordingStarted(const TMeterStartData& AData) override;
    void pRecordingEnded(const TMeterStopData& AData) override;
    void pChannelConfigRead(const TZOR8ArrayChannelRunConfigData& AData) override;
    void pSensorTempletRead(const TZOR8ArraySensorTempletSumData& AData) override;
    void pSensorTypesRead(const TSensorTypeSumData& AData) override;
    void pRecordPushed(const TPushedRecord& ARecord) override;

    // Values a dialog wrote and the meter acknowledged: the record takes them and the page is
    // told. A meter the list does not hold changes nothing and is told nothing.
    // The name is kept as the record keeps it (19 bytes and a closing zero). The business logic
    // may already have taken the meter's echo of it from the acknowledgement: the record then
    // holds it already and is not written again.
    void pMeterNameAcknowledged(const QString& AName);
    void pSampleRateAcknowledged(const TZOR8SampleRate& AData);
    void pSensorCalParamsAcknowledged(const TSensorCalParamSum& AData);
    // Kept in the record only: no view shows the library.
    void pSensorModelLibAcknowledged(const TSensorModelLibSumData& AData);

signals:
    void sampleAdded(const TZOR8SendRealData& AData);
    void recordingStarted(const TMeterStartData& AData);
    void recordingEnded(const TMeterStopData& AData);
    // The record was reshaped by a block the meter sent: the page takes it whole.
    void recordChanged(const TMeterControl& AMeter);
    void recordPushed(const TPushedRecord& ARecord);
    // One acknowledged value, as the record now holds it.
    void meterNameChanged(const QString& AName);
    void sampleRateChanged(const TZOR8SampleRate& AData);
    void sensorCalParamsChanged(const TSensorCalParamSum& AData);
    // A sample found the record not acquiring: the record now says it acquires.
    void runStateChanged();
    // From the destructor, while the recordings and exchanges still live: a holder lets them go
    // before they are destroyed.
    void closing();

private:
    // The listed record, changed in place by AChange (no copy of the whole record); nullptr, and
    // nothing changed, when the list does not hold it.
    template <class TChange>
    TMeterControl* fChangeRecord(TChange&& AChange);
    // What the page takes whole: a copy, so that a listener that changes the list holds its own.
    void pRaiseRecordChanged(const TMeterControl& AStored);
    // The acquisition state of the listed record moved from AFrom to ATo (a record in another
    // state keeps it); logged under ATag.
    void pMoveRunState(uint8_t AFrom, uint8_t ATo, const QString& ATag, const QString& AText);

    QString FCommID;
    TMeterControlList* FList;
    TMeterDataHandleBLL* FHandler;
    // Children of the session, so that they are destroyed after closing() is emitted.
    TMeterRecordings* const FRecordings;
    TRecordingAppendChain* const FAppendChain;
    TMeterFirstCheck* const FFirstCheck;
    QPointer<QObject> FHolder;
    // From the start of a recording to its end: the run state and sub-state it runs in.
    struct TRunning {
        uint8_t RunState;
        uint8_t SubState;
    };
    std::optional<TRunning> FRunning;
};

// The sessions of the connected meters, by CommID: opened when the detection announces a meter
// ready, closed when it leaves the meter list (IMeterSessions), whatever pages show them.
class TMeterSessions : public IMeterSessions {
public:
    TMeterSessions(TMeterControlList* AList, TMeterDataHandleBLL* AHandler)
        : FList(AList), FHandler(AHandler) {}
    ~TMeterSessions() override;

    // Also for the sessions open now.
    void SetMeterControlList(TMeterControlList* AList) {
        FList = AList;
        for (auto& [id, session] : FSessions) session->SetMeterControlList(AList);
    }
    void SetMeterDataHandleBLL(TMeterDataHandleBLL* AHandler) {
        FHandler = AHandler;
        for (auto& [id, session] : FSessions) session->SetMeterDataHandleBLL(AHandler);
    }
    void SetOnShowDebugMsg(TShowMsgEvent AEvent) { FOnShowDebugMsg = std::move(AEvent); }
    // Called before a meter's session closes: whoever shows the meter lets it go first.
    void SetOnClosing(std::function<void(const QString& ACommID)> AEvent) {
        FOnClosing = std::move(AEvent);
    }

    // The session of ACommID, made when there is none; nullptr for an empty CommID.
    TMeterSession* fOpen(const QString& ACommID);
    // nullptr when ACommID has none.
    TMeterSession* fFind(const QString& ACommID) const;
    // Its listeners are let go with it.
    void pClose(const QString& ACommID);
    int fCount() const { return int(FSessions.size()); }

    IMeterEvents* fMeterEvents(const QString& ACommID) override { return fFind(ACommID); }
    void pMeterListed(const QString& ACommID) override { fOpen(ACommID); }
    void pMeterLeft(const QString& ACommID) override { pClose(ACommID); }

private:
    using TMap = std::map<QString, std::unique_ptr<TMeterSession>>;
    void pTakeOut(TMap::iterator AIt);

    TMeterControlList* FList;
    TMeterDataHandleBLL* FHandler;
    TShowMsgEvent FOnShowDebugMsg;
    std::function<void(const QString& ACommID)> FOnClosing;
    TMap FSessions;
};
