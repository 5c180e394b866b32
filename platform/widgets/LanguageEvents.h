#pragma once
// Language changes reach the windows as Qt's language-change event.
// SendLanguageChange sends it at once to every window without a parent
// (shown or not), which hands it on to all its children, child windows too; a window re-applies its texts
// there. TLanguageTexts does that for a widget: its handlers run on each
// language-change event the widget receives. A fixed text can instead be
// bound to its resource string (BindResourceText): the switch sets every bound
// text of every window again before the windows' handlers run. Main thread only.

#include <QObject>
#include <functional>
#include <vector>

class QWidget;
struct TResourceString;

// Sets the bound texts of every window again, then sends
// QEvent::LanguageChange to every top-level widget, now.
void SendLanguageChange();

// Sets Target's text to resource string Text now and again in the language in
// force at every switch: a QAction's or button's text, a QLabel's, a
// QGroupBox's title, any other widget's window title. Target must belong to a
// window (be one, or have one among its ancestors) by the next switch. Text
// must live as long as the program (a RESOURCE_STRING does).
void BindResourceText(QObject* Target, const TResourceString& Text);
template <class T>
T* ResourceBound(T* Target, const TResourceString& Text) {
    BindResourceText(Target, Text);
    return Target;
}
// Sets every bound text of Root and its descendants again.
void ApplyResourceTexts(QObject* Root);

class TLanguageTexts : public QObject {
    Q_OBJECT
public:
    // Owned by Owner, whose language-change events it follows.
    explicit TLanguageTexts(QWidget* Owner);
    // Runs Apply now and at every language change of the owner.
    void Add(std::function<void()> Apply);
    // Runs every handler (as a language change does).
    void ApplyAll();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::vector<std::function<void()>> fApply;
};

// The TLanguageTexts of Owner, made on first use. A window and the classes it
// derives from share it, so their handlers run in the order they were added:
// a base class's first, and a derived window's texts win.
TLanguageTexts* LanguageTexts(QWidget* Owner);
