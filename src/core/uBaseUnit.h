#pragma once
// Base class of every non-visual business object: a coloured debug-message channel that buffers
// messages until a handler is assigned, so nothing reported during construction is lost.

#include <QObject>
#include <QPointer>
#include <vector>

#include "uBaseDef.h"

class TBaseUnit : public QObject {
    Q_OBJECT
public:
    explicit TBaseUnit(QObject* AOwner = nullptr);
    ~TBaseUnit() override;

    // No handler (nullptr) once one was set means nobody listens: later lines are dropped.
    void SetOnShowDebugMsg(TShowMsgEvent AHandler);
    const TShowMsgEvent& OnShowDebugMsg() const { return FOnShowDebugMsg; }
    // This unit's lines go to AParent's channel, and reach someone when AParent's do.
    void SetDebugRelay(TBaseUnit* AParent);
    // Whether a line raised now reaches a handler (or the buffer kept for the first one). Checked
    // before building lines per frame or report, which cost more than the work they describe.
    bool fDebugListened() const;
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
    bool FDebugAssigned = false;
    bool FDebugRelayed = false;
    QPointer<TBaseUnit> FDebugRelay;

    static void Flush(const TShowMsgEvent& AHandler, std::vector<TShowBuf>& ABuf);
};
