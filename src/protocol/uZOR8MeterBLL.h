#pragma once
// The business logic as this program runs it: host type ZOR-Lab. The events of one meter go to
// that meter's session (IMeterEvents, through the sessions the application gives the business
// logic); what concerns no single meter is raised as TZOR8ServiceEvents. The application wires
// both: this layer knows nothing above it.

#include <QString>
#include <cstdint>
#include <functional>

#include "uMainBaseBLL.h"
#include "uMeterEvents.h"

class QObject;

// What the business logic tells the application that concerns no single meter. Each is raised
// only when set; the application wires them (the service layer, when it is given the business
// logic).
struct TZOR8ServiceEvents {
    // The start-up detection has ended (or found no device at all).
    std::function<void()> OnInitOK;
    // A meter was read again after it left firmware-update mode.
    std::function<void(const TMeterControl& AMeterControl)> OnResetMeterData;
    // A device stopped answering and was closed and taken out of the meter list; a meter that
    // had been read before (one read again after an update) loses its page.
    std::function<void(const QString& ACommID)> OnCloseMeterTable;
    // The main window is shown: its controls (found by their names) are taken.
    std::function<void(QObject* AMainForm)> OnBindData;
};

// Result of a detection of one device started on request (mode 2).
using TOnComDetectEndEvent =
    std::function<void(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult)>;

class TZOR8MeterBLL : public TMainBaseBLL {
    Q_OBJECT
public:
    explicit TZOR8MeterBLL(QObject* AOwner = nullptr);
    ~TZOR8MeterBLL() override;

    // The receivers of what concerns no single meter, and who set them (to let them go).
    void SetServiceEvents(TZOR8ServiceEvents AEvents, const QObject* AOwner = nullptr) {
        FServiceEvents = std::move(AEvents);
        FServiceOwner = AOwner;
    }
    const QObject* ServiceEventsOwner() const { return FServiceOwner; }

    // Receiver of the end of a single-device detection; set by whoever starts one.
    void SetOnComDetectEndEvent(TOnComDetectEndEvent AEvent) {
        FOnComDetectEndEvent = std::move(AEvent);
    }
    const TOnComDetectEndEvent& OnComDetectEndEvent() const { return FOnComDetectEndEvent; }

    // Hands the main window's controls over (OnBindData); once, at the first show.
    void pBindData(QObject* AMainForm);
    // True when the meter list holds ACommID; otherwise a red line naming every key of the list.
    bool fSelectCurrentByCommID(const QString& ACommID);

    // Handlers of FOnInitEndEvent and FOnDetectEndEvent.
    void OnMainInitEndEvent();
    void OnMainDetectEndEvent(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult);

private:
    void pBindEvents();

    TZOR8ServiceEvents FServiceEvents;
    const QObject* FServiceOwner = nullptr;
    TOnComDetectEndEvent FOnComDetectEndEvent;
};

// The program's business logic, created by the main window (nullptr until then).
extern TZOR8MeterBLL* gZOR8MeterBLL;
