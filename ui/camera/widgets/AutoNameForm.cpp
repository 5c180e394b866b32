#include "ui/camera/widgets/AutoNameForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "camera/acquisition/ZorvikAutoName.h"
#include "platform/text/DateFormat.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "documents/widgets/MainWindowHost.h"

namespace {

RESOURCE_STRING(SAutoNameCaption, "Auto Name Options");
RESOURCE_STRING(SAutoNameTitle, "Define how images and movies are named after capture");
RESOURCE_STRING(SAutoNamePrefixLabel, "Name Prefix:");
RESOURCE_STRING(SAutoNameSimplified, "Simplified Auto Naming");
RESOURCE_STRING(SAutoNameSimplifiedDescription, "Use Name Prefix and an incrementing number to name images and movies.");
RESOURCE_STRING(SAutoNameAdvanced, "Advanced Auto Naming");
RESOURCE_STRING(SAutoNameAdvancedDescription,
                "Use Name Prefix and the options below to assemble a name for images and movies.");
RESOURCE_STRING(SAutoNameAssemble, "Create the Auto Name pattern by dragging between Components and Order.");
RESOURCE_STRING(SAutoNameDrag, "Drag elements within Order to create the desired order.");
RESOURCE_STRING(SAutoNameComponents, "Components:");
RESOURCE_STRING(SAutoNameOrder, "Order:");
RESOURCE_STRING(SAutoNameFormatOptions, "Format Options");
RESOURCE_STRING(SAutoNameYear, "Year:");
RESOURCE_STRING(SAutoNameMonth, "Month:");
RESOURCE_STRING(SAutoNameDay, "Day:");
RESOURCE_STRING(SAutoNameTime, "Time:");
RESOURCE_STRING(SAutoNameMilliseconds, "Include milliseconds");
RESOURCE_STRING(SAutoNameIndex, "Index:");
RESOURCE_STRING(SAutoNameNext, "Next:");
RESOURCE_STRING(SAutoNamePadZeros, "Left fill with zeros");
RESOURCE_STRING(SAutoNameMaxDigits, "Max. digits:");
RESOURCE_STRING(SAutoNameSample, "Sample");
RESOURCE_STRING(SAutoNameOK, "OK");
RESOURCE_STRING(SAutoNameCancel, "Cancel");
RESOURCE_STRING(SAutoNamePartYear, "Year");
RESOURCE_STRING(SAutoNamePartMonth, "Month");
RESOURCE_STRING(SAutoNamePartDay, "Day");
RESOURCE_STRING(SAutoNamePartTime, "Time");
RESOURCE_STRING(SAutoNamePartIndex, "Index");
RESOURCE_STRING(SAutoNamePrefixInvalid, "A name prefix may not contain \\ / : * ? \" < > |");


constexpr int PartRole = Qt::UserRole + 1;
constexpr TAutoNamePart AllParts[] = {anpYear, anpMonth, anpDay, anpTime, anpIndex};

QString PartText(TAutoNamePart Part) {
    switch (Part) {
    case anpYear: return ResourceText(SAutoNamePartYear);
    case anpMonth: return ResourceText(SAutoNamePartMonth);
    case anpDay: return ResourceText(SAutoNamePartDay);
    case anpTime: return ResourceText(SAutoNamePartTime);
    case anpIndex: return ResourceText(SAutoNamePartIndex);
    }
    return {};
}

QListWidgetItem* PartItem(TAutoNamePart Part) {
    auto* item = new QListWidgetItem(PartText(Part));
    item->setData(PartRole, int(Part));
    return item;
}

int IndexOfPart(const QListWidget* List, TAutoNamePart Part) {
    for (int i = 0; i < List->count(); ++i)
        if (TZorvikAutoNameForm::ItemPart(List->item(i)) == Part) return i;
    return -1;
}

// The entry of an option in a format list, or -1.
int IndexOfOption(const QComboBox* List, TAutoNameOption Option) { return List->findData(int(Option)); }

void SelectFirstOf(QComboBox* List, const TAutoNameOptions& Options, std::initializer_list<TAutoNameOption> Order) {
    for (TAutoNameOption o : Order)
        if (Options.Contains(o)) {
            List->setCurrentIndex(IndexOfOption(List, o));
            return;
        }
    List->setCurrentIndex(-1);
}

// The option of the selected entry of a format list, added to Options.
void AddSelected(const QComboBox* List, TAutoNameOptions& Options) {
    if (List->currentIndex() >= 0) Options.Include(TAutoNameOption(List->currentData().toInt()));
}

// The rows of the selected item, when there is one.
int SelectedRow(const QListWidget* List) {
    QListWidgetItem* item = List->currentItem();
    return item && item->isSelected() ? List->row(item) : -1;
}

void SelectRow(QListWidget* List, int Row) {
    if (Row >= List->count()) Row = List->count() - 1;
    List->setCurrentRow(Row);
}

}  // namespace

bool IsValidAutoNamePrefix(const QString& Text) {
    static const QRegularExpression mask(QStringLiteral("^[^\\\\/:*?\"<>|]+$"));
    return mask.match(Text).hasMatch();
}

QValidator* MakeAutoNamePrefixValidator(QObject* Parent) {
    // The empty text is intermediate: the user may clear the field to retype.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\\\/:*?\"<>|]*")), Parent);
}

// ---------------------------------------------------------------------------
// TAutoNameList

TAutoNameList::TAutoNameList(TZorvikAutoNameForm* Form, QWidget* Parent) : QListWidget(Parent), fForm(Form) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The form moves the items itself: the source list must not remove any.
    setDefaultDropAction(Qt::CopyAction);
}

void TAutoNameList::dragEnterEvent(QDragEnterEvent* Event) { dragMoveEvent(Event); }

void TAutoNameList::dragMoveEvent(QDragMoveEvent* Event) {
    const bool accept = this == fForm->ChooseFromList() ? fForm->ChooseFromListDragOver(Event->source())
                                                        : fForm->AssembleUsingListDragOver(Event->source());
    if (accept) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TAutoNameList::dropEvent(QDropEvent* Event) {
    const QPoint point = Event->position().toPoint();
    QObject* source = Event->source();
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    if (this == fForm->ChooseFromList()) {
        if (fForm->ChooseFromListDragOver(source)) fForm->ChooseFromListDragDrop(source, point);
    } else if (fForm->AssembleUsingListDragOver(source)) {
        fForm->AssembleUsingListDragDrop(source, point);
    }
}

// ---------------------------------------------------------------------------
// TZorvikAutoNameForm

TZorvikAutoNameForm::TZorvikAutoNameForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("ZorvikAutoNameForm"));
    BindResourceText(this, SAutoNameCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    KeepAboveMainWindow(this);
    setFixedSize(557, 583);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(14, 12, 14, 12);
    top->setSpacing(6);

    // title and prefix
    auto* head = new QHBoxLayout;
    auto* formImage = new QLabel(this);
    formImage->setObjectName(QStringLiteral("FormImage"));
    formImage->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    head->addWidget(formImage, 0, Qt::AlignTop);
    auto* titleColumn = new QVBoxLayout;
    auto* title = ResourceBound(new QLabel(this), SAutoNameTitle);
    title->setObjectName(QStringLiteral("TitleLabel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleColumn->addWidget(title);
    auto* prefixRow = new QHBoxLayout;
    auto* prefixLabel = ResourceBound(new QLabel(this), SAutoNamePrefixLabel);
    fNamePrefixEdit = new QLineEdit(this);
    fNamePrefixEdit->setObjectName(QStringLiteral("NamePrefixEdit"));
    fNamePrefixEdit->setValidator(MakeAutoNamePrefixValidator(fNamePrefixEdit));
    prefixLabel->setBuddy(fNamePrefixEdit);
    fNamePrefixError = fNamePrefixEdit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                                  QLineEdit::TrailingPosition);
    fNamePrefixError->setToolTip(ResourceText(SAutoNamePrefixInvalid));
    fNamePrefixError->setVisible(false);
    prefixRow->addWidget(prefixLabel);
    prefixRow->addWidget(fNamePrefixEdit, 1);
    titleColumn->addLayout(prefixRow);
    head->addLayout(titleColumn, 1);
    top->addLayout(head);

    // the two ways of naming
    fSimplifiedNamingRadio = ResourceBound(new QRadioButton(this), SAutoNameSimplified);
    fSimplifiedNamingRadio->setObjectName(QStringLiteral("SimplifiedNamingRadio"));
    fSimplifiedNamingRadio->setChecked(true);
    auto* simplifiedDescription = ResourceBound(new QLabel(this), SAutoNameSimplifiedDescription);
    simplifiedDescription->setWordWrap(true);
    simplifiedDescription->setIndent(22);
    fAdvancedNamingRadio = ResourceBound(new QRadioButton(this), SAutoNameAdvanced);
    fAdvancedNamingRadio->setObjectName(QStringLiteral("AdvancedNamingRadio"));
    auto* advancedDescription = ResourceBound(new QLabel(this), SAutoNameAdvancedDescription);
    advancedDescription->setWordWrap(true);
    advancedDescription->setIndent(22);
    top->addWidget(fSimplifiedNamingRadio);
    top->addWidget(simplifiedDescription);
    top->addWidget(fAdvancedNamingRadio);
    top->addWidget(advancedDescription);

    auto* hintRow = new QHBoxLayout;
    auto* advancedIcon = new QLabel(this);
    advancedIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto* hints = new QVBoxLayout;
    auto* assembleLabel = ResourceBound(new QLabel(this), SAutoNameAssemble);
    auto* dragLabel = ResourceBound(new QLabel(this), SAutoNameDrag);
    hints->addWidget(assembleLabel);
    hints->addWidget(dragLabel);
    hintRow->addSpacing(22);
    hintRow->addWidget(advancedIcon, 0, Qt::AlignTop);
    hintRow->addLayout(hints, 1);
    top->addLayout(hintRow);

    // the lists and the format options
    auto* middle = new QHBoxLayout;
    middle->addSpacing(22);
    auto* lists = new QGridLayout;
    auto* chooseFromLabel = ResourceBound(new QLabel(this), SAutoNameComponents);
    auto* assembleUsingLabel = ResourceBound(new QLabel(this), SAutoNameOrder);
    fChooseFromList = new TAutoNameList(this, this);
    fChooseFromList->setObjectName(QStringLiteral("ChooseFromList"));
    fAssembleUsingList = new TAutoNameList(this, this);
    fAssembleUsingList->setObjectName(QStringLiteral("AssembleUsingList"));
    lists->addWidget(chooseFromLabel, 0, 0);
    lists->addWidget(assembleUsingLabel, 0, 1);
    lists->addWidget(fChooseFromList, 1, 0);
    lists->addWidget(fAssembleUsingList, 1, 1);
    middle->addLayout(lists, 1);

    fFormatOptionsGroup = ResourceBound(new QGroupBox(this), SAutoNameFormatOptions);
    fFormatOptionsGroup->setObjectName(QStringLiteral("FormatOptionsGroup"));
    auto* formats = new QGridLayout(fFormatOptionsGroup);
    auto addList = [this, formats](const TResourceString& Caption, QLabel*& Label, const char* Name) {
        const int row = formats->rowCount();
        Label = ResourceBound(new QLabel(fFormatOptionsGroup), Caption);
        auto* list = new QComboBox(fFormatOptionsGroup);
        list->setObjectName(QString::fromLatin1(Name));
        Label->setBuddy(list);
        formats->addWidget(Label, row, 0);
        formats->addWidget(list, row, 1);
        return list;
    };
    QLabel *yearLabel, *monthLabel, *dayLabel, *timeLabel;
    fYearList = addList(SAutoNameYear, yearLabel, "YearList");
    fMonthList = addList(SAutoNameMonth, monthLabel, "MonthList");
    fDayList = addList(SAutoNameDay, dayLabel, "DayList");
    fTimeList = addList(SAutoNameTime, timeLabel, "TimeList");
    fMillisecondsCheck = ResourceBound(new QCheckBox(fFormatOptionsGroup), SAutoNameMilliseconds);
    formats->addWidget(fMillisecondsCheck, formats->rowCount(), 1);
    auto* indexLabel = ResourceBound(new QLabel(fFormatOptionsGroup), SAutoNameIndex);
    formats->addWidget(indexLabel, formats->rowCount(), 0);
    int row = formats->rowCount();
    auto* nextIndexLabel = ResourceBound(new QLabel(fFormatOptionsGroup), SAutoNameNext);
    fNextIndexEdit = new QSpinBox(fFormatOptionsGroup);
    fNextIndexEdit->setObjectName(QStringLiteral("NextIndexEdit"));
    fNextIndexEdit->setRange(0, std::numeric_limits<int>::max());
    nextIndexLabel->setBuddy(fNextIndexEdit);
    formats->addWidget(nextIndexLabel, row, 0, Qt::AlignRight);
    formats->addWidget(fNextIndexEdit, row, 1);
    fPadZerosCheck = ResourceBound(new QCheckBox(fFormatOptionsGroup), SAutoNamePadZeros);
    formats->addWidget(fPadZerosCheck, formats->rowCount(), 1);
    row = formats->rowCount();
    fPadZerosLabel = ResourceBound(new QLabel(fFormatOptionsGroup), SAutoNameMaxDigits);
    fPadZerosEdit = new QSpinBox(fFormatOptionsGroup);
    fPadZerosEdit->setObjectName(QStringLiteral("PadZerosEdit"));
    fPadZerosEdit->setRange(1, 10);
    fPadZerosEdit->setValue(5);
    fPadZerosLabel->setBuddy(fPadZerosEdit);
    formats->addWidget(fPadZerosLabel, row, 0, Qt::AlignRight);
    formats->addWidget(fPadZerosEdit, row, 1);
    formats->setColumnStretch(1, 1);
    middle->addWidget(fFormatOptionsGroup, 1);
    top->addLayout(middle, 1);

    // the sample and the buttons
    auto* sampleGroup = ResourceBound(new QGroupBox(this), SAutoNameSample);
    auto* sampleLayout = new QVBoxLayout(sampleGroup);
    fSampleLabel = new QLabel(sampleGroup);
    fSampleLabel->setObjectName(QStringLiteral("SampleLabel"));
    fSampleLabel->setAlignment(Qt::AlignCenter);
    fSampleLabel->setWordWrap(true);
    fSampleLabel->setTextFormat(Qt::PlainText);
    fSampleLabel->setMinimumHeight(44);
    QFont sampleFont = fSampleLabel->font();
    sampleFont.setPointSizeF(sampleFont.pointSizeF() * 1.25);
    fSampleLabel->setFont(sampleFont);
    sampleLayout->addWidget(fSampleLabel);
    top->addWidget(sampleGroup);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fOKBtn = ResourceBound(new QPushButton(this), SAutoNameOK);
    fOKBtn->setDefault(true);
    fCancelBtn = ResourceBound(new QPushButton(this), SAutoNameCancel);
    buttons->addWidget(fOKBtn);
    buttons->addWidget(fCancelBtn);
    top->addLayout(buttons);

    fAdvancedControls = {advancedIcon, assembleLabel,       dragLabel,  chooseFromLabel,   fChooseFromList,
                         assembleUsingLabel, fAssembleUsingList, fFormatOptionsGroup, yearLabel, fYearList,
                         monthLabel,   fMonthList,          dayLabel,   fDayList,          timeLabel,
                         fTimeList,    fMillisecondsCheck,  indexLabel, nextIndexLabel,    fNextIndexEdit,
                         fPadZerosCheck};

    connect(fNamePrefixEdit, &QLineEdit::textChanged, this, [this] { NamePrefixEditPropertiesChange(); });
    connect(fSimplifiedNamingRadio, &QRadioButton::toggled, this, [this](bool On) {
        if (!On) return;
        EnableAdvanced(false);
        UpdateSampleText();
    });
    connect(fAdvancedNamingRadio, &QRadioButton::toggled, this, [this](bool On) {
        if (!On) return;
        EnableAdvanced(true);
        UpdateSampleText();
    });
    connect(fPadZerosCheck, &QCheckBox::toggled, this, [this] { PadZerosCheckPropertiesChange(); });
    for (QComboBox* list : {fYearList, fMonthList, fDayList, fTimeList})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { UpdateSampleText(); });
    connect(fMillisecondsCheck, &QCheckBox::toggled, this, [this] { UpdateSampleText(); });
    connect(fNextIndexEdit, &QSpinBox::valueChanged, this, [this] { UpdateSampleText(); });
    connect(fPadZerosEdit, &QSpinBox::valueChanged, this, [this] { UpdateSampleText(); });
    connect(fOKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(fCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // after a language change: the error's hint and the names of the parts in both lists
    LanguageTexts(this)->Add([this] {
        fNamePrefixError->setToolTip(ResourceText(SAutoNamePrefixInvalid));
        for (QListWidget* list : {fChooseFromList, fAssembleUsingList})
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setText(PartText(TAutoNamePart(list->item(i)->data(PartRole).toInt())));
    });
}

void TZorvikAutoNameForm::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous()) {
        // centred on the main window (the active one), as far as the screen allows
        if (QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
            over && over != this) {
            QRect r = rect();
            r.moveCenter(over->frameGeometry().center());
            move(r.topLeft());
        }
        FormShow();
    }
    QDialog::showEvent(Event);
}

void TZorvikAutoNameForm::FormShow() {
    LoadSettings();
    Populate();
    UpdateSampleText();
}

void TZorvikAutoNameForm::LoadSettings() {
    if (TheZorvikSystem)
        fAutoNameSettings = TheZorvikSystem->AutoNameSettings();
    else
        SetDefaultAutoNameSettings(fAutoNameSettings);
    fAutoNameSettings.DateTime = Now();
}

void TZorvikAutoNameForm::SaveSettings() {
    if (TheZorvikSystem) TheZorvikSystem->SetAutoNameSettings(fAutoNameSettings);
}

void TZorvikAutoNameForm::Populate() {
    fFormPopulating = true;
    const TAutoNameSettings& s = fAutoNameSettings;
    fNamePrefixEdit->setText(QString::fromStdString(s.Prefix));
    (s.Simple ? fSimplifiedNamingRadio : fAdvancedNamingRadio)->setChecked(true);
    EnableAdvanced(!s.Simple);

    // The chosen components in their stored order (those of Parts that the
    // order lacks after them), the others in the fixed order.
    fChooseFromList->clear();
    fAssembleUsingList->clear();
    for (TAutoNamePart part : s.Order)
        if (part <= anpIndex && s.Parts.Contains(part) && IndexInOrder(part) < 0)
            fAssembleUsingList->addItem(PartItem(part));
    for (TAutoNamePart part : AllParts) {
        if (!s.Parts.Contains(part))
            fChooseFromList->addItem(PartItem(part));
        else if (IndexInOrder(part) < 0)
            fAssembleUsingList->addItem(PartItem(part));
    }

    // Each format entry shows the moment of opening as that option writes it.
    auto fill = [&s](QComboBox* List, std::initializer_list<TAutoNameOption> Options,
                     std::string (*Formatter)(const TAutoNameSettings&)) {
        List->clear();
        for (TAutoNameOption o : Options) {
            TAutoNameSettings one = s;
            one.Options = TAutoNameOptions{o};
            List->addItem(QString::fromStdString(Formatter(one)), int(o));
        }
    };
    fill(fYearList, {anoYear4Digits, anoYear2Digits}, &AutoNameYear);
    fill(fMonthList, {anoMonth2Digits, anoMonthShortName, anoMonthLongName}, &AutoNameMonth);
    fill(fDayList, {anoDay2Digits}, &AutoNameDay);
    fill(fTimeList, {anoTimeHoursMinutes, anoTimeHours, anoTimeRaw}, &AutoNameTime);
    SelectFirstOf(fYearList, s.Options, {anoYear4Digits, anoYear2Digits});
    SelectFirstOf(fMonthList, s.Options, {anoMonth2Digits, anoMonthShortName, anoMonthLongName});
    fDayList->setCurrentIndex(0);
    SelectFirstOf(fTimeList, s.Options, {anoTimeHoursMinutes, anoTimeHours, anoTimeRaw});

    fMillisecondsCheck->setChecked(s.Options.Contains(anoMilliSeconds));
    fNextIndexEdit->setValue(int(std::min<std::uint32_t>(s.NextIndex, std::numeric_limits<int>::max())));
    fPadZerosCheck->setChecked(s.Options.Contains(anoIndexPadZeros));
    fPadZerosEdit->setValue(int(std::min<std::uint32_t>(s.ZeroPad, 10)));
    const bool pad = fPadZerosCheck->isChecked() && fAdvancedNamingRadio->isChecked();
    fPadZerosLabel->setEnabled(pad);
    fPadZerosEdit->setEnabled(pad);
    NamePrefixEditPropertiesChange();
    fFormPopulating = false;
}

void TZorvikAutoNameForm::EnableAdvanced(bool Enable) {
    for (QWidget* w : fAdvancedControls) w->setEnabled(Enable);
    const bool pad = Enable && fPadZerosCheck->isChecked();
    fPadZerosLabel->setEnabled(pad);
    fPadZerosEdit->setEnabled(pad);
}

QString TZorvikAutoNameForm::BuildName() {
    if (fFormPopulating) return {};
    TAutoNameSettings& s = fAutoNameSettings;
    s.Prefix = fNamePrefixEdit->text().toStdString();
    s.Simple = fSimplifiedNamingRadio->isChecked();
    if (!s.Simple) {
        s.Order.clear();
        for (int i = 0; i < fAssembleUsingList->count(); ++i) s.Order.push_back(ItemPart(fAssembleUsingList->item(i)));
        s.Options = {};
        s.Parts = {};
        for (TAutoNamePart part : s.Order) s.Parts.Include(part);
        if (s.Parts.Contains(anpYear)) AddSelected(fYearList, s.Options);
        if (s.Parts.Contains(anpMonth)) AddSelected(fMonthList, s.Options);
        if (s.Parts.Contains(anpDay)) AddSelected(fDayList, s.Options);
        if (s.Parts.Contains(anpTime)) {
            AddSelected(fTimeList, s.Options);
            if (fMillisecondsCheck->isChecked()) s.Options.Include(anoMilliSeconds);
        }
        if (s.Parts.Contains(anpIndex)) {
            s.Options.Include(anoIndexValue);
            s.NextIndex = std::uint32_t(fNextIndexEdit->value());
            if (fPadZerosCheck->isChecked()) {
                s.Options.Include(anoIndexPadZeros);
                s.ZeroPad = std::uint32_t(fPadZerosEdit->value());
            }
        }
    }
    return QString::fromStdString(MakeAutoName(s));
}

void TZorvikAutoNameForm::UpdateSampleText() { fSampleLabel->setText(BuildName()); }

void TZorvikAutoNameForm::NamePrefixEditPropertiesChange() {
    const QString text = fNamePrefixEdit->text();
    fNamePrefixError->setVisible(!IsValidAutoNamePrefix(text));
    fOKBtn->setEnabled(!text.trimmed().isEmpty());
    UpdateSampleText();
}

void TZorvikAutoNameForm::PadZerosCheckPropertiesChange() {
    const bool pad = fPadZerosCheck->isChecked() && fPadZerosCheck->isEnabled();
    fPadZerosLabel->setEnabled(pad);
    fPadZerosEdit->setEnabled(pad);
    UpdateSampleText();
}

void TZorvikAutoNameForm::OKBtnClick() {
    SaveSettings();
    accept();
}

TAutoNamePart TZorvikAutoNameForm::ItemPart(const QListWidgetItem* Item) {
    return TAutoNamePart(Item->data(PartRole).toInt());
}

int TZorvikAutoNameForm::IndexInComponents(TAutoNamePart Part) const { return IndexOfPart(fChooseFromList, Part); }
int TZorvikAutoNameForm::IndexInOrder(TAutoNamePart Part) const { return IndexOfPart(fAssembleUsingList, Part); }

void TZorvikAutoNameForm::RemoveFromOrder(TAutoNamePart Part) {
    const int i = IndexInOrder(Part);
    if (i < 0 || IndexInComponents(Part) >= 0) return;
    fChooseFromList->addItem(fAssembleUsingList->takeItem(i));
    SelectRow(fAssembleUsingList, i);
}

void TZorvikAutoNameForm::AddToOrder(TAutoNamePart Part, int Position) {
    const int j = IndexInComponents(Part);
    if (j < 0 || IndexInOrder(Part) >= 0) return;
    QListWidgetItem* item = fChooseFromList->takeItem(j);
    if (Position < 0 || Position > fAssembleUsingList->count()) {
        fAssembleUsingList->addItem(item);
        Position = fAssembleUsingList->count() - 1;
    } else {
        fAssembleUsingList->insertItem(Position, item);
    }
    fAssembleUsingList->setCurrentRow(Position);
    SelectRow(fChooseFromList, j);
}

bool TZorvikAutoNameForm::ChooseFromListDragOver(QObject* Source) const { return Source == fAssembleUsingList; }

bool TZorvikAutoNameForm::AssembleUsingListDragOver(QObject* Source) const {
    return Source == fAssembleUsingList || Source == fChooseFromList;
}

void TZorvikAutoNameForm::ChooseFromListDragDrop(QObject* Source, const QPoint&) {
    if (Source != fAssembleUsingList) return;
    const int row = SelectedRow(fAssembleUsingList);
    if (row >= 0) RemoveFromOrder(ItemPart(fAssembleUsingList->item(row)));
    UpdateSampleText();
}

void TZorvikAutoNameForm::AssembleUsingListDragDrop(QObject* Source, const QPoint& Point) {
    QListWidgetItem* target = fAssembleUsingList->itemAt(Point);
    if (Source == fChooseFromList) {
        const int row = SelectedRow(fChooseFromList);
        if (row < 0) return;
        AddToOrder(ItemPart(fChooseFromList->item(row)), target ? fAssembleUsingList->row(target) : -1);
        UpdateSampleText();
    } else if (Source == fAssembleUsingList) {
        const int row = SelectedRow(fAssembleUsingList);
        if (row < 0 || !target) return;
        const int to = fAssembleUsingList->row(target);
        if (to != row) fAssembleUsingList->insertItem(to, fAssembleUsingList->takeItem(row));
        fAssembleUsingList->setCurrentRow(to);
        UpdateSampleText();
    }
}
