/*
 * Fills a grid with one checkable tool button per colour. Provider, Refresh and SetColors all end
 * in Rebuild, which replaces the buttons, so a Swatch pointer is valid only until the next colour
 * set. fSwatches and fColors run in parallel by index, which MarkSelected relies on.
 */
#include "platform/widgets/ColorGallery.h"

#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

QIcon SwatchIcon(const QColor& Color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Color);
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 128, 128));
    // A one-pixel pen draws a 15 by 15 rectangle over pixels 0 to 15, the edge of the 16-pixel
    // icon.
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

}  // namespace

TColorGallery::TColorGallery(QObject* Parent, int Columns)
    : QWidgetAction(Parent), fColumns(Columns > 0 ? Columns : 1), fGrid(new QWidget), fLayout(new QGridLayout(fGrid)) {
    fLayout->setContentsMargins(4, 4, 4, 4);
    fLayout->setSpacing(2);
    setDefaultWidget(fGrid);
}

void TColorGallery::SetCustomColorSetProvider(TColorSetProvider Provider) {
    fProvider = std::move(Provider);
    Refresh();
}

void TColorGallery::Refresh() {
    if (fProvider) SetColors(fProvider());
}

void TColorGallery::SetColors(const QList<QColor>& Colors) {
    fColors = Colors;
    Rebuild();
}

void TColorGallery::SetSelectedColor(const QColor& Value) {
    fSelected = Value;
    MarkSelected();
}

QToolButton* TColorGallery::Swatch(int Index) const {
    return Index >= 0 && Index < fSwatches.size() ? fSwatches[Index] : nullptr;
}

void TColorGallery::Rebuild() {
    qDeleteAll(fSwatches);
    fSwatches.clear();
    for (int i = 0; i < fColors.size(); ++i) {
        const QColor color = fColors[i];
        auto* swatch = new QToolButton(fGrid);
        swatch->setAutoRaise(true);
        swatch->setCheckable(true);
        swatch->setIcon(SwatchIcon(color));
        swatch->setIconSize(QSize(16, 16));
        swatch->setToolTip(color.name());
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            fSelected = color;
            // The click has already toggled the button, so clicking the selected swatch would
            // uncheck it without this.
            MarkSelected();
            emit ItemClicked(color);
        });
        // Filled row by row: with 10 columns, colour 23 goes to row 2, column 3.
        fLayout->addWidget(swatch, i / fColumns, i % fColumns);
        fSwatches.push_back(swatch);
    }
    MarkSelected();
}

void TColorGallery::MarkSelected() {
    // An invalid selection unchecks all swatches; a colour listed twice is checked twice.
    for (int i = 0; i < fSwatches.size(); ++i) fSwatches[i]->setChecked(fSelected.isValid() && fColors[i] == fSelected);
}
