#pragma once
// The items of a command bar or ribbon group, as the windows and the camera
// binders drive them:
// - buttons, check buttons and sub-items are QActions; a sub-item owns the
//   QMenu of its choices, whose opening (aboutToShow) is the sub-item's pop-up;
// - combo, edit, track bar, static and button edit are QWidgetActions around
//   the one widget they show (a QToolBar, a QMenu or a layout places it).
// An item's visibility is the action's (setVisible), its Tag is the action's
// data (BarItemTag), its image is an index into the owner's image list, kept
// readable on the item (BarItemImageIndex) and drawn as the action's icon.
// An edit commits its text on Enter or focus loss (editingFinished), never on
// each keystroke; a combo reports the user's choices only (activated).

#include <QAction>
#include <QIcon>
#include <QList>
#include <QWidgetAction>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;

// The images of a window, addressed by index, as its owner made them.
using TBarImageList = QList<QIcon>;

// Stores Index on the item and shows that image of Images as its icon (no
// icon for an index outside the list or without a list).
void SetBarItemImageIndex(QAction* Item, int Index, const TBarImageList* Images);
// The index stored by SetBarItemImageIndex; -1 when none was stored.
int BarItemImageIndex(const QAction* Item);

// The Tag of an item: a 64-bit number kept as the action's data (0 when none).
void SetBarItemTag(QAction* Item, std::int64_t Tag);
std::int64_t BarItemTag(const QAction* Item);

// A button; with Checkable a check button whose Down state is isChecked.
class TBarButton : public QAction {
    Q_OBJECT
public:
    explicit TBarButton(const QString& Caption, QObject* Parent = nullptr, bool Checkable = false);
};

// A sub-item: a button that opens the menu of its choices; the menu's
// aboutToShow is the pop-up of the item. The sub-item owns its menu.
class TBarSubItem : public QAction {
    Q_OBJECT
public:
    explicit TBarSubItem(const QString& Caption, QObject* Parent = nullptr);
    ~TBarSubItem() override;
    QMenu* Menu() const { return fMenu; }
    // Adds an item to the menu (not taking it over).
    void AddItem(QAction* Item);

private:
    QMenu* fMenu;
};

// A drop-down list of texts, each with a 64-bit value as its data; no text field.
class TBarCombo : public QWidgetAction {
    Q_OBJECT
public:
    explicit TBarCombo(QObject* Parent = nullptr);
    QComboBox* ComboBox() const { return fCombo; }

signals:
    // The user picked the item at Index.
    void Changed(int Index);

private:
    QComboBox* fCombo;
};

// A one-line text edit that commits on Enter or focus loss.
class TBarEdit : public QWidgetAction {
    Q_OBJECT
public:
    explicit TBarEdit(QObject* Parent = nullptr);
    QLineEdit* LineEdit() const { return fEdit; }
    QString Text() const;
    void SetText(const QString& Value);

signals:
    // The user ended an entry (Enter, or focus loss after a change).
    void Committed();

private:
    QLineEdit* fEdit;
};

// A static text.
class TBarStatic : public QWidgetAction {
    Q_OBJECT
public:
    explicit TBarStatic(const QString& Caption = {}, QObject* Parent = nullptr);
    QLabel* Label() const { return fLabel; }
    QString Caption() const;
    void SetCaption(const QString& Value);

private:
    QLabel* fLabel;
};

// A horizontal track bar with ticks.
class TBarTrackBar : public QWidgetAction {
    Q_OBJECT
public:
    explicit TBarTrackBar(QObject* Parent = nullptr);
    QSlider* Slider() const { return fSlider; }

signals:
    // The position changed by the user (not by the program's writes while
    // the slider's signals are blocked).
    void Changed(int Value);

private:
    QSlider* fSlider;
};

// A read-only text with a trailing "…" button.
class TBarButtonEdit : public QWidgetAction {
    Q_OBJECT
public:
    explicit TBarButtonEdit(QObject* Parent = nullptr);
    QLineEdit* LineEdit() const { return fEdit; }
    QAction* Button() const { return fButton; }
    QString Text() const;
    void SetText(const QString& Value);

signals:
    void ButtonClicked();

private:
    QLineEdit* fEdit;
    QAction* fButton;
};
