#pragma once
// The business logic as this program runs it: host type ZOR-Lab, and the events that matter to
// the user interface passed to the service layer. The service layer lives in the application
// layer, so it is reached through IZOR8MeterUSL, which it implements and registers here.

#include <QString>
#include <cstdint>
#include <functional>

#include "uMainBaseBLL.h"

class QObject;

// What the business logic hands to the service layer. Records are valid only during the call.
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

    virtual void pHandleZOR8ArrayChannelRunConfigData(
        const QString& ACommID, const TZOR8ArrayChannelRunConfigData& AData) = 0;
    virtual void pHandleZOR8ArraySensorTempletData(const QString& ACommID,
                                                   const TZOR8ArraySensorTempletSumData& AData) = 0;
    virtual void pHandleSensorTypeSumData(const QString& ACommID,
                                          const TSensorTypeSumData& AData) = 0;
    virtual void pHandleZOR8RealData(const QString& ACommID, const TZOR8SendRealData& AData) = 0;
    virtual void pHandleMeterPushRunStateEvent(const QString& ACommID,
                                               const TZOR8MeterCurrentState& AData) = 0;
    virtual void pHandleReadSDFileDataResultEvent(const QString& ACommID,
                                                  const TSDFileRealDataResult& AData) = 0;
    virtual void pNewRealData(const QString& ACommID, const TMeterStartData& AData) = 0;
    virtual void pStopRealData(const QString& ACommID, const TMeterStopData& AData) = 0;
    virtual void pHandleMeterGPSDataEvent(const QString& ACommID, const TMeterGPSData& AData) = 0;
    virtual void pHandleMeterBattaryLevelEvent(const QString& ACommID,
                                               const TMeterBattaryLevel& AData) = 0;
    virtual void pHandleMeterUTCEvent(const QString& ACommID, const TMeterUTCData& AData) = 0;
    virtual void pHandleAddToMeterReturnDataEvent(const QString& ACommID,
                                                  const TAddToMeterReturnData& AData) = 0;
    virtual void pHandleMeterDisplayConfigData(const QString& ACommID,
                                               const TMeterDisplayConfigData& AData) = 0;
    virtual void pHandleExtFuncConfigData(const QString& ACommID,
                                          const TExtFuncConfigData& AData) = 0;
    virtual void pHandlePushAppState(const QString& ACommID, uint8_t AAppState) = 0;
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
    TOnComDetectEndEvent FOnComDetectEndEvent;
};

// The program's business logic, created by the main window (nullptr until then).
extern TZOR8MeterBLL* gZOR8MeterBLL;
