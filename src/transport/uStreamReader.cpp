/*
 * Drains a stream device on demand. pReadAll reads whatever is waiting in blocks of at most
 * FMaxReadBytes, logs each block's length through the owning unit and hands the block to the
 * receiver set at that moment. FReading turns away a nested call, and the QPointers to the unit
 * and the device end the loop once a receiver frees either of them.
 */
#include "uStreamReader.h"

#include <QPointer>
#include <exception>
#include <vector>

#include "uCommonFunc.h"
#include "uReceivePath.h"

TStreamReader::TStreamReader(TBaseUnit& AUnit, int AMaxReadBytes, QString ATag,
                             QString (*ABlockText)(int ACount))
    : FUnit(AUnit), FMaxReadBytes(AMaxReadBytes), FTag(std::move(ATag)), FBlockText(ABlockText) {}

void TStreamReader::pReadAll(QIODevice* ADevice, const QString& ACommID) {
    if (FReading || !ADevice) return;
    FReading = true;
    const TReceivePathScope receivePath;
    // A receiver may close the port and free its unit, and this reader with it.
    QPointer<TBaseUnit> unit(&FUnit);
    QPointer<QIODevice> device(ADevice);
    // Copied because ACommID and FTag may belong to the unit, which a receiver can free in the
    // middle of the loop.
    const QString commID = ACommID;
    const QString tag = FTag;
    std::vector<uint8_t> buf(static_cast<size_t>(FMaxReadBytes));
    while (unit && device && device->isOpen()) {
        const qint64 waiting = device->bytesAvailable();
        if (waiting <= 0) break;
        const int n = static_cast<int>(std::min<qint64>(waiting, FMaxReadBytes));
        const qint64 got = device->read(reinterpret_cast<char*>(buf.data()), n);
        if (got <= 0) break;
        const int count = static_cast<int>(got);
        FUnit.pShowDebugMsg(clr::Black, tag, FBlockText(count));
        // Copied for each block, so that a receiver that replaces or clears FReceiver does not
        // destroy the function while it is still running.
        TCommReceiveEvent receiver = FReceiver;
        if (!receiver) continue;
        try {
            receiver(buf.data(), count, commID);
        } catch (const std::exception& e) {
            if (unit) FUnit.pShowDebugMsg(clr::Red, tag, "消息处理失败,e.msg=" + ExceptionText(e));
        } catch (...) {
            if (unit) FUnit.pShowDebugMsg(clr::Red, tag, QStringLiteral("消息处理失败,e.msg="));
        }
    }
    // Only touched while the unit lives, since the reader goes with it.
    if (unit) FReading = false;
}
