/*
 * Fills the camera page of a backstage view with a gallery for picking the active camera, a table
 * of camera identity values and a version label. The common base of the gallery and the table
 * keeps its own list of cameras, changes it on system and camera events, and then calls Rebuild,
 * which clears the widget and fills it anew. Gallery items and table header cells carry camera
 * addresses as plain numbers, so a later event can find its item or column. A clicked item's
 * address is looked up in the list before the camera is called. The click only asks the camera to
 * become active; the check mark follows from the active-camera event or the next rebuild.
 */
#include "ui/camera/widgets/BackstageCamera.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/QtText.h"
#include "ui/camera/widgets/ListViews.h"

namespace {

RESOURCE_STRING(SBackstageVersion, "Version: %s");
RESOURCE_STRING(SBackstageCameras, "Cameras");
RESOURCE_STRING(SBackstageProperties, "Properties");
RESOURCE_STRING(SBackstageZorvik, "Zorvik");
RESOURCE_STRING(SBackstageMore, "More...");

constexpr int GalleryImageSize = 32;

// The default value of one of the camera's identity parameters, or "" when
// the camera is closed or lacks it.
std::string IdentityValue(TZorvikCameraInterface* Camera, std::string_view Label) {
    // A closed camera is not asked for its parameters; an open one may still return null here.
    TZorvikParamsInterface* params = Camera->IsOpen() ? Camera->Params() : nullptr;
    if (!params) return {};
    // Label is the row's caption, not the parameter's own name: the identity table translates one
    // into the other, and a label it lacks gives "".
    for (const TCameraIdentityRow& row : CameraIdentityRows())
        if (Label == row.Label) {
            TZorvikParamInterface* param = params->FindParam(row.Param);
            return param ? param->DefaultAsString() : std::string();
        }
    return {};
}

// Reads back what PointerValue stored. The type is not checked, so T must be the type that was
// stored; a variant without data yields 0 and so a null pointer.
template <class T>
T* PointerOf(const QVariant& V) {
    return reinterpret_cast<T*>(V.value<quintptr>());
}

QVariant PointerValue(const void* P) { return QVariant::fromValue(reinterpret_cast<quintptr>(P)); }

// Draws an item: a frame around the checked one, the image, the caption and
// the description's lines under it.
class TGalleryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints from the item's roles alone. The checked mark is the gallery's own CheckedRole and
    // not Qt's selection, which the gallery turns off; a checked item keeps its stronger colours
    // while the mouse is over it.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        Painter->save();
        const QRect r = Option.rect.adjusted(2, 2, -2, -2);
        const bool checked = Index.data(TBackstageGallery::CheckedRole).toBool();
        const bool hover = Option.state.testFlag(QStyle::State_MouseOver);
        if (checked || hover) {
            Painter->setRenderHint(QPainter::Antialiasing);
            Painter->setPen(checked ? QColor(0xd3, 0x8b, 0x2a) : QColor(0xe5, 0xc3, 0x65));
            Painter->setBrush(checked ? QColor(0xfc, 0xe0, 0xa8) : QColor(0xfd, 0xf0, 0xc8));
            // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it
            // inside r.
            Painter->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        const QIcon icon = Index.data(Qt::DecorationRole).value<QIcon>();
        const QRect image(r.left() + 6, r.top() + 6, GalleryImageSize, GalleryImageSize);
        icon.paint(Painter, image, Qt::AlignCenter,
                   Option.state.testFlag(QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled);
        // The image ends 6 + 32 = 38 pixels from the left of r and the text begins at 32 + 14 =
        // 46, which leaves a gap of 8.
        const QRect text = r.adjusted(GalleryImageSize + 14, 4, -6, -4);
        const QColor ink = Option.palette.color(
            Option.state.testFlag(QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled, QPalette::Text);
        QFont captionFont = Option.font;
        captionFont.setBold(true);
        Painter->setFont(captionFont);
        Painter->setPen(ink);
        const QFontMetrics captionMetrics(captionFont);
        Painter->drawText(QRect(text.left(), text.top(), text.width(), captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          captionMetrics.elidedText(Index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                    text.width()));
        Painter->setFont(Option.font);
        Painter->setPen(ink.lighter(160));
        const QFontMetrics metrics(Option.font);
        int y = text.top() + captionMetrics.height() + 1;
        for (const QString& line : DescriptionLines(Index)) {
            Painter->drawText(QRect(text.left(), y, text.width(), metrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              metrics.elidedText(line, Qt::ElideRight, text.width()));
            y += metrics.height();
        }
        Painter->restore();
    }

    // The height follows the layout in paint, so margins changed there must be changed here too.
    // The 12 is the 2-pixel item gap plus the 4-pixel text margin, at top and bottom. With a
    // caption 16 high and two lines of 15, the text needs 16 + 30 + 12 = 58, more than the image's
    // minimum of 32 + 16 = 48, so 58 is used. The width is fixed, and paint elides longer texts.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QFont captionFont = Option.font;
        captionFont.setBold(true);
        const QFontMetrics metrics(Option.font);
        // An item without a description still gets the height of one line.
        const int lines = static_cast<int>(std::max<qsizetype>(DescriptionLines(Index).size(), 1));
        const int height = QFontMetrics(captionFont).height() + lines * metrics.height() + 12;
        return {260, std::max(height, GalleryImageSize + 16)};
    }

private:
    // Splits at both kinds of line end, since CameraGalleryDescription joins with "\r\n". Empty
    // text is handled apart because split would return one empty line for it instead of none.
    static QStringList DescriptionLines(const QModelIndex& Index) {
        QString text = Index.data(TBackstageGallery::DescriptionRole).toString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
};

}  // namespace

// The shapes are laid out on a 32 by 32 grid and the painter scales them, so a Size of 64 draws
// everything at twice the size, line widths included.
QIcon CameraImage(int Size) {
    QPixmap pixmap(Size, Size);
    // A new pixmap's content is undefined, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Size / 32.0, Size / 32.0);
    p.setPen(QPen(QColor(0x30, 0x38, 0x44), 1.2));
    p.setBrush(QColor(0x5a, 0x67, 0x78));
    p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
    p.drawRoundedRect(QRectF(10, 5, 12, 6), 1.5, 1.5);
    p.setBrush(QColor(0xdd, 0xe4, 0xec));
    p.drawEllipse(QPointF(16, 18), 6.5, 6.5);
    p.setBrush(QColor(0x2b, 0x5d, 0x9c));
    p.drawEllipse(QPointF(16, 18), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xb1, 0x3c));
    p.drawRect(QRectF(23.5, 11.5, 3, 2));
    // Painting has to end before the icon takes the pixmap.
    p.end();
    return QIcon(pixmap);
}

// Joins only the parts that are there, so no stray blank or line break appears: "V", "P" and "10
// mm" give "V P\r\n10 mm", while an empty vendor and product give just "10 mm".
std::string CameraGalleryDescription(const std::string& Vendor, const std::string& Product,
                                     const std::string& SensorSize) {
    std::string text = Vendor;
    if (!Product.empty()) text = text.empty() ? Product : text + " " + Product;
    if (!SensorSize.empty()) text = text.empty() ? SensorSize : text + "\r\n" + SensorSize;
    return text;
}

// ---------------------------------------------------------------------------
// TBackstageGallery

TBackstageGallery::TBackstageGallery(QWidget* Parent) : QListWidget(Parent) {
    setObjectName(QStringLiteral("CamerasTabCameraGallery"));
    setFrameShape(QFrame::NoFrame);
    // Picking a camera is a click and not a selection; which item is current is kept under
    // CheckedRole.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setUniformItemSizes(false);
    setIconSize(QSize(GalleryImageSize, GalleryImageSize));
    // The view does not own its delegate; the parent passed here is what deletes it.
    setItemDelegate(new TGalleryDelegate(this));
}

// Passing the gallery as parent appends the item and gives the gallery ownership. It starts
// unchecked; the caller sets the check and the tag.
QListWidgetItem* TBackstageGallery::AddItem(const QString& Caption, const QString& Description, const QIcon& Image) {
    auto* item = new QListWidgetItem(Image, Caption, this);
    item->setData(DescriptionRole, Description);
    item->setData(CheckedRole, false);
    return item;
}

bool TBackstageGallery::IsChecked(const QListWidgetItem* Item) { return Item && Item->data(CheckedRole).toBool(); }

// Writes the role of each item, so at most one stays checked; null, or an item not in this
// gallery, unchecks them all.
void TBackstageGallery::SetCheckedItem(QListWidgetItem* Item) {
    for (int i = 0; i < count(); ++i) item(i)->setData(CheckedRole, item(i) == Item);
}

// ---------------------------------------------------------------------------
// TAssistBackstageCameras

bool TAssistBackstageCameras::Known(const TZorvikCameraInterface* Camera) const {
    // Compares addresses only and never calls the camera, so it can be asked about a pointer whose
    // camera may be gone.
    return Camera && std::find(fCameras.begin(), fCameras.end(), Camera) != fCameras.end();
}

bool TAssistBackstageCameras::Loaded() const { return System() && System()->Loaded(); }

void TAssistBackstageCameras::UpdateControl() {
    // Takes the system's cameras afresh, or none while there is no loaded system, so that Rebuild
    // works on a current list.
    fCameras = Loaded() ? System()->Cameras() : std::vector<TZorvikCameraInterface*>();
    Rebuild();
}

void TAssistBackstageCameras::HandleShutdown(TZorvikSystemInterface* Sender) {
    TAssistControlSystem::HandleShutdown(Sender);
    // Only the list is emptied, without a rebuild here. Items still on show keep their old
    // addresses, which Known refuses from now on.
    fCameras.clear();
}

void TAssistBackstageCameras::HandleUnload(TZorvikSystemInterface*) {
    // The list is emptied first, so the rebuild has no camera of the unloaded system to call.
    fCameras.clear();
    Rebuild();
}

void TAssistBackstageCameras::HandleCameraAdd(TZorvikCameraInterface* Sender) {
    if (!Sender) return;
    // A camera announced twice is listed once; the rebuild runs either way.
    if (!Known(Sender)) fCameras.push_back(Sender);
    Rebuild();
}

void TAssistBackstageCameras::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    // The camera leaves the list before the rebuild, which would otherwise still call it and show
    // it while it is being deleted.
    std::erase(fCameras, Sender);
    Rebuild();
}

// ---------------------------------------------------------------------------
// TAssistBackstageCameraGallery

TAssistBackstageCameraGallery::TAssistBackstageCameraGallery(TBackstageHost* ABackstageView,
                                                             TBackstageGallery* AGallery)
    : fBackstageView(ABackstageView), fGallery(AGallery) {}

TZorvikCameraInterface* TAssistBackstageCameraGallery::CameraOf(const QListWidgetItem* Item) {
    return Item ? PointerOf<TZorvikCameraInterface>(Item->data(TBackstageGallery::TagRole)) : nullptr;
}

// Returns null for a camera without an item, such as one that was closed at the last rebuild.
QListWidgetItem* TAssistBackstageCameraGallery::FindItem(const TZorvikCameraInterface* Camera) const {
    for (int i = 0; i < fGallery->count(); ++i)
        if (CameraOf(fGallery->item(i)) == Camera) return fGallery->item(i);
    return nullptr;
}

void TAssistBackstageCameraGallery::Rebuild() {
    fEnabled = Loaded();
    {
        // The gallery sends no signals while it is refilled; the block ends with this scope,
        // before the click is connected.
        QSignalBlocker block(fGallery);
        fGallery->clear();
        fGallery->setEnabled(fEnabled);
        if (fEnabled) {
            // The host's picture is used only if its list reaches that index; with no host, no
            // list or a shorter one, the drawn camera stands in.
            const TImageList* images = fBackstageView ? fBackstageView->LargeImages() : nullptr;
            const QIcon image = images && BackstageCameraImageIndex < images->size()
                                    ? images->at(BackstageCameraImageIndex)
                                    : CameraImage(GalleryImageSize);
            for (TZorvikCameraInterface* camera : Cameras()) {
                if (!camera->IsOpen()) continue;
                const std::string description =
                    CameraGalleryDescription(IdentityValue(camera, "Vendor Name"),
                                             IdentityValue(camera, "Product Name"), IdentityValue(camera, "Sensor Size"));
                QListWidgetItem* item = fGallery->AddItem(Q(camera->DisplayName()), Q(description), image);
                item->setData(ImageIndexRole, BackstageCameraImageIndex);
                item->setData(TBackstageGallery::TagRole, PointerValue(camera));
                item->setData(TBackstageGallery::CheckedRole, camera == System()->ActiveCamera());
            }
        }
    }
    // The click is connected only while the gallery is enabled. Testing fClick keeps repeated
    // rebuilds from connecting again, which would handle each click more than once.
    if (!fEnabled) {
        ReleaseControl();
    } else if (!fClick) {
        // The handler uses this assist while the connection's context is the gallery, so
        // ReleaseControl must cut it before the assist goes.
        fClick = QObject::connect(fGallery, &QListWidget::itemClicked, fGallery, [this](QListWidgetItem* Item) {
            CallGuarded([&] { HandleItemClick(Item); });
        });
    }
}

void TAssistBackstageCameraGallery::ReleaseControl() {
    // Does nothing when no click is connected. Resetting the handle lets the next enabled Rebuild
    // connect again.
    QObject::disconnect(fClick);
    fClick = {};
}

void TAssistBackstageCameraGallery::HandleItemClick(QListWidgetItem* Item) {
    if (!Item) return;
    TZorvikCameraInterface* camera = CameraOf(Item);
    // the item of a camera that went (or of a system shut down) stands for nothing
    if (!camera || !Known(camera)) return;
    camera->SetActiveCamera(true);
    if (fBackstageView) fBackstageView->CloseBackstage();
}

void TAssistBackstageCameraGallery::HandleActiveCameraChange(TZorvikCameraInterface* Sender) {
    if (!Sender || fGallery->count() == 0) return;
    // When the sender has no item, FindItem gives null and every check is removed.
    fGallery->SetCheckedItem(FindItem(Sender));
}

void TAssistBackstageCameraGallery::HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) {
    if (QListWidgetItem* item = FindItem(Sender)) item->setText(Q(Sender->DisplayName()));
}

// ---------------------------------------------------------------------------
// TAssistBackstageCameraProperties

TAssistBackstageCameraProperties::TAssistBackstageCameraProperties(QTreeWidget* AListView) : fListView(AListView) {}

void TAssistBackstageCameraProperties::Rebuild() {
    fEnabled = Loaded();
    // Holds until the method returns, so the whole refill goes without signals from the tree.
    QSignalBlocker block(fListView);
    fListView->clear();
    fListView->setColumnCount(1);
    fListView->setEnabled(fEnabled);
    fListView->setHeaderHidden(true);
    fListView->setRootIsDecorated(false);
    fListView->setFrameShape(QFrame::NoFrame);
    fListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows must stay in the order they are added: HandleCameraDisplayNameChange expects the names
    // in row 0.
    fListView->setSortingEnabled(false);
    const std::vector<TZorvikCameraInterface*>& cameras = Cameras();
    // Without cameras the tree is left empty with its single column.
    if (!fEnabled || cameras.empty()) return;

    // Column 0 holds the labels and camera i stands in column i + 1, so three cameras make four
    // columns.
    const int columns = static_cast<int>(cameras.size()) + 1;
    fListView->setColumnCount(columns);
    // The hidden header stores each column's camera, which is how a name change finds the column
    // to update.
    for (int c = 1; c < columns; ++c)
        fListView->headerItem()->setData(c, CameraRole, PointerValue(cameras[std::size_t(c - 1)]));
    std::vector<QStringList> rows;
    // Closed cameras keep their column here, with empty cells, whereas the gallery leaves them
    // out.
    for (const TCameraIdentityRow& row : CameraIdentityRows()) {
        QStringList cells{QString::fromUtf8(row.Label)};
        for (TZorvikCameraInterface* camera : cameras) cells << Q(IdentityValue(camera, row.Label));
        rows.push_back(cells);
    }
    // Orders the rows by label, case-sensitively; rows with equal labels stay in table order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QStringList& a, const QStringList& b) { return a.first() < b.first(); });
    QStringList names{QString()};
    for (TZorvikCameraInterface* camera : cameras) names << (camera->IsOpen() ? Q(camera->DisplayName()) : QString());
    // Added after the sort and before the value rows, so the names stay on top.
    auto* nameRow = new QTreeWidgetItem(fListView, names);
    QFont bold = fListView->font();
    bold.setBold(true);
    for (int c = 0; c < columns; ++c) nameRow->setFont(c, bold);
    for (const QStringList& cells : rows) new QTreeWidgetItem(fListView, cells);
    // Without this the last column would fill the remaining width instead of keeping the width of
    // its contents.
    fListView->header()->setStretchLastSection(false);
    for (int c = 0; c < columns; ++c) fListView->resizeColumnToContents(c);
}

void TAssistBackstageCameraProperties::HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) {
    QTreeWidgetItem* nameRow = fListView->topLevelItem(0);
    if (!nameRow) return;
    for (int c = 1; c < fListView->columnCount(); ++c)
        if (PointerOf<TZorvikCameraInterface>(fListView->headerItem()->data(c, CameraRole)) == Sender) {
            nameRow->setText(c, Q(Sender->DisplayName()));
            fListView->resizeColumnToContents(c);
            return;
        }
}

// ---------------------------------------------------------------------------
// TAssistBackstageZorvik

TAssistBackstageZorvik::TAssistBackstageZorvik(QLabel* AVersionLabel) : fVersionLabel(AVersionLabel) {}

void TAssistBackstageZorvik::UpdateVersion() {
    // Without a system the label keeps the text it had.
    if (System()) fVersionLabel->setText(Q(Format(LoadResString(SBackstageVersion), {System()->VersionAsString()})));
}

// ---------------------------------------------------------------------------
// TBackstageCameraPage

namespace {

QLabel* Title(const TResourceString& Text, QWidget* Parent) {
    auto* label = ResourceBound(new QLabel(Parent), Text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #2b5d9c;"));
    return label;
}

}  // namespace

// Builds the widgets and their layout in any case. With Bind false it stops there: no assist is
// made, so the gallery, the table and the version label stay empty.
TBackstageCameraPage::TBackstageCameraPage(TBackstageHost* Host, QWidget* Parent, bool Bind) : QWidget(Parent) {
    setObjectName(QStringLiteral("CamerasTab"));
    fGallery = new TBackstageGallery(this);
    fPropertiesList = new QTreeWidget(this);
    fPropertiesList->setObjectName(QStringLiteral("CameraTabsCameraPropertiesList"));
    fVersionLabel = new QLabel(this);
    fVersionLabel->setObjectName(QStringLiteral("CameraTabsZorvikVersionLabel"));
    auto* more = fMoreLabel = ResourceBound(new QLabel(this), SBackstageMore);
    more->setObjectName(QStringLiteral("CameraTabsMoreLabel"));

    auto* left = new QVBoxLayout();
    left->addWidget(Title(SBackstageCameras, this));
    left->addWidget(fGallery, 1);
    auto* right = new QVBoxLayout();
    right->addWidget(Title(SBackstageProperties, this));
    right->addWidget(fPropertiesList, 1);
    right->addSpacing(12);
    right->addWidget(Title(SBackstageZorvik, this));
    right->addWidget(fVersionLabel);
    right->addWidget(more);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(24);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    if (!Bind) return;
    fAssistGallery = MakeAssist<TAssistBackstageCameraGallery>(Host, fGallery);
    fAssistProperties = MakeAssist<TAssistBackstageCameraProperties>(fPropertiesList);
    fAssistZorvik = MakeAssist<TAssistBackstageZorvik>(fVersionLabel);
    // The version text is put together from a resource string and a value, so it has to be
    // formatted again for another language. The callback uses fAssistZorvik and is therefore added
    // after that is set.
    LanguageTexts(this)->Add([this] { fAssistZorvik->UpdateVersion(); });
}

TBackstageCameraPage::~TBackstageCameraPage() = default;
