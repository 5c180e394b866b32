#include "platform/widgets/LanguageEvents.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/thread/Thread.h"

void SendLanguageChange() {
    // a handler may close or create windows: the list is taken first
    QList<QPointer<QWidget>> windows;
    // a window with a parent (a dialog of the main window) has it from its parent
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() != Qt::Desktop && !w->parentWidget()) windows << w;
    for (const QPointer<QWidget>& w : windows) {
        if (!w) continue;
        QEvent e(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &e);
    }
}

TLanguageTexts::TLanguageTexts(QWidget* Owner) : QObject(Owner) { Owner->installEventFilter(this); }

void TLanguageTexts::Add(std::function<void()> Apply) {
    Apply();
    fApply.push_back(std::move(Apply));
}

void TLanguageTexts::ApplyAll() {
    // no exception leaves an event handler; one text that fails leaves the others
    for (const auto& apply : fApply) {
        try {
            apply();
        } catch (...) {
            HandleMainThreadException(std::current_exception());
        }
    }
}

bool TLanguageTexts::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == parent() && Event->type() == QEvent::LanguageChange) ApplyAll();
    return QObject::eventFilter(Watched, Event);
}
