/*
 * Shows a list of recently used documents as a clickable view with a context menu. The list object
 * owns the entries; the model reads them afresh at each request, and the delegate paints each row
 * from the model's roles. Clicks and menu commands go straight to the list, never to the model.
 * The list's OnChange callback then resets the model, which makes the view read the rows again.
 * The view and model hold the list by reference, so it has to outlive them.
 */
#include "app/widgets/RecentGallery.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"

RESOURCE_STRING(SRecentPin, "Pin to list");
RESOURCE_STRING(SRecentUnpin, "Unpin from list");
RESOURCE_STRING(SRecentRemove, "Remove from list");
RESOURCE_STRING(SRecentClearUnpinned, "Clear unpinned files");
RESOURCE_STRING(SRecentClearMissing, "Clear missing files");

namespace {


// Sets the pixmap size, the least row height and the text's left offset. The shapes in KindIcon
// use fixed coordinates meant for 32 pixels, so a new value here would not scale them.
constexpr int IconSize = 32;

// The icons of the three kinds of entry, drawn once.
QPixmap KindIcon(std::int32_t ImageIndex) {
    // The hill and the sun are placed by fractions of the rectangle, so one routine serves both
    // frame sizes. For the 26 by 20 frame at (3, 6) the hill's peak is at (13.4, 15) and the sun's
    // centre at (22.5, 11.6).
    auto frame = [](QPainter& p, QRectF r) {
        p.setPen(QPen(QColor(60, 80, 110), 1.5));
        p.setBrush(QColor(225, 236, 248));
        p.drawRect(r);
        QPainterPath hill;
        hill.moveTo(r.left() + 2, r.bottom() - 2);
        hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
        hill.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.65);
        hill.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.5);
        hill.lineTo(r.right() - 2, r.bottom() - 2);
        hill.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 140, 90));
        p.drawPath(hill);
        p.setBrush(QColor(240, 190, 40));
        p.drawEllipse(QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.28), 2.5, 2.5);
    };
    // A null pixmap means "not drawn yet", so each kind is painted at its first request and shared
    // by all later ones. Any index other than the image or sequence one gets the page icon.
    // QPixmap needs the application object, so the first call must come after it exists.
    static QPixmap image, sequence, other;
    QPixmap& icon = ImageIndex == RecentIconImage ? image : ImageIndex == RecentIconSequence ? sequence : other;
    if (!icon.isNull()) return icon;
    icon = QPixmap(IconSize, IconSize);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    if (ImageIndex == RecentIconImage) {
        frame(p, QRectF(3, 6, 26, 20));
    } else if (ImageIndex == RecentIconSequence) {
        // Counts down so that the front frame is drawn last and covers the others: the rectangles
        // start at (10, 12), (6, 8) and (2, 4). The rearmost ends at (30, 28), still inside the
        // icon.
        for (int i = 2; i >= 0; --i) frame(p, QRectF(2 + 4 * i, 2 + 4 * i, 20, 16).translated(0, 2));
    } else {
        QPainterPath page;
        page.moveTo(7, 3);
        page.lineTo(20, 3);
        page.lineTo(26, 9);
        page.lineTo(26, 29);
        page.lineTo(7, 29);
        page.closeSubpath();
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.drawLine(QPointF(20, 3), QPointF(20, 9));
        p.drawLine(QPointF(20, 9), QPointF(26, 9));
        for (int y = 14; y <= 24; y += 5) p.drawLine(QPointF(10, y), QPointF(23, y));
    }
    return icon;
}

// A pin, drawn in a square of `Size` pixels.
void PaintPin(QPainter& P, const QRect& R) {
    // The save and restore pair keeps the shift and rotation from leaking into whatever the caller
    // draws next. All coordinates below are relative to the centre of R; the farthest corner lies
    // about 7.6 pixels away, so the pin fits a 20-pixel square at any angle.
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.translate(R.center());
    P.rotate(35);
    P.setPen(QPen(QColor(80, 80, 80), 1.5));
    P.drawLine(QPointF(0, 1), QPointF(0, 7));
    P.setBrush(QColor(200, 60, 50));
    P.drawRoundedRect(QRectF(-3, -7, 6, 6), 1.5, 1.5);
    P.drawRect(QRectF(-5, -1, 10, 2));
    P.restore();
}

// File name in bold, the full name below it, the kind's icon left and the pin right.
class TRecentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
        // Room for the icon or two text lines, whichever is taller, plus the 5 pixels paint leaves
        // above and below. A font height of 14 gives 32 + 10 = 42, one of 20 gives 40 + 10 = 50.
        return QSize(Option.rect.width(), std::max(IconSize, 2 * Option.fontMetrics.height()) + 10);
    }

    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        // The style draws only the item's background, including the selection; text, icon and pin
        // are painted by hand on top of it.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, P, w);

        const QRect r = opt.rect.adjusted(6, 5, -6, -5);
        const int imageIndex = Index.data(TRecentModel::ImageIndexRole).toInt();
        P->drawPixmap(r.left(), r.top() + (r.height() - IconSize) / 2, KindIcon(imageIndex));
        const int pinWidth = 20;
        // The pin's column is kept free even for unpinned rows, so text doesn't shift when an
        // entry is pinned. In a row 300 wide, r is 288 wide and the text gets 288 - 40 - 24 = 224.
        QRect text = r.adjusted(IconSize + 8, 0, -pinWidth - 4, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
        QFont bold = opt.font;
        bold.setBold(true);
        const QFontMetrics fm(bold);
        P->setFont(bold);
        P->setPen(opt.palette.color(role));
        const QString caption = Index.data(Qt::DisplayRole).toString();
        // drawText takes the baseline here, hence the added ascent; the second line below adds the
        // bold line's height as well.
        P->drawText(text.left(), text.top() + fm.ascent(), fm.elidedText(caption, Qt::ElideRight, text.width()));
        P->setFont(opt.font);
        QColor dim = opt.palette.color(role);
        // The path is fainter than the name, except on a selected row, where it keeps the full
        // highlight colour to stay readable.
        if (!selected) dim.setAlpha(150);
        P->setPen(dim);
        const QString path = Index.data(TRecentModel::LongNameRole).toString();
        P->drawText(text.left(), text.top() + fm.height() + opt.fontMetrics.ascent(),
                    opt.fontMetrics.elidedText(path, Qt::ElideMiddle, text.width()));
        if (Index.data(TRecentModel::PinnedRole).toBool())
            PaintPin(*P, QRect(r.right() - pinWidth, r.top() + (r.height() - pinWidth) / 2, pinWidth, pinWidth));
    }
};

}  // namespace

// ---- model

TRecentModel::TRecentModel(TRecentList& List, QObject* Parent) : QAbstractListModel(Parent), FList(List) {}

int TRecentModel::rowCount(const QModelIndex& Parent) const {
    // A flat list: only the invisible root has rows, so a valid parent reports none.
    return Parent.isValid() ? 0 : static_cast<int>(FList.Count());
}

QVariant TRecentModel::data(const QModelIndex& Index, int Role) const {
    // Guards the subscript below against an index that has outlived its row, for instance after
    // entries were removed.
    if (!Index.isValid() || Index.row() >= FList.Count()) return {};
    const TRecentEntry& e = FList.Entries()[static_cast<std::size_t>(Index.row())];
    switch (Role) {
        case Qt::DisplayRole: return QString::fromStdString(e.ShortName());
        case Qt::ToolTipRole:
        case LongNameRole: return QString::fromStdString(e.LongName);
        case Qt::DecorationRole: return KindIcon(e.ImageIndex);
        case PinnedRole: return e.Pinned;
        case ImageIndexRole: return e.ImageIndex;
        default: return {};
    }
}

void TRecentModel::Reset() {
    // Nothing stands between the two calls because the model keeps no copy of the entries. The
    // reset alone makes attached views drop their indexes, selection included, and ask again.
    beginResetModel();
    endResetModel();
}

// ---- gallery

TRecentGallery::TRecentGallery(TRecentList& List, QWidget* Parent)
    : QListView(Parent), FList(List), FModel(new TRecentModel(List, this)), FMenu(new QMenu(this)) {
    setObjectName(QStringLiteral("RecentCtrl"));
    setModel(FModel);
    setItemDelegate(new TRecentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    // Lets the view measure one row and reuse the result, which holds because sizeHint depends on
    // font and width, not on the entry.
    setUniformItemSizes(true);
    // Takes the list's single OnChange slot, replacing any earlier handler. The lambda captures
    // this, so the destructor has to clear it.
    FList.OnChange = [this] { FModel->Reset(); };

    FMenu->setObjectName(QStringLiteral("RecentPopupMenu"));
    // Not bound to one resource text like the others, since its caption depends on the row;
    // ContextPopup sets it before each showing.
    FPin = FMenu->addAction(ResourceText(SRecentPin), this, &TRecentGallery::PinClick);
    BindResourceText(FMenu->addAction(QString(), this, &TRecentGallery::RemoveClick), SRecentRemove);
    BindResourceText(FMenu->addAction(QString(), this, &TRecentGallery::ClearUnpinnedClick), SRecentClearUnpinned);
    BindResourceText(FMenu->addAction(QString(), this, &TRecentGallery::ClearMissingClick), SRecentClearMissing);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // Must run before the menu opens: it stores the position the commands work from and
        // chooses the pin caption. popup returns at once, so the commands run later and find their
        // row through that position.
        ContextPopup(Pos);
        FMenu->popup(viewport()->mapToGlobal(Pos));
    });
    connect(this, &QAbstractItemView::clicked, this, &TRecentGallery::ItemClick);
}

// The list lives on after the gallery; without this its next change would call into a destroyed
// model.
TRecentGallery::~TRecentGallery() { FList.OnChange = nullptr; }

void TRecentGallery::ItemClick(const QModelIndex& Index) {
    // An entry without a full name can't be opened, so OnBeforeOpen isn't called for it either.
    if (!Index.isValid() || FList.LongName(Index.row()).empty()) return;
    if (OnBeforeOpen) OnBeforeOpen();
    FList.Open(Index.row());
}

int TRecentGallery::MenuRow() const {
    // The point (-1, -1) stands for "no menu position". A point below the last row also gives -1,
    // which makes the pin and remove commands do nothing.
    if (FMenuPos == QPoint(-1, -1)) return -1;
    const QModelIndex index = indexAt(FMenuPos);
    return index.isValid() ? index.row() : -1;
}

void TRecentGallery::ContextPopup(const QPoint& Pos) {
    FMenuPos = Pos;
    const int row = MenuRow();
    // Over empty space the pin caption stays as it was; the two clear commands need no row and
    // still work.
    if (row < 0) return;
    FPin->setText(ResourceText(FList.Entries()[static_cast<std::size_t>(row)].Pinned ? SRecentUnpin : SRecentPin));
}

void TRecentGallery::PinClick() {
    const int row = MenuRow();
    // Reads the present state at the click and passes its opposite, so one command serves both
    // pinning and unpinning.
    if (row >= 0) FList.SetPinned(row, !FList.Entries()[static_cast<std::size_t>(row)].Pinned);
}

void TRecentGallery::RemoveClick() {
    const int row = MenuRow();
    if (row >= 0) FList.RemoveFile(row);
}

void TRecentGallery::ClearUnpinnedClick() { FList.ClearUnpinned(); }

void TRecentGallery::ClearMissingClick() { FList.Validate(false); }
