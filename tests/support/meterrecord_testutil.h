#pragma once
// Tests set up the meter list as the detection and the sessions would leave it: they may write any
// part of a listed record, which the program's own code can only through the part's key.

#include "uMeterControl.h"

struct TMeterRecordTestPeer {
    static void Put(TMeterControlList& AList, const QString& ACommID, const TMeterControl& AMeter) {
        AList.AddOrSetValue(ACommID, AMeter, TRecordKey());
    }
    static bool Remove(TMeterControlList& AList, const QString& ACommID) {
        return AList.Remove(ACommID, TLinkKey());
    }
    static void Clear(TMeterControlList& AList) {
        for (const QString& id : AList.Keys()) AList.Remove(id, TLinkKey());
    }
    // The parts of a listed record as their writers get them.
    static TMeterMirror* Mirror(TMeterControlList& AList, const QString& ACommID) {
        return AList.fMirror(ACommID, TMirrorKey());
    }
    static TMeterLinkState* Link(TMeterControlList& AList, const QString& ACommID) {
        return AList.fLinkState(ACommID, TLinkKey());
    }
    static TMeterPCValues* PC(TMeterControlList& AList, const QString& ACommID) {
        return AList.fPCValues(ACommID, TPCValuesKey());
    }
    // The whole listed record, to change in place; nullptr when there is none.
    static TMeterControl* Record(TMeterControlList& AList, const QString& ACommID) {
        return static_cast<TMeterControl*>(AList.fMirror(ACommID, TMirrorKey()));
    }
};
