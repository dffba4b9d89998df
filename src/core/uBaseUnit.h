#pragma once
// Base class of every non-visual business object: a coloured debug-message channel that buffers
// messages until a handler is assigned, so nothing reported during construction is lost.

#include <QObject>
#include <vector>

#include "uBaseDef.h"

class TBaseUnit : public QObject {
    Q_OBJECT
public:
    explicit TBaseUnit(QObject* AOwner = nullptr);
    ~TBaseUnit() override;

    void SetOnShowDebugMsg(TShowMsgEvent AHandler);
    const TShowMsgEvent& OnShowDebugMsg() const { return FOnShowDebugMsg; }
    void SetOnShowSysMsg(TShowMsgEvent AHandler);
    const TShowMsgEvent& OnShowSysMsg() const { return FOnShowSysMsg; }

    // Raise one debug message: straight to the handler, or buffered while none is assigned.
    void pShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText);

protected:
    std::vector<TShowBuf> FSysBuf;
    std::vector<TShowBuf> FDebugBuf;
    TShowMsgEvent FOnShowSysMsg;
    TShowMsgEvent FOnShowDebugMsg;

private:
    static void Flush(const TShowMsgEvent& AHandler, std::vector<TShowBuf>& ABuf);
};
