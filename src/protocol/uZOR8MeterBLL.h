#pragma once
// The business logic as this program runs it: host type ZOR-Lab. The events of one meter go to
// that meter's listener (IMeterEvents, found by CommID); what concerns no single meter goes to the
// service layer, which lives in the application layer and is reached through IZOR8MeterUSL.

#include <QString>
#include <cstdint>
#include <functional>

#include "uMainBaseBLL.h"
#include "uMeterEvents.h"

class QObject;

// What the business logic hands to the service layer: nothing of one meter's data.
class IZOR8MeterUSL {
public:
    virtual ~IZOR8MeterUSL() = default;

    // The start-up detection has ended (or found no device at all).
    virtual void pInitOK() = 0;
    // A meter was read again after it left firmware-update mode.
    virtual void pResetMeterData(const TMeterControl& AMeterControl) = 0;
    // A device stopped answering and was closed and taken out of the meter list; a meter that
    // had been read before (one read again after an update) loses its page.
    virtual void pCloseMeterTable(const QString& ACommID) = 0;
    // Takes the main window's controls (found by their names) and sets the initial state.
    virtual void pBindData(QObject* AMainForm) = 0;
};

// Result of a detection of one device started on request (mode 2).
using TOnComDetectEndEvent =
    std::function<void(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult)>;

class TZOR8MeterBLL : public TMainBaseBLL {
    Q_OBJECT
public:
    explicit TZOR8MeterBLL(QObject* AOwner = nullptr);
    ~TZOR8MeterBLL() override;

    // The service layer (not owned). Events that reach the binding while none is set are
    // dropped.
    void SetZOR8ControlUSL(IZOR8MeterUSL* AUSL) { FZOR8ControlUSL = AUSL; }
    IZOR8MeterUSL* ZOR8ControlUSL() const { return FZOR8ControlUSL; }
    // Finds the listener of a meter's events. A meter without one, or no lookup, drops them.
    void SetMeterEvents(TMeterEventsLookup ALookup) { FMeterEvents = std::move(ALookup); }
    IMeterEvents* fMeterEvents(const QString& ACommID) const {
        return FMeterEvents ? FMeterEvents(ACommID) : nullptr;
    }

    // Receiver of the end of a single-device detection; set by whoever starts one.
    void SetOnComDetectEndEvent(TOnComDetectEndEvent AEvent) {
        FOnComDetectEndEvent = std::move(AEvent);
    }
    const TOnComDetectEndEvent& OnComDetectEndEvent() const { return FOnComDetectEndEvent; }

    // Hands the main window's controls to the service layer; once, at the first show.
    void pBindData(QObject* AMainForm);
    // True when the meter list holds ACommID (then raises FOnModifyAllDataEvent); otherwise a
    // red line naming every key of the list.
    bool fSelectCurrentByCommID(const QString& ACommID);

    // Handlers of FOnInitEndEvent and FOnDetectEndEvent.
    void OnMainInitEndEvent();
    void OnMainDetectEndEvent(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult);

private:
    void pBindEvents();

    IZOR8MeterUSL* FZOR8ControlUSL = nullptr;
    TMeterEventsLookup FMeterEvents;
    TOnComDetectEndEvent FOnComDetectEndEvent;
};

// The program's business logic, created by the main window (nullptr until then).
extern TZOR8MeterBLL* gZOR8MeterBLL;
