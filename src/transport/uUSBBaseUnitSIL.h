#pragma once
// One opened USB HID device: its channel, a reader thread, and the writer of output reports.
//
// The reader thread blocks in poll() on the device and an eventfd, reads the reports that are
// waiting (up to 32 per pass), queues them under a mutex and wakes the main thread with a queued
// call; the main thread moves them into the USB receive queue (gReceDataQueue) and posts one
// HID_RECE_DATA to the main handle for all the reads it moved. The thread touches nothing but its
// shared state: no debug line, no widget.
//
// Without a reader thread (FReaderThread false, for tests and fuzz targets that open many devices)
// the owner calls pReadWaiting instead: the same reads, unpacking and queue, on the owner's thread.

#include <QPointer>
#include <memory>
#include <thread>

#include "uBaseUnit.h"
#include "uHidBackend.h"
#include "uTransportDef.h"
#include "uUSBDef.h"

struct TUSBReadShared;

// Opens the device path again after the reader lost it; nullptr with a reason on failure.
using TOnReopenHidChannel =
    std::function<std::shared_ptr<HidChannel>(const QString& ACommID, QString& AError)>;
// The unit can no longer be used and asks its owner to close and forget it.
using TOnRequestCloseEvent = std::function<void(const QString& ACommID)>;

class TUSBBaseUnitSIL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TUSBBaseUnitSIL(QObject* AOwner = nullptr);
    ~TUSBBaseUnitSIL() override;

    // Set by the USB layer before pInit.
    void SetMainHandle(TMainHandle AHandle) { FMainHandle = AHandle; }
    void SetChannel(std::shared_ptr<HidChannel> AChannel) { FChannel = std::move(AChannel); }
    void SetIOBufferLength(int ALength) { FIOBufferLength = ALength; }
    int IOBufferLength() const { return FIOBufferLength; }
    void SetCommID(const QString& ACommID) { FCommID = ACommID; }
    const QString& CommID() const { return FCommID; }
    void SetOnReqScanUSBList(TOnReqScanUSBList AEvent) { FOnReqScanUSBList = std::move(AEvent); }
    void SetOnReopenChannel(TOnReopenHidChannel AEvent) { FOnReopenChannel = std::move(AEvent); }
    void SetOnRequestClose(TOnRequestCloseEvent AEvent) { FOnRequestClose = std::move(AEvent); }

    // Starts the reader; false when it could not be started (nothing is left running).
    bool pInit();
    // Stops the reader (bounded wait) and releases the channel. Safe to call more than once.
    void pFreeAndNilAll();
    // Without a reader thread: takes every report waiting on the device into the receive queue and
    // handles a hang-up as the thread would. True when anything was read or reported.
    bool pReadWaiting();

    // Writes one message as output reports; bytes written in all reports, or -1.
    int fSendData(const uint8_t* AData, int ALength);
    // Writes one report; 0 or an ERR_HID_* code. AWritten: bytes the device took.
    int fHid_SendData(const uint8_t* AReport, int AReportLength, int& AWritten);

    bool fGetDevState() const { return FMyDevFound; }
    bool fGetDataInSending() const { return FDataInSending; }

    // Longest wait for one report write and for the reader to end at close (tests shorten them).
    int FWriteTimeoutMs = 1000;
    int FCloseWaitMs = 2000;
    // Set before pInit: false leaves the reads to pReadWaiting.
    bool FReaderThread = true;

    // The reader lost the device: rescan, and read again from a reopened channel, or give the
    // unit up. Runs on the main thread.
    void OnHandlePerformNetConnected();

private:
    bool pStartReader();
    void pStopReader(bool AQuiet);
    Q_INVOKABLE void pDrainThreadEvents();
    void pGiveUp();
    // Queues one read; false when there is no queue.
    bool OnHandleReceData(const TUSBReceData& AData);
    void pPostMainMessage(int AWParam, int ALParam);
    void OnHandlePerformOK(const QString& AID, const QString& AText);
    void OnHandlePerformError(const QString& AID, const QString& AText);

    QPointer<QObject> FMainHandle;
    QString FCommID;
    std::shared_ptr<HidChannel> FChannel;
    int FIOBufferLength = 0;
    bool FDataInSending = false;
    bool FMyDevFound = false;
    int32_t FNextReportID = 0;
    std::shared_ptr<TUSBReadShared> FReadShared;
    std::thread FReadThread;
    TOnReqScanUSBList FOnReqScanUSBList;
    TOnReopenHidChannel FOnReopenChannel;
    TOnRequestCloseEvent FOnRequestClose;
};
