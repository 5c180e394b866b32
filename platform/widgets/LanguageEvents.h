#pragma once
// Language changes reach the windows as Qt's language-change event.
// SendLanguageChange sends it at once to every window without a parent
// (shown or not), which hands it on to all its children, child windows too; a window re-applies its texts
// there. TLanguageTexts does that for a widget: its handlers run on each
// language-change event the widget receives. Main thread only.

#include <QObject>
#include <functional>
#include <vector>

class QWidget;

// Sends QEvent::LanguageChange to every top-level widget, now.
void SendLanguageChange();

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
