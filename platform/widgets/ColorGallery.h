#pragma once
// A colour gallery: a grid of colour swatches, usually placed in the drop-down
// menu of a button. Its colours are a custom set that a provider hands out (the
// window that owns the gallery sets the provider and the gallery asks it again
// on Refresh); one colour is the selected one. A click on a swatch selects its
// colour and reports it (ItemClicked); the program's writes report nothing.

#include <QColor>
#include <QList>
#include <QWidgetAction>

#include <functional>

class QGridLayout;
class QToolButton;

class TColorGallery : public QWidgetAction {
    Q_OBJECT
public:
    using TColorSetProvider = std::function<QList<QColor>()>;

    explicit TColorGallery(QObject* Parent = nullptr, int Columns = 10);

    // The provider of the custom colour set; setting it fills the gallery.
    void SetCustomColorSetProvider(TColorSetProvider Provider);
    bool HasCustomColorSetProvider() const { return bool(fProvider); }
    // Asks the provider again (nothing without one).
    void Refresh();
    void SetColors(const QList<QColor>& Colors);
    const QList<QColor>& Colors() const { return fColors; }

    QColor SelectedColor() const { return fSelected; }
    // Marks the swatch of Value (none when the set lacks it); reports nothing.
    void SetSelectedColor(const QColor& Value);
    // The swatch of colour Index, as a user clicks it (for tests and keyboard use).
    QToolButton* Swatch(int Index) const;
    QWidget* Grid() const { return fGrid; }

signals:
    // The user clicked a swatch; SelectedColor is its colour already.
    void ItemClicked(const QColor& Color);

private:
    void Rebuild();
    void MarkSelected();

    int fColumns;
    QWidget* fGrid;
    QGridLayout* fLayout;
    QList<QToolButton*> fSwatches;
    QList<QColor> fColors;
    QColor fSelected;
    TColorSetProvider fProvider;
};
