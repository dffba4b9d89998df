#include "uUSBBaseUnitSIL.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

#include "uCommonFunc.h"
#include "uHidReportDescriptor.h"

namespace {

const QString TAG_READ = QStringLiteral("ReadReportThread");
const QString TAG_SEND = QStringLiteral("USBBaseUnitSIL.fSendData");
const QString TAG_HID_SEND = QStringLiteral("USBSIL.fHid_SendData()");
const QString TAG_RECE = QStringLiteral("USBBaseUnitSIL.OnHandleReceData");
const QString TAG_CLOSE = QStringLiteral("USBBaseUnitSIL.pFreeAndNilAll");
const QString TAG_RECONNECT = QStringLiteral("USBBaseUnitSIL.OnHandlePerformNetConnected");

// Unexpected read errors in a row after which the device counts as lost (a fault that repeats
// would otherwise keep the reader spinning).
constexpr int MAX_READ_ERRORS_IN_A_ROW = 10;

QString ErrnoText(int AErr) {
    return QString::fromStdString(std::error_code(AErr, std::generic_category()).message());
}

bool IsDeviceGone(int AErr) {
    return AErr == ENODEV || AErr == EIO || AErr == ENXIO || AErr == EPIPE || AErr == ECONNRESET ||
           AErr == ESHUTDOWN || AErr == ENOTCONN;
}

struct TUSBThreadEvent {
    enum TKind { Log, Data, ReadError, NotConnected, Failed };
    TKind Kind = Log;
    int Code = 0;
    QString Text;
    std::unique_ptr<TUSBReceData> Record;
};

}  // namespace

// What the reader thread shares with the unit. The thread keeps its own reference, so a thread
// that did not end in time (and was let go) never touches a freed unit or a reused descriptor.
struct TUSBReadShared {
    std::shared_ptr<HidChannel> Channel;
    QString CommID;
    int WakeFd = -1;  // eventfd: the close asks the thread to end
    int32_t StartReportID = 0;

    // The reader's own state from one pass to the next, touched only by whoever reads: the
    // thread, or the owner in pReadWaiting when the unit reads without one. Kept here rather
    // than on the thread's stack so that it lives exactly as long as the channel it reads.
    std::vector<uint8_t> Buf;
    int32_t ReportID = 0;
    int ErrorsInARow = 0;
    int LostErr = 0;
    bool Lost = false;
    bool Failed = false;

    std::mutex Lock;
    std::condition_variable EndedCond;
    bool Finished = false;  // guarded by Lock; ReportID is final once it is set
    std::deque<TUSBThreadEvent> Events;
    TUSBBaseUnitSIL* WakeTarget = nullptr;  // cleared at close, before the unit can go

    ~TUSBReadShared() {
        if (WakeFd >= 0) ::close(WakeFd);
    }

    // Queues one event; the first event of an empty queue wakes the main thread.
    void Push(TUSBThreadEvent&& AEvent) {
        std::lock_guard<std::mutex> guard(Lock);
        const bool wasEmpty = Events.empty();
        Events.push_back(std::move(AEvent));
        // By name, so that the queued call is built inside Qt and this thread hands over
        // nothing but the events under the lock.
        if (wasEmpty && WakeTarget)
            QMetaObject::invokeMethod(WakeTarget, "pDrainThreadEvents", Qt::QueuedConnection);
    }

    void PushLog(const QString& AText) {
        TUSBThreadEvent e;
        e.Kind = TUSBThreadEvent::Log;
        e.Text = AText;
        Push(std::move(e));
    }
    void PushError(TUSBThreadEvent::TKind AKind, int ACode, const QString& AText) {
        TUSBThreadEvent e;
        e.Kind = AKind;
        e.Code = ACode;
        e.Text = AText;
        Push(std::move(e));
    }
};

namespace {

// One report as read (report number first) into the 65-byte layout. The count byte comes from
// the device and is clamped to the bytes actually read.
void StoreReport(TUSBReceSubData& ASub, const uint8_t* AReport, size_t ALength) {
    int count = ALength >= 2 ? AReport[1] : 0;
    count = std::min({count, int(ALength) - 2, USB_INPUT_PAYLOAD_MAX});
    count = std::max(count, 0);
    ASub.DataLength = count;
    std::copy_n(AReport + 2, count, ASub.ReceData.begin());
}

// Reads the reports waiting on the device, one read each and at most 32, into one record and
// queues it; a hang-up or a device gone marks the reader lost, errors in a row mark it failed.
void ReadWaitingReports(TUSBReadShared& S) {
    const int fd = S.Channel->fd();
    const bool numbered = S.Channel->UsesReportIDs();
    auto rec = std::make_unique<TUSBReceData>();
    rec->CommID = S.CommID;
    rec->ReportID = S.ReportID;
    int n = 0;
    while (n < USB_MAX_REPORTS_PER_READ) {
        // hidraw leaves out the report number of unnumbered reports: room for it in front.
        uint8_t* dst = numbered ? S.Buf.data() : S.Buf.data() + 1;
        const size_t room = numbered ? S.Buf.size() : S.Buf.size() - 1;
        ssize_t k = ::read(fd, dst, room);
        if (k > 0) {
            if (!numbered) {
                S.Buf[0] = 0;
                ++k;
            }
            StoreReport(rec->ReceiveData[n], S.Buf.data(), size_t(k));
            ++n;
            S.ErrorsInARow = 0;
            continue;
        }
        if (k == 0) {  // hang-up
            S.Lost = true;
            S.LostErr = ENODEV;
            break;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) break;
        if (IsDeviceGone(e)) {
            S.Lost = true;
            S.LostErr = e;
            break;
        }
        S.PushError(TUSBThreadEvent::ReadError, ERR_HID_UNKONWN,
                    QStringLiteral("ReadFile(),Error[%1]=").arg(e) + ErrnoText(e));
        if (++S.ErrorsInARow >= MAX_READ_ERRORS_IN_A_ROW) S.Failed = true;
        break;
    }
    if (n > 0) {
        rec->ReceNumber = n;
        TUSBThreadEvent ev;
        ev.Kind = TUSBThreadEvent::Data;
        ev.Record = std::move(rec);
        S.Push(std::move(ev));
        ++S.ReportID;
    }
}

// The reader's last act: its exit line, why it ended, and the end state for the owner.
void FinishReader(TUSBReadShared& S) {
    S.PushLog(QStringLiteral("ReadReportThread --> Exit!"));
    if (S.Lost)
        S.PushError(TUSBThreadEvent::NotConnected, ERR_HID_NO_LINKED_DEVICE,
                    QStringLiteral("ReadFile() -> ERROR_DEVICE_NOT_CONNECTED,Error=[") +
                        ErrnoText(S.LostErr) + QStringLiteral("],线程自行挂起."));
    if (S.Failed)
        S.PushError(
            TUSBThreadEvent::Failed, 0,
            QStringLiteral("USB接口[") + S.CommID + QStringLiteral("]读数据连续失败,不再读取."));
    {
        std::lock_guard<std::mutex> guard(S.Lock);
        S.Finished = true;
    }
    S.EndedCond.notify_all();
}

void ReadReportThreadBody(std::shared_ptr<TUSBReadShared> S) {
    const int fd = S->Channel->fd();
    while (!S->Lost && !S->Failed) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {S->WakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            const int e = errno;
            if (e == EINTR) continue;
            S->PushError(TUSBThreadEvent::ReadError, ERR_HID_OVERLAPPED_IN_READ,
                         QStringLiteral("GetOverlappedResults(),Error(%1)=").arg(e) + ErrnoText(e));
            S->Failed = true;
            break;
        }
        if (fds[1].revents) break;  // asked to end
        if (fds[0].revents & POLLIN) {
            ReadWaitingReports(*S);
            continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            S->Lost = true;
            S->LostErr = ENODEV;
        }
    }
    FinishReader(*S);
}

}  // namespace

TUSBBaseUnitSIL::TUSBBaseUnitSIL(QObject* AOwner) : TBaseUnit(AOwner) {}

TUSBBaseUnitSIL::~TUSBBaseUnitSIL() {
    // Whoever handled the debug lines may be gone already.
    FOnShowDebugMsg = nullptr;
    FMyDevFound = false;
    pStopReader(true);
}

bool TUSBBaseUnitSIL::pInit() {
    FDataInSending = false;
    if (!FChannel || FChannel->fd() < 0) {
        OnHandlePerformError(TAG_READ, QStringLiteral("USB接口[") + FCommID +
                                           QStringLiteral("]没有可用的设备句柄."));
        return false;
    }
    FMyDevFound = true;
    if (!pStartReader()) {
        FMyDevFound = false;
        return false;
    }
    return true;
}

bool TUSBBaseUnitSIL::pStartReader() {
    auto S = std::make_shared<TUSBReadShared>();
    S->Channel = FChannel;
    S->CommID = FCommID;
    S->ReportID = FNextReportID;
    S->Buf.resize(size_t(std::clamp(FChannel->InputReportLength(), USB_INPUT_REPORT_SIZE,
                                    HID_MAX_REPORT_BYTE_LENGTH)) +
                  1);
    if (!FReaderThread) {
        // Read by pReadWaiting on this thread, which drains what it queued itself.
        S->PushLog(QStringLiteral("ReadReportThread --> Start!"));
        FReadShared = S;
        return true;
    }
    S->WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (S->WakeFd < 0) {
        OnHandlePerformError(TAG_READ, QStringLiteral("eventfd(),Error=") + ErrnoText(errno));
        return false;
    }
    S->WakeTarget = this;
    S->PushLog(QStringLiteral("ReadReportThread --> Start!"));
    FReadShared = S;
    try {
        FReadThread = std::thread(ReadReportThreadBody, S);
    } catch (const std::system_error& e) {
        FReadShared.reset();
        OnHandlePerformError(TAG_READ, QStringLiteral("std::thread,Error=") + ExceptionText(e));
        return false;
    }
    return true;
}

bool TUSBBaseUnitSIL::pReadWaiting() {
    if (!FReadShared || FReadThread.joinable()) return false;
    TUSBReadShared& S = *FReadShared;
    if (!S.Finished) {  // no other thread: no lock needed
        const int fd = S.Channel->fd();
        while (!S.Lost && !S.Failed) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                const int e = errno;
                S.PushError(
                    TUSBThreadEvent::ReadError, ERR_HID_OVERLAPPED_IN_READ,
                    QStringLiteral("GetOverlappedResults(),Error(%1)=").arg(e) + ErrnoText(e));
                S.Failed = true;
            } else if (r == 0) {
                break;
            } else if (p.revents & POLLIN) {
                ReadWaitingReports(S);
            } else {
                S.Lost = true;
                S.LostErr = ENODEV;
            }
        }
        if (S.Lost || S.Failed) FinishReader(S);
    }
    const bool any = !S.Events.empty();
    pDrainThreadEvents();
    return any;
}

void TUSBBaseUnitSIL::pStopReader(bool AQuiet) {
    if (!FReadShared) return;
    std::shared_ptr<TUSBReadShared> S = std::move(FReadShared);
    {
        std::lock_guard<std::mutex> guard(S->Lock);
        S->WakeTarget = nullptr;
        S->Events.clear();
    }
    if (!FReadThread.joinable()) {  // read on the owner's thread: nothing to wait for
        FNextReportID = S->ReportID;
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(S->WakeFd, &one, sizeof one);

    if (!AQuiet) {
        pShowDebugMsg(clr::Orange, TAG_CLOSE, QStringLiteral("准备关闭线程..."));
        pShowDebugMsg(clr::Purple, TAG_CLOSE, QStringLiteral("等待线程结束消息..."));
    }
    QElapsedTimer timer;
    timer.start();
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(S->Lock);
        ended = S->EndedCond.wait_for(lock, std::chrono::milliseconds(std::max(FCloseWaitMs, 0)),
                                      [&] { return S->Finished; });
        if (ended) FNextReportID = S->ReportID;
    }
    // A thread that did not end in time keeps only its own share of the state.
    if (ended)
        FReadThread.join();
    else
        FReadThread.detach();
    if (!AQuiet) {
        pShowDebugMsg(clr::Purple, TAG_CLOSE,
                      ended ? QStringLiteral("收到线程结束消息(AppExitEvent).")
                            : QStringLiteral("WAIT_TIMEOUT."));
        pShowDebugMsg(clr::Purple, TAG_CLOSE,
                      QStringLiteral("结束操作占用时间=%1毫秒.").arg(timer.elapsed()));
        pShowDebugMsg(clr::Orange, TAG_CLOSE, QStringLiteral("线程结束,可以继续了."));
    }
}

void TUSBBaseUnitSIL::pFreeAndNilAll() {
    FMyDevFound = false;
    pStopReader(false);
    FChannel.reset();
}

void TUSBBaseUnitSIL::pDrainThreadEvents() {
    if (!FReadShared) return;
    std::deque<TUSBThreadEvent> events;
    {
        std::lock_guard<std::mutex> guard(FReadShared->Lock);
        events.swap(FReadShared->Events);
    }
    QPointer<TUSBBaseUnitSIL> self(this);
    // One HID_RECE_DATA for all the reads queued in a row: one drain of the queue takes them all.
    bool announce = false;
    auto announceQueued = [&] {
        if (announce && self) pPostMainMessage(HID_RECE_DATA, 0);
        announce = false;
    };
    for (TUSBThreadEvent& e : events) {
        if (!self || !FMyDevFound) break;
        if (e.Kind != TUSBThreadEvent::Data) announceQueued();
        switch (e.Kind) {
            case TUSBThreadEvent::Log:
                OnHandlePerformOK(TAG_READ, e.Text);
                break;
            case TUSBThreadEvent::Data:
                announce = OnHandleReceData(*e.Record) || announce;
                break;
            case TUSBThreadEvent::ReadError:
                OnHandlePerformError(TAG_READ, e.Text);
                pPostMainMessage(HID_SHOW_ERROR, e.Code);
                break;
            case TUSBThreadEvent::NotConnected:
                OnHandlePerformError(TAG_READ, e.Text);
                pPostMainMessage(HID_SHOW_ERROR, ERR_HID_NO_LINKED_DEVICE);
                OnHandlePerformNetConnected();
                break;
            case TUSBThreadEvent::Failed:
                // Reads keep failing on a present device: reopening would only repeat it.
                OnHandlePerformError(TAG_READ, e.Text);
                pGiveUp();
                return;
        }
    }
    announceQueued();
}

bool TUSBBaseUnitSIL::OnHandleReceData(const TUSBReceData& AData) {
    if (!gReceDataQueue) {
        pShowDebugMsg(clr::Red, TAG_RECE, QStringLiteral("gReceDataQueue未分配实例"));
        return false;
    }
    if (fDebugListened()) {
        if (AData.ReceNumber > 1)
            pShowDebugMsg(clr::Fuchsia, TAG_RECE,
                          QStringLiteral("多个包[%1]到来.").arg(AData.ReceNumber));
        for (int i = 0; i < AData.ReceNumber; ++i) {
            const TUSBReceSubData& sub = AData.ReceiveData[i];
            // The length only: a report may hold part of an access password.
            pShowDebugMsg(clr::Black, TAG_RECE,
                          QStringLiteral("USB接口[") + FCommID +
                              QStringLiteral("]收到数据[%1/%2]长度[%3].")
                                  .arg(i)
                                  .arg(AData.ReceNumber)
                                  .arg(sub.DataLength));
        }
    }
    gReceDataQueue->push_back(AData);
    return true;
}

void TUSBBaseUnitSIL::pPostMainMessage(int AWParam, int ALParam) {
    if (FMainHandle)
        QCoreApplication::postEvent(FMainHandle, new THidMessageEvent(AWParam, ALParam));
}

void TUSBBaseUnitSIL::OnHandlePerformOK(const QString& AID, const QString& AText) {
    if (FCommID.isEmpty()) return;
    pShowDebugMsg(clr::MoneyGreen, AID, AText);
}

void TUSBBaseUnitSIL::OnHandlePerformError(const QString& AID, const QString& AText) {
    if (FCommID.isEmpty()) return;
    pShowDebugMsg(clr::Red, AID, AText);
}

void TUSBBaseUnitSIL::OnHandlePerformNetConnected() {
    pShowDebugMsg(clr::Orange, TAG_RECONNECT, QStringLiteral("准备重新打开连接..."));
    bool present = false;
    if (FOnReqScanUSBList) FOnReqScanUSBList(FCommID, present);
    // The old reader has ended (it reported the loss as its last act).
    pStopReader(true);
    std::shared_ptr<HidChannel> channel;
    if (!present) {
        pShowDebugMsg(clr::Maroon, TAG_RECONNECT,
                      QStringLiteral("重新扫描[") + FCommID +
                          QStringLiteral("]时发现已经不存在了,不再操作."));
    } else {
        QString err;
        if (FOnReopenChannel) channel = FOnReopenChannel(FCommID, err);
        if (!channel || channel->fd() < 0) {
            channel.reset();
            pShowDebugMsg(clr::Maroon, TAG_RECONNECT,
                          QStringLiteral("重新打开CreateFile()读文件[") + FCommID +
                              QStringLiteral("]失败,不再操作.") + err);
        }
    }
    if (channel) {
        FChannel = std::move(channel);
        FIOBufferLength = FChannel->OutputReportLength();
        pShowDebugMsg(
            clr::Orange, TAG_RECONNECT,
            QStringLiteral("重新打开CreateFile()读文件[") + FCommID + QStringLiteral("]成功."));
        pShowDebugMsg(
            clr::Orange, TAG_RECONNECT,
            QStringLiteral("重新打开CreateFile()写文件[") + FCommID + QStringLiteral("]句柄成功."));
        if (pStartReader()) return;
    }
    pGiveUp();
}

void TUSBBaseUnitSIL::pGiveUp() {
    // The unit cannot read any more: its owner closes it, so that the device can be opened afresh.
    pStopReader(true);
    FMyDevFound = false;
    FChannel.reset();
    if (FOnRequestClose) FOnRequestClose(FCommID);
}

int TUSBBaseUnitSIL::fHid_SendData(const uint8_t* AReport, int AReportLength, int& AWritten) {
    AWritten = 0;
    int refusal = 0;
    if (!FMyDevFound)
        refusal = ERR_HID_DEV_NOT_FOUND;
    else if (!FChannel || FChannel->fd() < 0)
        refusal = ERR_HID_INVALID_WRITE_HANDLE;
    else if (FDataInSending)
        refusal = ERR_HID_DATA_IN_SENDING;
    if (refusal) {
        if (FMainHandle) {
            THidMessageEvent ev(HID_SEND_ERROR, 0);
            QCoreApplication::sendEvent(FMainHandle, &ev);
        }
        return refusal;
    }

    const int fd = FChannel->fd();
    FDataInSending = true;
    QElapsedTimer timer;
    timer.start();
    int err = 0;
    for (;;) {
        const ssize_t k = ::write(fd, AReport, size_t(AReportLength));
        if (k >= 0) {
            AWritten = int(k);
            if (k == AReportLength) {
                FDataInSending = false;
                return 0;
            }
            err = EIO;  // a report taken in part is a corrupted report
            break;
        }
        err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) break;
        // The device has not taken the report yet: wait, but never past the bound.
        const qint64 left = FWriteTimeoutMs - timer.elapsed();
        if (left <= 0) {
            err = ETIMEDOUT;
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, int(left)) < 0 && errno != EINTR) {
            err = errno;
            break;
        }
    }
    FDataInSending = false;
    pShowDebugMsg(clr::Red, TAG_HID_SEND,
                  QStringLiteral("Error=") + QStringLiteral("WriteFile(),Error=") + ErrnoText(err));
    return (err == EINVAL || err == ENOSYS) ? ERR_HID_INVALID_FUNCTION : ERR_HID_UNKONWN;
}

int TUSBBaseUnitSIL::fSendData(const uint8_t* AData, int ALength) {
    if (ALength < 0 || (!AData && ALength > 0)) return -1;
    // Lengths only, never the bytes: the frame layer dumps whole frames with the password blanked.
    pShowDebugMsg(clr::MoneyGreen, TAG_SEND, QStringLiteral("应发长度[%1].").arg(ALength));
    const int L = FIOBufferLength;
    if (L <= 0) return -1;
    // A report needs its number, a count and at least one payload byte.
    if (L < 3) {
        pShowDebugMsg(clr::Maroon, TAG_SEND,
                      QStringLiteral("输出报告长度[%1]不足3字节,放弃发送.").arg(L));
        return -1;
    }
    const int countWidth = L >= 255 ? 2 : 1;
    const int P = L - 1 - countWidth;
    const int n = ALength <= P ? 1 : (ALength + P - 1) / P;
    if (n > 1)
        pShowDebugMsg(
            clr::Blue, TAG_SEND,
            QStringLiteral("数据[%1]需要拆分为多个包(%2)每包(%3)发送.").arg(ALength).arg(n).arg(P));

    std::vector<uint8_t> report(static_cast<size_t>(L));
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const int offset = i * P;
        const int c = std::min(P, ALength - offset);
        std::fill(report.begin(), report.end(), 0);
        report[1] = uint8_t(c & 0xFF);
        if (countWidth == 2) report[2] = uint8_t(c >> 8);
        if (c > 0) std::copy_n(AData + offset, c, report.begin() + 1 + countWidth);
        int written = 0;
        const int code = fHid_SendData(report.data(), L, written);
        if (code != 0) return -1;  // the rest would reach the meter without this piece
        total += written;
        if (n == 1)
            pShowDebugMsg(clr::Fuchsia, TAG_SEND,
                          QStringLiteral("发送成功,长度[%1/%2].").arg(countWidth + c).arg(written));
        else
            pShowDebugMsg(clr::Fuchsia, TAG_SEND,
                          QStringLiteral("发送成功,包序号[%1]长度[%2/%3].")
                              .arg(i)
                              .arg(countWidth + c)
                              .arg(written));
    }
    return total > 0 ? total : -1;
}
