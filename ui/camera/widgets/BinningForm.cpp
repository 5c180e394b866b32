/*
 * Lays out a small fixed-size dialog in its constructor: a tree of presets on the left, a
 * captioned group of edits and buttons on the right, all placed by pixel coordinates. Button
 * images go into a shared list first, since the helper that makes the buttons reads from it. Fixed
 * captions are bound to resource strings one by one, while the tree's header and its first row go
 * through a language callback that needs the rows to exist already. The child widgets have the
 * form as their parent, which deletes them with itself.
 */
#include "ui/camera/widgets/BinningForm.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ProgramIcons.h"
#include "platform/widgets/QtText.h"

namespace {

RESOURCE_STRING(SBinningCaption, "Binning Editor");
RESOURCE_STRING(SBinningColumnCaption, "Caption");
RESOURCE_STRING(SBinningColumnBinning, "Binning");
RESOURCE_STRING(SBinningDetails, "Details");
RESOURCE_STRING(SBinningCaptionLabel, "Caption:");
RESOURCE_STRING(SBinningBinningLabel, "Binning:");
RESOURCE_STRING(SBinningAdd, "Add     ");
RESOURCE_STRING(SBinningUpdate, "Update");
RESOURCE_STRING(SBinningDelete, "Delete ");
RESOURCE_STRING(SBinningClose, "Close");
RESOURCE_STRING(SBinningNone, "None");

// The three images of the buttons: a plus, a circling arrow, a cross.
QIcon ButtonImage(int Index) {
    // A new pixmap has undefined contents; filling it with transparent also gives it an alpha
    // channel, so only the strokes show on the button.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (Index) {
        case 0:
            painter.setPen(QPen(QColor(0x1e, 0x8c, 0x32), 2.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(8, 3), QPointF(8, 13));
            painter.drawLine(QPointF(3, 8), QPointF(13, 8));
            break;
        case 1:
            painter.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 2.2, Qt::SolidLine, Qt::RoundCap));
            // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc
            // starts at 60 degrees and sweeps 280, ending at 340, which leaves an 80 degree gap on
            // the right; the triangle below covers the start, near (10.5, 3.7).
            painter.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
            painter.setBrush(QColor(0x1f, 0x5f, 0xbf));
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(QPolygonF({QPointF(9, 0.5), QPointF(13.5, 3.5), QPointF(9, 6.5)}));
            break;
        // Any index other than 0 and 1 draws the cross; the constructor passes 2 for it.
        default:
            painter.setPen(QPen(QColor(0xc8, 0x28, 0x28), 2.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
    }
    // Painting has to end before the icon takes its copy, because the painter itself lives until
    // the function returns.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

TZorvikBinningForm::TZorvikBinningForm(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    BindResourceText(this, SBinningCaption);
    // the theme's add, refresh and remove, the drawn ones where it has none
    const char* const names[] = {"list-add", "view-refresh", "list-remove"};
    // The position in the list is what the button helper takes as its image number: 0 add, 1
    // update, 2 delete. The fallback captures i by value, so it draws the right image whenever it
    // is called.
    for (int i = 0; i < 3; ++i) fImageList.append(ProgramIcon(names[i], "", [i] { return ButtonImage(i); }));
    setWindowIcon(OwnIcon("binning"));

    fListView = new QTreeWidget(this);
    fListView->setObjectName(QStringLiteral("cxListView1"));
    fListView->setRootIsDecorated(false);
    fListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first row has no caption here because its "None" is translated; the callback below fills
    // it in. The others read the same in every language.
    const char* const rows[][2] = {{nullptr, "1 x 1"}, {"2 x 2", "2 x 2"}, {"3 x 3", "3 x 3"}, {"4 x 4", "4 x 4"}};
    for (const auto& r : rows) {
        // Constructing the item with the tree as parent appends it and hands over its ownership.
        auto* item = new QTreeWidgetItem(fListView);
        if (r[0]) item->setText(0, QString::fromLatin1(r[0]));
        item->setText(1, QString::fromLatin1(r[1]));
    }
    // The callback dereferences the first row, so it must be registered after the rows are made,
    // and that row must stay in the tree.
    LanguageTexts(this)->Add([this] {
        fListView->setHeaderLabels({Q(LoadResString(SBinningColumnCaption)), Q(LoadResString(SBinningColumnBinning))});
        fListView->topLevelItem(0)->setText(0, Q(LoadResString(SBinningNone)));
    });
    fListView->setGeometry(8, 8, 201, 177);
    fListView->setColumnWidth(0, 100);

    fDetails = ResourceBound(new QLabel(this), SBinningDetails);
    fDetails->setObjectName(QStringLiteral("cxLabel1"));
    // Changing a copy of the label's own font keeps its family and size.
    QFont bold = fDetails->font();
    bold.setBold(true);
    fDetails->setFont(bold);
    fDetails->setGeometry(217, 8, 208, 18);
    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("cxLabel1Rule"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(217, 26, 208, 2);

    auto* captionLabel = ResourceBound(new QLabel(this), SBinningCaptionLabel);
    captionLabel->setObjectName(QStringLiteral("cxLabel2"));
    captionLabel->setGeometry(217, 40, 56, 21);
    // The string given to the constructor is the text shown in the edit; the object name is set
    // separately.
    fCaptionEdit = new QLineEdit(QStringLiteral("cxTextEdit1"), this);
    fCaptionEdit->setObjectName(QStringLiteral("cxTextEdit1"));
    fCaptionEdit->setGeometry(277, 40, 148, 21);
    captionLabel->setBuddy(fCaptionEdit);

    auto* binningLabel = ResourceBound(new QLabel(this), SBinningBinningLabel);
    binningLabel->setObjectName(QStringLiteral("cxLabel3"));
    binningLabel->setGeometry(217, 69, 56, 21);
    fBinningEdit = new QSpinBox(this);
    fBinningEdit->setObjectName(QStringLiteral("cxSpinEdit1"));
    fBinningEdit->setGeometry(277, 69, 72, 21);
    binningLabel->setBuddy(fBinningEdit);

    // Image is an index into the image list, and a negative one leaves the button without an icon.
    // Auto-default is switched off because a dialog's push buttons have it on by default, and
    // Enter in an edit would then click one of them.
    const auto button = [this](const char* Name, const TResourceString& Text, int Image, int x, int y) {
        auto* b = ResourceBound(new QPushButton(this), Text);
        b->setObjectName(QString::fromLatin1(Name));
        b->setAutoDefault(false);
        if (Image >= 0) b->setIcon(fImageList.at(Image));
        b->setGeometry(x, y, 100, 25);
        return b;
    };
    fAdd = button("cxButton1", SBinningAdd, 0, 217, 105);
    fUpdate = button("cxButton2", SBinningUpdate, 1, 325, 105);
    fDelete = button("cxButton3", SBinningDelete, 2, 217, 136);
    fClose = button("cxButton4", SBinningClose, -1, 325, 160);
    connect(fClose, &QPushButton::clicked, this, &QDialog::reject);

    // The size follows from the coordinates above with a margin of 8: 325 + 100 + 8 = 433 wide, 8
    // + 177 + 8 = 193 high. Moving a control at the edge means changing it too.
    setFixedSize(433, 193);
}
