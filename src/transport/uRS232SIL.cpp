#include "uRS232SIL.h"

#include <algorithm>
#include <exception>

#include "uCommonFunc.h"

TRS232SIL::TRS232SIL(QObject* AOwner) : TBaseUnit(AOwner), FParaentComponent(AOwner) {}

TRS232SIL::~TRS232SIL() {
    // The port objects are children of the layer and close their ports as they go.
    FRS232_Control.clear();
}

void TRS232SIL::SetMaxSendBytes(int AValue) {
    if (AValue > 0) FMaxSendBytes = AValue;
}

void TRS232SIL::OnUnitShowDebugMsg(TColor AColorType, const QString& ACode,
                                   const QString& AMsgText) {
    pShowDebugMsg(AColorType, ACode, AMsgText);
}

bool TRS232SIL::fOpenComPort(const QString& ACommID) {
    const QString tag = QStringLiteral("RS232SIL.fOpenComPort()");
    const QString name = ACommID.trimmed();
    bool result = false;
    if (name.isEmpty()) {
        pShowDebugMsg(clr::Maroon, tag, "串口[" + ACommID + "]无效,操作被取消.");
    } else if (FRS232_Control.count(name)) {
        pShowDebugMsg(clr::SkyBlue, tag, "串口[" + name + "]已经打开.");
        result = true;
    } else {
        auto* unit = new TRS232Unit(this);
        unit->SetOnShowDebugMsg([this](TColor c, const QString& code, const QString& text) {
            OnUnitShowDebugMsg(c, code, text);
        });
        if (!unit->fCreateComPort(name)) {
            pShowDebugMsg(clr::Maroon, tag, "串口[" + name + "]打开失败.");
            unit->deleteLater();
        } else {
            unit->SetOnComPortReceiveEvent(
                [this](const uint8_t* data, int length, const QString& commID) {
                    OnHandleReceData(data, length, commID);
                });
            unit->SetOnComPortLostEvent([this](const QString& commID) {
                // Queued: the upper layers may close and free this very port.
                QMetaObject::invokeMethod(
                    this,
                    [this, commID] {
                        TCommLostEvent lost = FOnRS232LostEvent;
                        if (lost) lost(commID);
                    },
                    Qt::QueuedConnection);
            });
            TRS232Control control;
            control.mCommID = name;
            control.RS232UnitEntity = unit;
            FRS232_Control[name] = control;
            pShowDebugMsg(clr::SkyBlue, tag, "创建串口[" + name + "]实体并成功打开.");
            result = true;
        }
    }
    pShowAllComPort();
    return result;
}

void TRS232SIL::pReleaseUnit(TRS232Control& AControl) {
    TRS232Unit* unit = AControl.RS232UnitEntity;
    AControl.RS232UnitEntity = nullptr;
    if (!unit) return;
    unit->fCloseComPort();
    unit->SetOnComPortReceiveEvent(nullptr);
    unit->SetOnComPortLostEvent(nullptr);
    // Later: the close may come from inside this port's own receive event.
    unit->deleteLater();
}

bool TRS232SIL::fCloseComPort(const QString& ACommID) {
    // Keyed by the trimmed name, as the open stored it.
    const QString name = ACommID.trimmed();
    auto it = FRS232_Control.find(name);
    if (it != FRS232_Control.end()) {
        pReleaseUnit(it->second);
        pShowDebugMsg(clr::SkyBlue, QStringLiteral("RS232SIL.fCloseComPort()"),
                      "串口[" + name + "]关闭且释放成功.");
        FRS232_Control.erase(it);
    }
    return true;
}

void TRS232SIL::pCloseAllComPort() {
    pShowAllComPort();
    while (!FRS232_Control.empty()) {
        auto it = FRS232_Control.begin();
        const QString commID = it->first;
        pReleaseUnit(it->second);
        pShowDebugMsg(clr::SkyBlue, QStringLiteral("RS232SIL.pCloseAllComPort()"),
                      "串口[" + commID + "]关闭且释放成功.");
        FRS232_Control.erase(commID);
    }
}

void TRS232SIL::pShowAllComPort() {
    for (const auto& [name, control] : FRS232_Control)
        pShowDebugMsg(clr::SkyBlue, QStringLiteral("RS232SIL.pShowAllComPort()"),
                      "串口[" + name + "]存在.");
}

QStringList TRS232SIL::fGetComPortList() const {
    QStringList list;
    for (const auto& [name, control] : FRS232_Control) list << name;
    return list;
}

TRS232Unit* TRS232SIL::fGetComPort(const QString& ACommID) const {
    auto it = FRS232_Control.find(ACommID);
    return it == FRS232_Control.end() ? nullptr : it->second.RS232UnitEntity;
}

int TRS232SIL::fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength) {
    if (ALength > FMaxSendBytes) return fSendUSBFormatData(ACommID, ABuf, ALength);
    TRS232Unit* unit = fGetComPort(ACommID);
    if (!unit) return -1;
    const int result = unit->fSendData(ABuf, ALength);
    if (result > 0)
        pShowDebugMsg(clr::SkyBlue, QStringLiteral("RS232SIL.fSendData()"),
                      "串口[" + ACommID + "]发送数据成功,字节数[" + QString::number(result) + "].");
    return result;
}

int TRS232SIL::fSendUSBFormatData(const QString& ACommID, const uint8_t* ABuf, int ALength) {
    const QString tag = QStringLiteral("RS232SIL.fSendUSBFormatData()");
    // Lengths only, never the bytes: the frame layer dumps whole frames with the password blanked.
    pShowDebugMsg(clr::MoneyGreen, QStringLiteral("TRS232SIL.fSendUSBFormatData"),
                  "应发长度[" + QString::number(ALength) + "].");
    TRS232Unit* unit = fGetComPort(ACommID);
    if (!unit || !ABuf || ALength <= 0) return -1;
    const int M = FMaxSendBytes;
    if (ALength <= M) {
        const int result = unit->fSendData(ABuf, ALength);
        if (result > 0)
            pShowDebugMsg(
                clr::SkyBlue, QStringLiteral("RS232SIL.fSendData()"),
                "串口[" + ACommID + "]发送数据成功,字节数[" + QString::number(result) + "].");
        return result;
    }

    const int n = (ALength + M - 1) / M;
    pShowDebugMsg(clr::Blue, tag,
                  "数据[" + QString::number(ALength) + "]需要拆分为多个包(" + QString::number(n) +
                      ")每包(" + QString::number(M) + ")发送.");
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const int offset = i * M;
        const int size = std::min(M, ALength - offset);
        // The unit may have gone with a close from inside a receive event.
        unit = fGetComPort(ACommID);
        const int sent = unit ? unit->fSendData(ABuf + offset, size) : -1;
        if (sent != size) {
            // A frame cut short is garbage to the meter: stop and report the failure.
            pShowDebugMsg(clr::Maroon, tag,
                          "发送失败,包序号[" + QString::number(i) + "]长度[" +
                              QString::number(total) + "/" + QString::number(ALength) +
                              "],余下的数据不再发送.");
            return -1;
        }
        pShowDebugMsg(clr::SkyBlue, tag,
                      "发送成功,包序号[" + QString::number(i) + "]长度[" + QString::number(total) +
                          "/" + QString::number(ALength) + "]本包[" + QString::number(size) + "].");
        total += sent;
    }
    return total;
}

void TRS232SIL::OnHandleReceData(const uint8_t* AData, int ALength, const QString& ACommID) {
    TCommReceiveEvent receiver = FOnRS232ReceiveEvent;
    if (!receiver) return;
    try {
        receiver(AData, ALength, ACommID);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("RS232SIL.OnHandleReceData"),
                      "消息处理失败,e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, QStringLiteral("RS232SIL.OnHandleReceData"),
                      QStringLiteral("消息处理失败,e.msg="));
    }
}
