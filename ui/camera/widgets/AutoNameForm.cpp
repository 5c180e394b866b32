/*
 * Lets the user edit a working copy of the auto-name settings and see the resulting name at once.
 * Showing the form loads the copy and fills the controls; later changes run UpdateSampleText,
 * whose BuildName writes the controls back into the copy and makes the sample from it. OK stores
 * the copy, while Cancel leaves it to be overwritten at the next showing. A flag stops BuildName
 * while Populate runs. The two lists hand their drops to the form, which moves the items itself,
 * and the number fields report a typed entry when it is committed, not at every key.
 */
#include "ui/camera/widgets/AutoNameForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <string>

#include "camera/acquisition/ZorvikAutoName.h"
#include "platform/base/Exceptions.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "documents/widgets/MainWindowHost.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/CameraWindows.h"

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
RESOURCE_STRING(SAutoNameNumberRefused, "%s takes a whole number from %s to %s: %s was not taken.");


// Item data under this role holds the part's number, so an item can be recognised whatever
// language its text is in.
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

// The item belongs to no list yet: the caller must add it to one, which then owns it.
QListWidgetItem* PartItem(TAutoNamePart Part) {
    auto* item = new QListWidgetItem(PartText(Part));
    item->setData(PartRole, int(Part));
    return item;
}

// Compares the stored part, not the caption. The -1 for a missing part is what the moves between
// the lists test to keep a part from appearing twice.
int IndexOfPart(const QListWidget* List, TAutoNamePart Part) {
    for (int i = 0; i < List->count(); ++i)
        if (TZorvikAutoNameForm::ItemPart(List->item(i)) == Part) return i;
    return -1;
}

// The entry of an option in a format list, or -1.
int IndexOfOption(const QComboBox* List, TAutoNameOption Option) { return List->findData(int(Option)); }

// Selects the entry of the first option in Order that Options contains, so Order decides when
// several of a kind are set: with both the four-digit and the two-digit year set, the year list
// shows the one named first. When none is set the selection is cleared, because a combo box
// selects its first entry by itself when it is filled.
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
    // A list without a selection adds nothing, so settings that held no option of that kind come
    // back without one.
    if (List->currentIndex() >= 0) Options.Include(TAutoNameOption(List->currentData().toInt()));
}

// The rows of the selected item, when there is one.
int SelectedRow(const QListWidget* List) {
    // The current item of a list need not be selected, so both are asked.
    QListWidgetItem* item = List->currentItem();
    return item && item->isSelected() ? List->row(item) : -1;
}

// A row past the end becomes the last one. In an empty list that comes to -1, which leaves no
// current row.
void SelectRow(QListWidget* List, int Row) {
    if (Row >= List->count()) Row = List->count() - 1;
    List->setCurrentRow(Row);
}

}  // namespace

// True for one or more characters, none of them among those listed: "Cat 1" passes, "a:b" and the
// empty text do not. Blanks alone pass, so callers that refuse a blank prefix must test for it
// themselves.
bool IsValidAutoNamePrefix(const QString& Text) {
    static const QRegularExpression mask(QStringLiteral("^[^\\\\/:*?\"<>|]+$"));
    return mask.match(Text).hasMatch();
}

// The validator is a child of Parent and is deleted with it. Its pattern needs no anchors, since
// QRegularExpressionValidator matches the whole text, and with * in place of + it does not object
// to an empty field; the callers check for that.
QValidator* MakeAutoNamePrefixValidator(QObject* Parent) {
    // The empty text is intermediate: the user may clear the field to retype.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\\\/:*?\"<>|]*")), Parent);
}

// ---------------------------------------------------------------------------
// TAutoNameNumberEdit

TAutoNameNumberEdit::TAutoNameNumberEdit(std::uint32_t Minimum, std::uint32_t Maximum, QWidget* Parent)
    : QAbstractSpinBox(Parent), fMinimum(Minimum), fMaximum(Maximum), fValue(Minimum) {
    setKeyboardTracking(false);
    ShowValue();
    // Runs when Enter is pressed or the field loses the focus. The flag is set by focusOutEvent
    // while the focus goes to another window or a popup, and then the entry stays as typed.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (!fWindowLeft) Commit();
    });
}

// Takes a value outside the range too and emits no ValueChanged, so that stored settings can be
// shown as they are. Whoever calls it must refresh what depends on the value.
void TAutoNameNumberEdit::SetValue(std::uint32_t Value) {
    fValue = Value;
    ShowValue();
}

void TAutoNameNumberEdit::ShowValue() {
    lineEdit()->setText(QString::number(fValue));
    update();
}

// Turns the typed text into the value and tells whether the field is in order. An accepted entry
// is shown again in its plain form and announced: "007" becomes "7". A refused one brings the old
// value back and gives false, which callers use to stop a step, an Enter or OK.
bool TAutoNameNumberEdit::Commit() {
    const QString text = lineEdit()->text().trimmed();
    // Text that was not changed passes before the range is looked at, so a stored 20 in a field of
    // 1 to 10 does not block OK as long as the user leaves it alone.
    if (text == QString::number(fValue)) return true;
    bool ok = false;
    // Read with 64 bits, so that 4294967296 is seen as too large instead of wrapping to 0. A
    // number too long even for that clears ok and is refused as well.
    const qulonglong entered = text.toULongLong(&ok);
    if (ok && entered >= fMinimum && entered <= fMaximum) {
        fValue = std::uint32_t(entered);
        ShowValue();
        emit ValueChanged(fValue);
        return true;
    }
    // the value stays, shown again before the message (which takes the focus)
    ShowValue();
    // An emptied field is refused without a message; the old value coming back is answer enough.
    if (text.isEmpty()) return false;
    QString caption;
    // The message names the field by the label whose buddy it is, without the mnemonic mark and
    // the colon: "Max. digits:" gives "Max. digits". A field without such a label would leave the
    // name empty.
    for (QLabel* label : window()->findChildren<QLabel*>())
        if (label->buddy() == this) caption = label->text().remove(QLatin1Char('&'));
    while (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    CallGuarded([&] {
        throw EConvertError(Format(LoadResString(SAutoNameNumberRefused),
                                   {caption.toStdString(), std::to_string(fMinimum), std::to_string(fMaximum),
                                    text.toStdString()}));
    });
    return false;
}

void TAutoNameNumberEdit::stepBy(int Steps) {
    // The typed entry is taken first, so that the step starts from what the user sees: 12 typed
    // over 5 and one step up gives 13. A refused entry ends the step.
    if (!Commit() || Steps == 0) return;
    // Added with 64 bits, so a step up from 4294967295 is clamped there and does not wrap to 0.
    std::int64_t to = std::int64_t(fValue) + Steps;
    // from outside the range a step goes to its nearer end
    if (fValue > fMaximum) to = fMaximum;
    // In a field of 1 to 10, a stored 20 stepped down gives 10, not 19, and a stored 0 stepped up
    // gives 1.
    if (fValue < fMinimum) to = fMinimum;
    to = std::clamp<std::int64_t>(to, fMinimum, fMaximum);
    if (std::uint32_t(to) == fValue) return;
    fValue = std::uint32_t(to);
    ShowValue();
    lineEdit()->selectAll();
    emit ValueChanged(fValue);
}

QAbstractSpinBox::StepEnabled TAutoNameNumberEdit::stepEnabled() const {
    StepEnabled e = StepNone;
    if (isReadOnly()) return e;
    // Outside the range only the direction back into it is offered: a stored 20 in a field of 1 to
    // 10 can go down but not up.
    if (fValue < fMaximum) e |= StepUpEnabled;
    if (fValue > fMinimum) e |= StepDownEnabled;
    return e;
}

QValidator::State TAutoNameNumberEdit::validate(QString& Input, int&) const {
    // digits only, as many as typed: a number too large is refused on commit,
    // never cut short while it is typed
    if (Input.isEmpty()) return QValidator::Intermediate;
    // Minus signs, blanks and letters are kept out here; the range is left to Commit, so 12 can be
    // typed into a field of 1 to 10 and is refused there with a message.
    for (QChar c : Input)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QValidator::Invalid;
    return QValidator::Acceptable;
}

void TAutoNameNumberEdit::focusOutEvent(QFocusEvent* Event) {
    // the window closing or losing the focus to another takes no entry: it
    // is taken when the user comes back and leaves the field, or on OK
    fWindowLeft = Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason;
    QAbstractSpinBox::focusOutEvent(Event);
    fWindowLeft = false;
}

void TAutoNameNumberEdit::keyPressEvent(QKeyEvent* Event) {
    // a refused entry keeps the window open: Enter reaches its default button
    // only when the entry was taken
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && !Commit()) {
        // Accepting the event ends it here; passed on, it would reach the dialog and press OK. For
        // an accepted entry the base class emits editingFinished, and the second Commit finds the
        // text equal to the value and does nothing.
        Event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(Event);
}

QSize TAutoNameNumberEdit::sizeHint() const {
    // room for the widest value of the range
    const QString widest = QString::number(fMaximum) + QLatin1Char('0');
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize text(fontMetrics().horizontalAdvance(widest) + 4, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, this);
}

QSize TAutoNameNumberEdit::minimumSizeHint() const { return sizeHint(); }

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

// Entering is judged like moving, so a foreign source is turned away from the start.
void TAutoNameList::dragEnterEvent(QDragEnterEvent* Event) { dragMoveEvent(Event); }

void TAutoNameList::dragMoveEvent(QDragMoveEvent* Event) {
    // The form decides by the source widget. For a drag from another application the source is
    // null and matches neither list.
    const bool accept = this == fForm->ChooseFromList() ? fForm->ChooseFromListDragOver(Event->source())
                                                        : fForm->AssembleUsingListDragOver(Event->source());
    if (accept) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

// Does not call the base class, which would insert a copy of the dragged item next to the one the
// form moves. The copy action is reported for the same reason: after a move action the source view
// would remove its selected row, although the form has already dealt with it.
void TAutoNameList::dropEvent(QDropEvent* Event) {
    const QPoint point = Event->position().toPoint();
    QObject* source = Event->source();
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    if (this == fForm->ChooseFromList()) {
        // The source is tested again because the drop has been accepted above whatever it is; the
        // form's drop methods should see just the sources they can handle.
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
    // The Build methods add to the layout from top to bottom and create the controls.
    // ConnectControls must come after them all, since its handlers reach controls of several
    // sections: EnableAdvanced, for one, needs the format options as well as the radio buttons.
    BuildTitleAndPrefix(top);
    BuildNamingChoice(top);
    auto* middle = new QHBoxLayout;
    middle->addSpacing(22);
    BuildPartLists(middle);
    BuildFormatOptions(middle);
    top->addLayout(middle, 1);
    BuildSampleAndButtons(top);
    ConnectControls();
    // after a language change: the error's hint and the names of the parts in both lists
    LanguageTexts(this)->Add([this] {
        fNamePrefixError->setToolTip(ResourceText(SAutoNamePrefixInvalid));
        // The items carry plain strings made by PartItem, not bound resources, so their texts are
        // written anew from the part stored in each.
        for (QListWidget* list : {fChooseFromList, fAssembleUsingList})
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setText(PartText(TAutoNamePart(list->item(i)->data(PartRole).toInt())));
    });
}

// The title and the name prefix.
void TZorvikAutoNameForm::BuildTitleAndPrefix(QVBoxLayout* Top) {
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
    // An action inside the edit serves as the error mark; NamePrefixEditPropertiesChange shows and
    // hides it.
    fNamePrefixError = fNamePrefixEdit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                                  QLineEdit::TrailingPosition);
    fNamePrefixError->setToolTip(ResourceText(SAutoNamePrefixInvalid));
    fNamePrefixError->setVisible(false);
    prefixRow->addWidget(prefixLabel);
    prefixRow->addWidget(fNamePrefixEdit, 1);
    titleColumn->addLayout(prefixRow);
    head->addLayout(titleColumn, 1);
    Top->addLayout(head);
}

// The two ways of naming, with the hints of the advanced one.
void TZorvikAutoNameForm::BuildNamingChoice(QVBoxLayout* Top) {
    fSimplifiedNamingRadio = ResourceBound(new QRadioButton(this), SAutoNameSimplified);
    fSimplifiedNamingRadio->setObjectName(QStringLiteral("SimplifiedNamingRadio"));
    // Both radio buttons have the form as parent, which makes them exclude each other. Nothing is
    // connected yet, so this sets a starting state without running a handler.
    fSimplifiedNamingRadio->setChecked(true);
    auto* simplifiedDescription = ResourceBound(new QLabel(this), SAutoNameSimplifiedDescription);
    simplifiedDescription->setWordWrap(true);
    simplifiedDescription->setIndent(22);
    fAdvancedNamingRadio = ResourceBound(new QRadioButton(this), SAutoNameAdvanced);
    fAdvancedNamingRadio->setObjectName(QStringLiteral("AdvancedNamingRadio"));
    auto* advancedDescription = ResourceBound(new QLabel(this), SAutoNameAdvancedDescription);
    advancedDescription->setWordWrap(true);
    advancedDescription->setIndent(22);
    Top->addWidget(fSimplifiedNamingRadio);
    Top->addWidget(simplifiedDescription);
    Top->addWidget(fAdvancedNamingRadio);
    Top->addWidget(advancedDescription);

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
    Top->addLayout(hintRow);
    // What is added to this list is enabled and disabled together by EnableAdvanced. A new control
    // that matters just for advanced naming belongs here.
    fAdvancedControls << advancedIcon << assembleLabel << dragLabel;
}

// The parts to choose from and the parts the name is assembled from.
void TZorvikAutoNameForm::BuildPartLists(QHBoxLayout* Middle) {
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
    Middle->addLayout(lists, 1);
    fAdvancedControls << chooseFromLabel << fChooseFromList << assembleUsingLabel << fAssembleUsingList;
}

// The formats of the date and time and the index.
void TZorvikAutoNameForm::BuildFormatOptions(QHBoxLayout* Middle) {
    fFormatOptionsGroup = ResourceBound(new QGroupBox(this), SAutoNameFormatOptions);
    fFormatOptionsGroup->setObjectName(QStringLiteral("FormatOptionsGroup"));
    auto* formats = new QGridLayout(fFormatOptionsGroup);
    auto addList = [this, formats](const TResourceString& Caption, QLabel*& Label, const char* Name) {
        // Read before the label is added, since adding it makes the grid grow; the list would
        // otherwise land one row below its label.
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
    // The whole range of the 32-bit index may be entered.
    fNextIndexEdit = new TAutoNameNumberEdit(0, std::numeric_limits<std::uint32_t>::max(), fFormatOptionsGroup);
    fNextIndexEdit->setObjectName(QStringLiteral("NextIndexEdit"));
    nextIndexLabel->setBuddy(fNextIndexEdit);
    formats->addWidget(nextIndexLabel, row, 0, Qt::AlignRight);
    formats->addWidget(fNextIndexEdit, row, 1);
    fPadZerosCheck = ResourceBound(new QCheckBox(fFormatOptionsGroup), SAutoNamePadZeros);
    formats->addWidget(fPadZerosCheck, formats->rowCount(), 1);
    row = formats->rowCount();
    fPadZerosLabel = ResourceBound(new QLabel(fFormatOptionsGroup), SAutoNameMaxDigits);
    fPadZerosEdit = new TAutoNameNumberEdit(1, 10, fFormatOptionsGroup);
    fPadZerosEdit->setObjectName(QStringLiteral("PadZerosEdit"));
    // A starting value for the time before the form is first shown; Populate replaces it with the
    // stored one.
    fPadZerosEdit->SetValue(5);
    fPadZerosLabel->setBuddy(fPadZerosEdit);
    formats->addWidget(fPadZerosLabel, row, 0, Qt::AlignRight);
    formats->addWidget(fPadZerosEdit, row, 1);
    formats->setColumnStretch(1, 1);
    Middle->addWidget(fFormatOptionsGroup, 1);
    // The digits label and field are left out on purpose: they also depend on the "Left fill with
    // zeros" box, so EnableAdvanced sets them separately.
    fAdvancedControls << fFormatOptionsGroup << yearLabel << fYearList << monthLabel << fMonthList << dayLabel
                      << fDayList << timeLabel << fTimeList << fMillisecondsCheck << indexLabel << nextIndexLabel
                      << fNextIndexEdit << fPadZerosCheck;
}

void TZorvikAutoNameForm::BuildSampleAndButtons(QVBoxLayout* Top) {
    auto* sampleGroup = ResourceBound(new QGroupBox(this), SAutoNameSample);
    auto* sampleLayout = new QVBoxLayout(sampleGroup);
    fSampleLabel = new QLabel(sampleGroup);
    fSampleLabel->setObjectName(QStringLiteral("SampleLabel"));
    fSampleLabel->setAlignment(Qt::AlignCenter);
    fSampleLabel->setWordWrap(true);
    // Plain text shows the name character for character, with no part of it read as markup.
    fSampleLabel->setTextFormat(Qt::PlainText);
    fSampleLabel->setMinimumHeight(44);
    QFont sampleFont = fSampleLabel->font();
    sampleFont.setPointSizeF(sampleFont.pointSizeF() * 1.25);
    fSampleLabel->setFont(sampleFont);
    sampleLayout->addWidget(fSampleLabel);
    Top->addWidget(sampleGroup);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fOKBtn = ResourceBound(new QPushButton(this), SAutoNameOK);
    // Enter presses this button, after a number field in focus has taken its entry.
    fOKBtn->setDefault(true);
    fCancelBtn = ResourceBound(new QPushButton(this), SAutoNameCancel);
    // A click on OK or Cancel leaves the focus in the field being typed in:
    // OK takes the entry itself, and a refused one keeps the window open
    // (taken as the focus left, it would be refused and the window closed with
    // the value shown before); Cancel drops it without a message. Tab still
    // reaches both.
    for (QPushButton* b : {fOKBtn, fCancelBtn}) b->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(fOKBtn);
    buttons->addWidget(fCancelBtn);
    Top->addLayout(buttons);
}

// Apart from the two buttons, every signal here ends in UpdateSampleText, and that is what carries
// a change into fAutoNameSettings. A new control without such a connection would be saved with its
// old value.
void TZorvikAutoNameForm::ConnectControls() {
    connect(fNamePrefixEdit, &QLineEdit::textChanged, this, [this] { NamePrefixEditPropertiesChange(); });
    connect(fSimplifiedNamingRadio, &QRadioButton::toggled, this, [this](bool On) {
        // Changing the choice toggles both buttons, one off and one on; acting on the one going on
        // handles the change once.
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
    // ValueChanged comes with a committed entry or a step, so the sample does not follow the
    // single digits being typed.
    connect(fNextIndexEdit, &TAutoNameNumberEdit::ValueChanged, this, [this] { UpdateSampleText(); });
    connect(fPadZerosEdit, &TAutoNameNumberEdit::ValueChanged, this, [this] { UpdateSampleText(); });
    connect(fOKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(fCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // after a language change: the error's hint and the names of the parts in both lists
}

void TZorvikAutoNameForm::showEvent(QShowEvent* Event) {
    // A spontaneous show event comes from the window system, for instance when a minimized window
    // is restored. Loading again then would throw away what the user has entered, so just a
    // showing by the program does it.
    if (!Event->spontaneous()) {
        CentreOnMainWindow(this);
        FormShow();
    }
    QDialog::showEvent(Event);
}

// The order matters: Populate reads what LoadSettings fetched, and the sample can be built only
// after Populate has cleared its flag.
void TZorvikAutoNameForm::FormShow() {
    LoadSettings();
    Populate();
    UpdateSampleText();
}

// Without a camera system the form still opens, with the default settings; SaveSettings then
// stores nothing.
void TZorvikAutoNameForm::LoadSettings() {
    if (TheZorvikSystem)
        fAutoNameSettings = TheZorvikSystem->AutoNameSettings();
    else
        SetDefaultAutoNameSettings(fAutoNameSettings);
    // One moment is kept for the whole showing, so the format lists and the sample agree and do
    // not change while the user works.
    fAutoNameSettings.DateTime = Now();
}

void TZorvikAutoNameForm::SaveSettings() {
    if (TheZorvikSystem) TheZorvikSystem->SetAutoNameSettings(fAutoNameSettings);
}

// Fills the controls from fAutoNameSettings. It sets every state itself and does not count on the
// change signals, which stay silent when a control already has the value, as it may on a second
// showing.
void TZorvikAutoNameForm::Populate() {
    // The setters below fire the connected handlers. Without this flag BuildName would write
    // half-filled controls into fAutoNameSettings, the very object that s refers to and that is
    // still being read.
    fFormPopulating = true;
    const TAutoNameSettings& s = fAutoNameSettings;
    fNamePrefixEdit->setText(QString::fromStdString(s.Prefix));
    (s.Simple ? fSimplifiedNamingRadio : fAdvancedNamingRadio)->setChecked(true);
    // Needed even after setChecked, which emits no toggled signal when that radio button was
    // already on.
    EnableAdvanced(!s.Simple);

    // The chosen components in their stored order (those of Parts that the
    // order lacks after them), the others in the fixed order.
    fChooseFromList->clear();
    fAssembleUsingList->clear();
    // Repeats, values above anpIndex and parts not in Parts are skipped. With Order Day, Year, Day
    // and Parts Year, Month, Day this loop gives Day, Year; the next one appends Month to them and
    // puts Time and Index in the components list.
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
            // A copy with a single option makes the formatter write that one form, while the other
            // settings stay as they are. The option goes into the entry's data, where
            // IndexOfOption and AddSelected look for it.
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
    // There is one day format, so it is selected whatever the stored options say.
    fDayList->setCurrentIndex(0);
    SelectFirstOf(fTimeList, s.Options, {anoTimeHoursMinutes, anoTimeHours, anoTimeRaw});

    fMillisecondsCheck->setChecked(s.Options.Contains(anoMilliSeconds));
    // shown as stored, also beyond what the user may enter
    fNextIndexEdit->SetValue(s.NextIndex);
    fPadZerosCheck->setChecked(s.Options.Contains(anoIndexPadZeros));
    fPadZerosEdit->SetValue(s.ZeroPad);
    // EnableAdvanced ran before the box got its stored state, so the digits field is settled again
    // here.
    const bool pad = fPadZerosCheck->isChecked() && fAdvancedNamingRadio->isChecked();
    fPadZerosLabel->setEnabled(pad);
    fPadZerosEdit->setEnabled(pad);
    // Sets the error mark and the OK button even if the prefix text did not change. The sample
    // comes out empty at this point, as the flag is still set; FormShow builds it afterwards.
    NamePrefixEditPropertiesChange();
    fFormPopulating = false;
}

// The digits label and field need both advanced naming and the zero-fill box, so they follow the
// common list with a condition of their own.
void TZorvikAutoNameForm::EnableAdvanced(bool Enable) {
    for (QWidget* w : fAdvancedControls) w->setEnabled(Enable);
    const bool pad = Enable && fPadZerosCheck->isChecked();
    fPadZerosLabel->setEnabled(pad);
    fPadZerosEdit->setEnabled(pad);
}

// Does more than its result shows: it writes the controls into fAutoNameSettings, which
// SaveSettings later stores as it stands, and makes the sample name from that. During Populate it
// gives an empty text and changes nothing.
QString TZorvikAutoNameForm::BuildName() {
    if (fFormPopulating) return {};
    TAutoNameSettings& s = fAutoNameSettings;
    s.Prefix = fNamePrefixEdit->text().toStdString();
    s.Simple = fSimplifiedNamingRadio->isChecked();
    // With simplified naming the order, parts, options and index stay as last loaded or built, so
    // the advanced pattern is not lost when the user picks the simple way.
    if (!s.Simple) {
        s.Order.clear();
        for (int i = 0; i < fAssembleUsingList->count(); ++i) s.Order.push_back(ItemPart(fAssembleUsingList->item(i)));
        // Options and parts are rebuilt from nothing, so the format of a part dragged out of the
        // order is dropped with it: without Time among the parts, the milliseconds option goes
        // too, even if its box is ticked.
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
            // This option has no control of its own; it goes with the index part.
            s.Options.Include(anoIndexValue);
            s.NextIndex = fNextIndexEdit->Value();
            // With the box off ZeroPad is left alone, so the stored number of digits is there
            // again when the user ticks it later.
            if (fPadZerosCheck->isChecked()) {
                s.Options.Include(anoIndexPadZeros);
                s.ZeroPad = fPadZerosEdit->Value();
            }
        }
    }
    return QString::fromStdString(MakeAutoName(s));
}

// Called for its effect on the settings as much as for the label: BuildName brings
// fAutoNameSettings up to date.
void TZorvikAutoNameForm::UpdateSampleText() { fSampleLabel->setText(BuildName()); }

// The mark and the button follow different tests. An empty prefix shows the mark and disables OK;
// "   " shows no mark, since blanks are valid characters, but disables OK too; "Cat" does neither.
void TZorvikAutoNameForm::NamePrefixEditPropertiesChange() {
    const QString text = fNamePrefixEdit->text();
    fNamePrefixError->setVisible(!IsValidAutoNamePrefix(text));
    fOKBtn->setEnabled(!text.trimmed().isEmpty());
    UpdateSampleText();
}

void TZorvikAutoNameForm::PadZerosCheckPropertiesChange() {
    // EnableAdvanced disables the box along with the other advanced controls, so asking whether it
    // is enabled covers the naming mode as well.
    const bool pad = fPadZerosCheck->isChecked() && fPadZerosCheck->isEnabled();
    fPadZerosLabel->setEnabled(pad);
    fPadZerosEdit->setEnabled(pad);
    UpdateSampleText();
}

void TZorvikAutoNameForm::OKBtnClick() {
    // an entry still being typed is taken first; a refused one keeps the window open
    if (!fNextIndexEdit->Commit() || !fPadZerosEdit->Commit()) return;
    // The settings are current at this point, because a Commit that took a new entry emitted
    // ValueChanged and so ran BuildName.
    SaveSettings();
    accept();
}

TAutoNamePart TZorvikAutoNameForm::ItemPart(const QListWidgetItem* Item) {
    return TAutoNamePart(Item->data(PartRole).toInt());
}

int TZorvikAutoNameForm::IndexInComponents(TAutoNamePart Part) const { return IndexOfPart(fChooseFromList, Part); }
int TZorvikAutoNameForm::IndexInOrder(TAutoNamePart Part) const { return IndexOfPart(fAssembleUsingList, Part); }

// Moves a part to the end of the components list. The same item object changes lists: takeItem
// gives up its ownership and addItem hands it to the other list.
void TZorvikAutoNameForm::RemoveFromOrder(TAutoNamePart Part) {
    const int i = IndexInOrder(Part);
    // A part that is not in the order, or already among the components, is left alone, so that it
    // stays in one list at a time.
    if (i < 0 || IndexInComponents(Part) >= 0) return;
    fChooseFromList->addItem(fAssembleUsingList->takeItem(i));
    // The row that moved up is selected: taking row 1 of Year, Month, Day selects Day, now at row
    // 1, and taking the last one selects the new last.
    SelectRow(fAssembleUsingList, i);
}

// The reverse of RemoveFromOrder, with a place to insert at. A negative Position or one past the
// end appends; otherwise the part goes before the item now at that row, so Time put at 1 in Year,
// Day gives Year, Time, Day.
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

// The components keep no order of the user's, so a drag within their own list is refused.
bool TZorvikAutoNameForm::ChooseFromListDragOver(QObject* Source) const { return Source == fAssembleUsingList; }

bool TZorvikAutoNameForm::AssembleUsingListDragOver(QObject* Source) const {
    return Source == fAssembleUsingList || Source == fChooseFromList;
}

// The drop point is not used: a part given back goes to the end of the components wherever it is
// dropped.
void TZorvikAutoNameForm::ChooseFromListDragDrop(QObject* Source, const QPoint&) {
    if (Source != fAssembleUsingList) return;
    // The lists select one item at a time, and the selected row of the source is taken as the one
    // being dragged. When nothing is selected, no part moves.
    const int row = SelectedRow(fAssembleUsingList);
    if (row >= 0) RemoveFromOrder(ItemPart(fAssembleUsingList->item(row)));
    UpdateSampleText();
}

// Handles two cases: a part coming from the components is inserted, and a part of the order itself
// changes its place. Both finish with the sample, which also takes the new order into the
// settings.
void TZorvikAutoNameForm::AssembleUsingListDragDrop(QObject* Source, const QPoint& Point) {
    QListWidgetItem* target = fAssembleUsingList->itemAt(Point);
    if (Source == fChooseFromList) {
        const int row = SelectedRow(fChooseFromList);
        if (row < 0) return;
        // A drop on an item inserts before it; a drop on the empty space gives -1, which appends.
        AddToOrder(ItemPart(fChooseFromList->item(row)), target ? fAssembleUsingList->row(target) : -1);
        UpdateSampleText();
    } else if (Source == fAssembleUsingList) {
        const int row = SelectedRow(fAssembleUsingList);
        // Within the order a drop on the empty space changes nothing, unlike one from the
        // components.
        if (row < 0 || !target) return;
        const int to = fAssembleUsingList->row(target);
        // The target row was read before the item is taken out, so the part ends up at exactly
        // that row. In Year, Month, Day, Time, dragging Year onto Day gives Month, Day, Year,
        // Time, after the target; dragging Time onto Month gives Year, Time, Month, Day, before
        // it.
        if (to != row) fAssembleUsingList->insertItem(to, fAssembleUsingList->takeItem(row));
        fAssembleUsingList->setCurrentRow(to);
        UpdateSampleText();
    }
}
