/*
 * Builds the backstage view, a column of tabs beside a stack of pages, and reports what the user
 * picks. A click on a tab goes through ClickTab, which first switches the view with SetActiveTab
 * and then emits TabClick; code that calls SetActiveTab directly switches without that signal.
 * Some tabs have a page, the others only emit. The TabRows table feeds both the construction and
 * ApplyTexts, which reads the captions again on a language change.
 */
#include "app/widgets/MainBackstage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/widgets/AboutPage.h"
#include "app/widgets/DownloadForm.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/widgets/BackstageCamera.h"

RESOURCE_STRING(SBackstageSaveTab, "Save");
RESOURCE_STRING(SBackstageSaveDefaultTab, "Save to Default Folder");
RESOURCE_STRING(SBackstageSaveAsTab, "Save As");
RESOURCE_STRING(SBackstageOpenTab, "Open");
RESOURCE_STRING(SBackstageRecentTab, "Recent");
RESOURCE_STRING(SBackstageCamerasTab, "Cameras");
RESOURCE_STRING(SBackstageOptionsTab, "Options");
RESOURCE_STRING(SBackstageAboutTab, "About");
RESOURCE_STRING(SBackstageBack, "Back");
RESOURCE_STRING(SBackstageRecentTitle, "Recent Images");
RESOURCE_STRING(SBackstageSupport, "Support and service");

namespace {

struct TTabRow {
    TBackstageTab Tab;
    const char* Name;
    // Points to the resource and not to its text, so that ApplyTexts can look the caption up again
    // in the new language.
    const TResourceString* Caption;
};

// The order matters: TabItem uses a tab's enum value as its row in the list, so the rows must
// follow the enum from 0 without gaps. A row put elsewhere would make SetActiveTab highlight the
// wrong tab.
const TTabRow TabRows[] = {
    {TBackstageTab::Save, "SaveTab", &SBackstageSaveTab},
    {TBackstageTab::SaveDefault, "SaveDefaultTab", &SBackstageSaveDefaultTab},
    {TBackstageTab::SaveAs, "SaveAsTab", &SBackstageSaveAsTab},
    {TBackstageTab::Open, "OpenTab", &SBackstageOpenTab},
    {TBackstageTab::Recent, "RecentTab", &SBackstageRecentTab},
    {TBackstageTab::Cameras, "CamerasTab", &SBackstageCamerasTab},
    {TBackstageTab::Options, "OptionsTab", &SBackstageOptionsTab},
    {TBackstageTab::About, "AboutTab", &SBackstageAboutTab},
};


constexpr int TabRole = Qt::UserRole + 0x102;

// The logos' drawn pictures: a rounded plate in the maker's colour with its initial.
QPixmap LogoPicture(const QColor& Color, const QString& Letter) {
    QPixmap pix(72, 40);
    // A new pixmap has undefined content; without the fill the corners outside the rounded plate
    // could show garbage.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Color);
    p.setPen(Qt::NoPen);
    // The plate covers 1 to 71 across and 1 to 39 down in the 72 x 40 picture, leaving a pixel on
    // each side for the smoothed edge.
    p.drawRoundedRect(QRectF(1, 1, 70, 38), 8, 8);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // A size in pixels keeps the letter in proportion to the fixed plate, whatever the screen's
    // resolution.
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(QRect(0, 0, 72, 40), Qt::AlignCenter, Letter);
    return pix;
}

}  // namespace

TWebLabel::TWebLabel(QWidget* Parent) : QLabel(Parent) { setCursor(Qt::PointingHandCursor); }

// Only a left button released inside the label counts as a click, so the user can still back out
// by dragging off it before letting go.
void TWebLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) emit Clicked();
}

TMainBackstage::TMainBackstage(TBackstageHost* Host, QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("dxBackstageView"));
    setAutoFillBackground(true);

    // the tab column
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("BackstageTabColumn"));
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // column would show the view's background.
    column->setAutoFillBackground(true);
    QPalette pal = column->palette();
    pal.setColor(QPalette::Window, QColor(0x2B, 0x57, 0x9A));
    pal.setColor(QPalette::Base, QColor(0x2B, 0x57, 0x9A));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Highlight, QColor(0x19, 0x47, 0x8A));
    column->setPalette(pal);
    fBack = new QToolButton(column);
    fBack->setObjectName(QStringLiteral("BackstageBackBtn"));
    fBack->setAutoRaise(true);
    fBack->setArrowType(Qt::LeftArrow);
    fBack->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fBack->setPalette(pal);
    fTabs = new QListWidget(column);
    fTabs->setObjectName(QStringLiteral("BackstageTabs"));
    fTabs->setFrameShape(QFrame::NoFrame);
    fTabs->setPalette(pal);
    fTabs->setFixedWidth(190);
    QFont tf = fTabs->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    fTabs->setFont(tf);
    for (const TTabRow& r : TabRows) {
        auto* item = new QListWidgetItem(ResourceText(*r.Caption), fTabs);
        // The click handler reads the tab back from this role, so it does not depend on the item's
        // row.
        item->setData(TabRole, static_cast<int>(r.Tab));
        item->setSizeHint(QSize(180, 40));
        // a gap before the pages
        if (r.Tab == TBackstageTab::Recent || r.Tab == TBackstageTab::Options) item->setSizeHint(QSize(180, 52));
    }
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(8, 8, 0, 8);
    cl->addWidget(fBack);
    cl->addWidget(fTabs, 1);

    // the pages
    fPages = new QStackedWidget(this);
    auto* empty = new QWidget(fPages);
    fPages->addWidget(empty);

    fRecentPage = new QWidget(fPages);
    fRecentPage->setObjectName(QStringLiteral("RecentTab"));
    auto* rl = new QVBoxLayout(fRecentPage);
    rl->setContentsMargins(24, 16, 24, 16);
    auto* rt = new QLabel(ResourceText(SBackstageRecentTitle), fRecentPage);
    // ApplyTexts finds the title by this name, as no member keeps it; a rename here has to be made
    // there too.
    rt->setObjectName(QStringLiteral("RecentTitle"));
    QFont big = rt->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    rt->setFont(big);
    rl->addWidget(rt);
    fPages->addWidget(fRecentPage);

    fCameraPage = new TBackstageCameraPage(Host, fPages, false);
    fPages->addWidget(fCameraPage);

    fAboutHost = new QWidget(fPages);
    fAboutHost->setObjectName(QStringLiteral("AboutTab"));
    // The page arrives with its controls but is not filled here.
    fAboutPage = new TAboutPage(fAboutHost);
    auto* logos = new QHBoxLayout();
    struct TLogo {
        const char* Name;
        QColor Color;
        const char* Letter;
        const char* Address;
    };
    const TLogo rows[] = {
        {"WebLogo", QColor(0x2B, 0x57, 0x9A), "K", "https://www.kelvra.example/"},
        {"VendorLogo", QColor(0x1E, 0x7B, 0x4A), "Z", "https://www.zorvik.example/"},
    };
    for (const TLogo& l : rows) {
        auto* label = new TWebLabel(fAboutHost);
        label->setObjectName(l.Name);
        label->setPixmap(LogoPicture(l.Color, QString::fromLatin1(l.Letter)));
        // The tool tip is also where the address is kept: WebLinkClick passes the label and no
        // address, and this class stores it nowhere else.
        label->setToolTip(QString::fromLatin1(l.Address));
        connect(label, &TWebLabel::Clicked, this, [this, label] { emit WebLinkClick(label); });
        logos->addWidget(label);
        fLogos << label;
    }
    logos->addStretch(1);
    fSupport = new TWebLabel(fAboutHost);
    fSupport->setObjectName(QStringLiteral("SupportText"));
    fSupport->setStyleSheet(QStringLiteral("color: #2B579A; text-decoration: underline;"));
    // Hidden until SetSupportAddress brings an address that is not blank.
    fSupport->hide();
    connect(fSupport, &TWebLabel::Clicked, this, [this] { emit WebLinkClick(fSupport); });
    auto* al = new QVBoxLayout(fAboutHost);
    al->setContentsMargins(24, 16, 24, 16);
    al->addWidget(fAboutPage);
    al->addWidget(fSupport);
    al->addLayout(logos);
    al->addStretch(1);
    fPages->addWidget(fAboutHost);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(column);
    layout->addWidget(fPages, 1);

    connect(fBack, &QToolButton::clicked, this, &TMainBackstage::BackClick);
    // Escape leaves the view as Back does, wherever in it the focus is
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limited to this widget and its children, so Escape keeps its meaning in the rest of the
    // window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &TMainBackstage::BackClick);
    // itemClicked is used and not a change of the current item: a second click on the active tab
    // is reported again, which a tab such as Save needs, and moving through the list with the
    // arrow keys triggers nothing.
    connect(fTabs, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* Item) { ClickTab(static_cast<TBackstageTab>(Item->data(TabRole).toInt())); });
    // Needs the tabs, the back button, the support label and the recent page, so it comes after
    // all of them are built.
    ApplyTexts();
    // Selects the first page without emitting TabClick, so nobody is told of a click that did not
    // happen.
    SetActiveTab(TBackstageTab::About);
}

QListWidgetItem* TMainBackstage::TabItem(TBackstageTab Tab) const { return fTabs->item(static_cast<int>(Tab)); }

// Null stands for a tab without a page: Save, SaveDefault, SaveAs, Open and Options.
QWidget* TMainBackstage::Page(TBackstageTab Tab) const {
    switch (Tab) {
        case TBackstageTab::Recent: return fRecentPage;
        case TBackstageTab::Cameras: return fCameraPage;
        case TBackstageTab::About: return fAboutHost;
        default: return nullptr;
    }
}

// For a tab without a page the highlight and fActive change but the page shown stays. From About,
// choosing Save leaves the About page visible beside a highlighted Save tab.
void TMainBackstage::SetActiveTab(TBackstageTab Tab) {
    fActive = Tab;
    {
        // Keeps the list from announcing a selection made by code; the block ends with the braces,
        // before the page changes.
        const QSignalBlocker block(fTabs);
        fTabs->setCurrentItem(TabItem(Tab));
    }
    if (QWidget* page = Page(Tab)) fPages->setCurrentWidget(page);
}

void TMainBackstage::ClickTab(TBackstageTab Tab) {
    SetActiveTab(Tab);
    // Emitted last, so that a handler already finds the new tab active and can call SetActiveTab
    // itself to move on.
    emit TabClick(Tab);
}

// An address that is empty or only blanks hides the label. The tool tip takes the text as given,
// untrimmed.
void TMainBackstage::SetSupportAddress(const QString& Address) {
    fSupport->setToolTip(Address);
    fSupport->setVisible(!Address.trimmed().isEmpty());
}

// Widget must not be null, and the page becomes its parent and so its owner. It goes below the
// title and takes the remaining height. A second call adds another widget and does not replace the
// first. The cast relies on the constructor having given the page a QVBoxLayout.
void TMainBackstage::SetRecentWidget(QWidget* Widget) {
    Widget->setParent(fRecentPage);
    static_cast<QVBoxLayout*>(fRecentPage->layout())->addWidget(Widget, 1);
}

// Must cover each text this class sets from a resource; one left out would stay in the old
// language after a switch. The tool tips hold addresses and are not touched.
void TMainBackstage::ApplyTexts() {
    for (const TTabRow& r : TabRows) TabItem(r.Tab)->setText(ResourceText(*r.Caption));
    fBack->setText(ResourceText(SBackstageBack));
    fSupport->setText(ResourceText(SBackstageSupport));
    if (auto* title = fRecentPage->findChild<QLabel*>(QStringLiteral("RecentTitle"))) title->setText(ResourceText(SBackstageRecentTitle));
}

void TMainBackstage::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::LanguageChange) ApplyTexts();
}
