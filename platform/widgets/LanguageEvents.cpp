#include "platform/widgets/LanguageEvents.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/ResourceText.h"

namespace {

// The dynamic property that holds a bound object's resource string.
constexpr const char* BoundTextProperty = "_kelvra_resource_text";

void SetBoundText(QObject* Target, const TResourceString& Text) {
    const QString text = ResourceText(Text);
    if (auto* action = qobject_cast<QAction*>(Target))
        action->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(Target))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(Target))
        label->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(Target))
        box->setTitle(text);
    else if (auto* widget = qobject_cast<QWidget*>(Target))
        widget->setWindowTitle(text);
}

void ApplyBound(QObject* Object) {
    const QVariant bound = Object->property(BoundTextProperty);
    if (bound.isValid()) SetBoundText(Object, *reinterpret_cast<const TResourceString*>(bound.value<quintptr>()));
}

}  // namespace

void BindResourceText(QObject* Target, const TResourceString& Text) {
    Target->setProperty(BoundTextProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&Text)));
    SetBoundText(Target, Text);
}

void ApplyResourceTexts(QObject* Root) {
    ApplyBound(Root);
    for (QObject* child : Root->findChildren<QObject*>()) ApplyBound(child);
}

void SendLanguageChange() {
    // a handler may close or create windows: the list is taken first
    QList<QPointer<QWidget>> windows;
    // a window with a parent (a dialog of the main window) has it from its parent
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() != Qt::Desktop && !w->parentWidget()) windows << w;
    // the bound texts first, so that a window's handlers may build on them
    for (const QPointer<QWidget>& w : windows)
        if (w) ApplyResourceTexts(w);
    for (const QPointer<QWidget>& w : windows) {
        if (!w) continue;
        QEvent e(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &e);
    }
}

TLanguageTexts::TLanguageTexts(QWidget* Owner) : QObject(Owner) { Owner->installEventFilter(this); }

TLanguageTexts* LanguageTexts(QWidget* Owner) {
    if (auto* texts = Owner->findChild<TLanguageTexts*>(QString(), Qt::FindDirectChildrenOnly)) return texts;
    return new TLanguageTexts(Owner);
}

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
