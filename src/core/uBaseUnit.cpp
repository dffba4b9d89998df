#include "uBaseUnit.h"

TBaseUnit::TBaseUnit(QObject* AOwner) : QObject(AOwner) {}

TBaseUnit::~TBaseUnit() {
    FSysBuf.clear();
    FDebugBuf.clear();
}

void TBaseUnit::Flush(const TShowMsgEvent& AHandler, std::vector<TShowBuf>& ABuf) {
    if (!AHandler) return;
    // Take the buffer first: a message raised by the handler during the flush goes straight to
    // the handler (it is already stored) and must not be appended behind the entries delivered.
    std::vector<TShowBuf> pending;
    pending.swap(ABuf);
    for (const TShowBuf& b : pending) AHandler(b.FontColor, b.Title, b.Msg);
}

void TBaseUnit::SetOnShowDebugMsg(TShowMsgEvent AHandler) {
    FDebugAssigned = true;
    FDebugRelayed = false;
    FDebugRelay = nullptr;
    FOnShowDebugMsg = std::move(AHandler);
    Flush(FOnShowDebugMsg, FDebugBuf);
}

void TBaseUnit::SetOnShowSysMsg(TShowMsgEvent AHandler) {
    FOnShowSysMsg = std::move(AHandler);
    Flush(FOnShowSysMsg, FSysBuf);
}

void TBaseUnit::SetDebugRelay(TBaseUnit* AParent) {
    QPointer<TBaseUnit> parent(AParent);
    SetOnShowDebugMsg([parent](TColor AColorType, const QString& ACode, const QString& AMsgText) {
        if (parent) parent->pShowDebugMsg(AColorType, ACode, AMsgText);
    });
    FDebugRelayed = true;
    FDebugRelay = parent;
}

bool TBaseUnit::fDebugListened() const {
    if (FDebugRelayed) return FDebugRelay && FDebugRelay->fDebugListened();
    return FOnShowDebugMsg || !FDebugAssigned;
}

void TBaseUnit::pShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText) {
    if (FOnShowDebugMsg)
        FOnShowDebugMsg(AColorType, ACode, AMsgText);
    else if (!FDebugAssigned)
        FDebugBuf.push_back(TShowBuf{AColorType, ACode, AMsgText});
}
