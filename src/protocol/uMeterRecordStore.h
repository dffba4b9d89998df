#pragma once
// The records of the connected meters as the business logic keeps them: the meter list and the
// record of the meter being detected, changed together, one field group at a time, so that the
// two never disagree about a meter both hold.
//
// Who writes what (the parts of the record, uMeterControl.h). The link's state of every meter is
// this store's and the detection's: the store operations of that part (delay count, run state,
// sub-state, model) change the list record and the detection record alike. The mirror of a meter
// is this store's only while the detection reads the meter (its initial reads, up to the moment
// it announces the meter ready): until then the store writes the list entry whole (the entry of a
// device it opens, the defaults of a meter in update mode) and takes every block the meter
// reports. From the announcement on the mirror is the meter's session's (IMeterSessions): a block
// the meter sends goes to the session (pHandBlock), and this store changes the mirror of the
// detection record only, which is the detection's alone. The store operations of the mirror are
// therefore the business logic's own (protected): nothing above it writes a meter's blocks.
#include <QString>
#include <cstdint>

#include "uMeterControl.h"
#include "uMeterEvents.h"

class TMeterRecordStore {
public:
    // ---- Bindings --------------------------------------------------------------------------

    // The meter list (gMeterControlList in the program); not owned.
    void SetLPMeterControlList(TMeterControlList* AList) { FLPMeterControlList = AList; }
    TMeterControlList* LPMeterControlList() const { return FLPMeterControlList; }
    // The record of the meter being detected (gMeterControl in the program); not owned.
    void SetLPInitControl(TMeterControl* AInitControl) { FLPInitControl = AInitControl; }
    TMeterControl* LPInitControl() const { return FLPInitControl; }

    // Takes ACommID out of the meter list (pOnMeterRemoved follows); false when it was not there.
    bool pRemoveMeter(const QString& ACommID);

    // ---- Readers of the meter list ---------------------------------------------------------

    // A copy of the list record of ACommID; false when the list does not hold it.
    bool fGetMeterControl(const QString& ACommID, TMeterControl& AMeterControl) const;
    // The list record's MeterModel; 0 when the list does not hold ACommID.
    uint8_t fGetMeterModel(const QString& ACommID) const;

    // ---- Store operations of the link's state ----------------------------------------------
    // Each changes the list record of ACommID and the same field of the detection record when
    // that record is the same meter. A CommID held by neither, or an empty one, changes nothing.

    void pSetMeterDelayCount(const QString& ACommID, int32_t ADelayCount);
    void pSetMeterAppRunState(const QString& ACommID, int32_t AAppRunState);
    void pSetMeterAppSubRunState(const QString& ACommID, int32_t AAppSubRunState);

protected:
    // ---- Store operations of the mirror ----------------------------------------------------
    // Each changes the detection record when it is the same meter, and the list record of
    // ACommID while that meter has no session (see the head of this file). A CommID held by
    // neither, or an empty one, changes nothing.

    // The model is the link's state; models 30, 52 and 53 also go into the mirror's
    // ZOR8FactoryData, and any other model clears the legacy factory block's model.
    void pSetMeterModel(const QString& ACommID, uint8_t AMeterModel);
    // The run mode the meter reported (ALIVE): to its session when it has one.
    void pSetMeterRunMode(const QString& ACommID, uint8_t AMeterRunMode);
    void pSetMeterCurrentState(const QString& ACommID, const TZOR8MeterCurrentState& AData);
    void pSetMeterAppFileFormat(const QString& ACommID, uint8_t AAppFileFormat);
    void pSetMeterSoftVersion(const QString& ACommID, int32_t ASoftVersion);
    // Cut to the 20 bytes of the field, never inside a character.
    void pSetMeterOrgName(const QString& ACommID, const QString& AOrgName);
    // The management identifier is not kept.
    void pSetMeterManageID(const QString& ACommID, const QString& AManageID);
    void pSetMeterLanguageType(const QString& ACommID, uint8_t AMeterLanguageID);
    void pSetMeterDisplayConfigData(const QString& ACommID, const TMeterDisplayConfigData& AData);
    // Where the password goes is chosen by the list record's model (the detection record's model
    // is not consulted): 1, 21, 30, 52, 53 the identity block; 51 also the legacy factory block;
    // any other model, or a meter missing from the list, nowhere. Never logged.
    void pSetMeterPassword(const QString& ACommID, const QString& APassword);
    void pSetMeterSN(const QString& ACommID, const QString& AMeterSN);
    // Also copies board versions, firmware file format and serial number into the legacy
    // factory block, so that both agree.
    void pSetMeterOriginalInfo(const QString& ACommID, const TMeterOriginalInfo& AData);
    void pSetZOR8FactoryChannelData(const QString& ACommID,
                                    const TZOR8ArrayChannelFactoryData& AData);
    // Only the input and output channel records are kept, not their counts.
    void pSetMEROFactoryDIOChannelData(const QString& ACommID,
                                       const TMERODIOChannelFactoryData& AData);
    void pSetCommChannelFactoryData(const QString& ACommID, const TCommChannelFactoryData& AData);
    void pSetZOR8ChannelRunConfigData(const QString& ACommID,
                                      const TZOR8ArrayChannelRunConfigData& AData);
    void pSetZOR8SensorTempletData(const QString& ACommID,
                                   const TZOR8ArraySensorTempletSumData& AData);
    void pSetSensorModelLibSumData(const QString& ACommID, const TSensorModelLibSumData& AData);
    void pSetSensorCalParamSum(const QString& ACommID, const TSensorCalParamSum& AData);
    void pSetSensorUnitClassSumData(const QString& ACommID, const TSensorUnitClassSumData& AData);
    void pSetSensorTypeSumData(const QString& ACommID, const TSensorTypeSumData& AData);
    void pSetExtFuncConfigData(const QString& ACommID, const TExtFuncConfigData& AData);
    void pSetMeterRunParamData(const QString& ACommID, const TMeterRunParamDefData& AData);
    void pSetMeterCommParamData(const QString& ACommID, const TMeterCommParamData& AData);
    void pSetCalculationFormulaData(const QString& ACommID, const TCalculationFormulaData& AData);
    void pSetMeterBattaryLevel(const QString& ACommID, const TMeterBattaryLevel& AData);
    void pSetMeterGPSData(const QString& ACommID, const TMeterGPSData& AData);
    // Only BiasSeconds is kept, as the meter's MeterUTCBiasSeconds.
    void pSetMeterUTCBias(const QString& ACommID, const TMeterUTCData& AData);
    void pSetNUXChannelConfigData(const QString& ACommID, const TNUXChannelConfigData& AData);
    void pSetVEXRunConfigData(const QString& ACommID, const TVEXRunConfigData& AData);

    // A block the meter reported, kept as the meter's record keeps it (fFoldIntoRecord).
    template <class T>
    void pStoreBlock(const QString& ACommID, const T& AData) {
        pStoreMirror(ACommID, [&](TMeterMirror& m) { fFoldIntoRecord(m, AData); });
    }

    // A checked block of ACommID goes to its session, which alone keeps it in the listed record
    // (the detection record takes it here); while the meter has no session this store keeps it.
    template <class T>
    void pHandBlock(const QString& ACommID, const T& ARecord) {
        pStoreBlock(ACommID, ARecord);
        if (IMeterEvents* meter = fSessionOf(ACommID)) pTell(*meter, ARecord);
    }
    // How much of a block the meter sent: handed as a record (marking the block short, or
    // clearing its mark) only when it came short or was marked short before, so that a meter
    // that sends whole blocks hears of nothing more.
    void pHandBlockLength(const QString& ACommID, const TBlockLength& ALength) {
        const auto marked = [&](const TMeterControl* AMeter) {
            return AMeter && AMeter->CommID == ACommID && AMeter->ShortBlocks.count(ALength.Cmd);
        };
        const TMeterControl* listed =
            FLPMeterControlList ? FLPMeterControlList->Find(ACommID) : nullptr;
        if (ALength.Sent < ALength.Whole || marked(listed) || marked(FLPInitControl))
            pHandBlock(ACommID, ALength);
    }
    // A record the store does not keep: to the meter's session only.
    template <class T>
    void pTellMeter(const QString& ACommID, const T& ARecord) {
        if (IMeterEvents* meter = fSessionOf(ACommID)) pTell(*meter, ARecord);
    }
    // How a record reaches a session: the blocks that reshape the whole record by their own
    // event, every other record as a pushed record.
    static void pTell(IMeterEvents& AMeter, const TZOR8ArrayChannelRunConfigData& AData) {
        AMeter.pChannelConfigRead(AData);
    }
    static void pTell(IMeterEvents& AMeter, const TZOR8ArraySensorTempletSumData& AData) {
        AMeter.pSensorTempletRead(AData);
    }
    static void pTell(IMeterEvents& AMeter, const TSensorTypeSumData& AData) {
        AMeter.pSensorTypesRead(AData);
    }
    template <class T>
    static void pTell(IMeterEvents& AMeter, const T& ARecord) {
        AMeter.pRecordPushed(TPushedRecord(ARecord));
    }

    // Held as a part of the business logic, never deleted through this type.
    ~TMeterRecordStore() = default;
    // A meter left the meter list.
    virtual void pOnMeterRemoved(const QString& ACommID) { Q_UNUSED(ACommID); }
    // The session of ACommID's events; nullptr while it has none.
    virtual IMeterEvents* fSessionOf(const QString& ACommID) const {
        Q_UNUSED(ACommID);
        return nullptr;
    }

    // The store pattern, part by part: AChange is applied to the list record of ACommID (in
    // place) and to the detection record when it is the same meter; the list record's mirror
    // only while the meter has no session.
    template <class TChange>
    void pStoreLinkState(const QString& ACommID, TChange&& AChange);
    template <class TChange>
    void pStoreMirror(const QString& ACommID, TChange&& AChange);
    // The detection record alone.
    template <class TChange>
    void pStoreDetectionRecord(const QString& ACommID, TChange&& AChange) {
        if (!ACommID.isEmpty() && FLPInitControl && FLPInitControl->CommID == ACommID)
            AChange(*FLPInitControl);
    }

    TMeterControl* FLPInitControl = nullptr;
    TMeterControlList* FLPMeterControlList = nullptr;

    // The detection opens entries and reads meters; the checks keep what they checked.
    friend class TMeterDetection;
    friend class TReceivedBlockCheck;
    friend struct TMeterRecordTestPeer;
};

template <class TChange>
void TMeterRecordStore::pStoreLinkState(const QString& ACommID, TChange&& AChange) {
    // An empty CommID names no meter: the idle detection record has an empty CommID too.
    if (ACommID.isEmpty()) return;
    if (FLPMeterControlList)
        if (TMeterLinkState* stored = FLPMeterControlList->fLinkState(ACommID, TLinkKey()))
            AChange(*stored);
    pStoreDetectionRecord(ACommID, AChange);
}

template <class TChange>
void TMeterRecordStore::pStoreMirror(const QString& ACommID, TChange&& AChange) {
    if (ACommID.isEmpty()) return;
    if (FLPMeterControlList && !fSessionOf(ACommID))
        if (TMeterMirror* stored = FLPMeterControlList->fMirror(ACommID, TMirrorKey()))
            AChange(*stored);
    pStoreDetectionRecord(ACommID, AChange);
}
