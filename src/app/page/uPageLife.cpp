/*
 * Keeps per-object state as dynamic properties on the QObjects themselves: a count of running
 * dialogs, a page close counter and a pending-delete flag. TDialogScope raises the count along the
 * whole parent chain and records each close counter. pClosePage bumps the counter and rejects the
 * page's visible dialogs. pDisposePage deletes at once or sets the flag, and the scope that brings
 * a flagged object's count to zero deletes it.
 */
#include "uPageLife.h"

#include <QDialog>
#include <QLayout>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QWidget>

namespace {

// Kept on the objects themselves, so that they go with them.
constexpr char DIALOG_DEPTH[] = "zor8DialogDepth";
constexpr char PAGE_SESSION[] = "zor8PageSession";
constexpr char DISPOSE_PENDING[] = "zor8DisposePending";

// A missing property reads as 0.
int fIntProperty(const QObject* AObject, const char* AName) {
    return AObject->property(AName).toInt();
}

void pDeleteLater(QObject* APage) {
    if (auto* w = qobject_cast<QWidget*>(APage)) {
        w->hide();
        // The page is detached first so that a parent destroyed before the deferred delete does
        // not delete it too.
        w->setParent(nullptr);
    }
    APage->deleteLater();
}

}  // namespace

TDialogScope::TDialogScope(QObject* AFrom) {
    for (QObject* o = AFrom; o; o = o->parent()) {
        o->setProperty(DIALOG_DEPTH, fIntProperty(o, DIALOG_DEPTH) + 1);
        FChain.push_back({o, fIntProperty(o, PAGE_SESSION)});
    }
}

TDialogScope::~TDialogScope() {
    for (const TLink& link : FChain) {
        QObject* o = link.Object.data();
        if (!o) continue;
        const int depth = fIntProperty(o, DIALOG_DEPTH) - 1;
        // At zero the property is removed rather than kept as 0.
        o->setProperty(DIALOG_DEPTH, depth > 0 ? QVariant(depth) : QVariant());
        if (depth <= 0 && o->property(DISPOSE_PENDING).toBool()) pDeleteLater(o);
    }
}

bool TDialogScope::fPageOpen() const {
    for (const TLink& link : FChain)
        if (!link.Object || fIntProperty(link.Object, PAGE_SESSION) != link.Session) return false;
    return true;
}

void pClosePage(QObject* APage) {
    if (!APage) return;
    APage->setProperty(PAGE_SESSION, fIntProperty(APage, PAGE_SESSION) + 1);
    if (!fIsDialogRunning(APage)) return;
    // The innermost dialog first: each caller then finds its page closed when it resumes.
    const QList<QDialog*> dialogs = APage->findChildren<QDialog*>();
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        QPointer<QDialog> d = *it;
        if (d && d->isVisible()) d->reject();
    }
}

void pDisposePage(QObject* APage) {
    if (!APage) return;
    if (!fIsDialogRunning(APage)) {
        pDeleteLater(APage);
        return;
    }
    APage->setProperty(DISPOSE_PENDING, true);
    if (auto* w = qobject_cast<QWidget*>(APage)) {
        w->hide();
        if (QWidget* parent = w->parentWidget(); parent && parent->layout())
            parent->layout()->removeWidget(w);
    }
}

bool fIsDialogRunning(const QObject* AObject) {
    return AObject && fIntProperty(AObject, DIALOG_DEPTH) > 0;
}
