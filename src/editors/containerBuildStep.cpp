/*
 * Implements the build step panel. The constructor creates the four pages of a stacked view, lays
 * them out, fills the navigation list and then loads the step into the controls with write-back
 * switched off. Each control is placed from a designed rectangle and the edges it is locked to, so
 * it stretches or moves as the panel resizes. The target list holds untagged platform rows and
 * target rows tagged with their BuildTargets value; column 2 of a target row carries a bool Build
 * mark, and column 0 of a macOS architecture row carries a bool enabled mark. After loading, every
 * edit rebuilds the step's name, actions and targets from the controls in updateObject, which then
 * emits Changed.
 */
#include "editors/containerBuildStep.h"

#include "controls/VelvaneColors.h"
#include "core/FileTypes.h"
#include "editors/PanelListBox.h"
#include "editors/containerBuildActions.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "svg/VelvaneMaterialIcons.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <array>

using namespace VelvaneColors;
using Target = BuildStep::BuildTargets;

namespace {
// The page panel's designed size; every page control keeps its distance to the edges it is locked to.
constexpr QSize kPageDesign(416, 426);
// Fixed widths of the navigation list's icon column (0) and its right-hand column (2); column 1,
// the label, stretches to take the rest.
constexpr int kNavIconColumn = 30;
constexpr int kNavActionColumn = 24;
// The least room between a target row's text and its neighbours when rows shrink to fit the list.
constexpr int kTargetRowMinPadding = 2;
// The edge lines of the navigation list: black at transparency 205 with a soft black shadow.
constexpr Color kEdgeColour = 0xCD000000;
// Greyed target text: the text colour moved by +50 in a light appearance, -150 in a dark one.
constexpr int kGreyShiftLight = 50;
// Negative in a dark appearance, so grey text there moves toward black, away from the light text
// colour.
constexpr int kGreyShiftDark = -150;

// Bit flags combined with |: Left and Right together stretch the width, Right alone moves the
// control with the right edge; Top and Bottom work the same way vertically.
enum Lock { Left = 1, Top = 2, Right = 4, Bottom = 8 };

// One navigation row; a row's index is also the index of its page in the stacked view.
struct NavRow {
    QString label;
    VelvaneMaterialIcons::IconCategories category;
    QString icon;
};

// Built once on first call; its four rows match the four pages made in createControls, in the same
// order.
const std::array<NavRow, 4>& navRows()
{
    static const std::array<NavRow, 4> rows{{
        {QStringLiteral("General"), VelvaneMaterialIcons::IconCategories::Action, QStringLiteral("settings")},
        {QStringLiteral("Targets"), VelvaneMaterialIcons::IconCategories::Device, QStringLiteral("devices")},
        {QStringLiteral("Prebuild"), VelvaneMaterialIcons::IconCategories::Action, QStringLiteral("dynamic_form")},
        {QStringLiteral("Postbuild"), VelvaneMaterialIcons::IconCategories::Action, QStringLiteral("dynamic_form")},
    }};
    return rows;
}

// A row with no target is a platform header row; it gets no row tag and no Build mark.
struct TargetRow {
    QString label; // platform rows: the text after the type name (or the whole text); target rows: architecture
    std::optional<Target> target;
};

// The rows of the target list for a project type; platform rows of the desktop-like types take
// the type name in front.
QList<TargetRow> targetRowsFor(BuildStep::ProjectTypes type, const QString& typeName)
{
    using Types = BuildStep::ProjectTypes;
    // Each platform row is followed by its architectures. Desktop, Web and Console give ten rows:
    // macOS with three architectures, Windows with two, Linux with two. Universal comes before ARM
    // and Intel, and updateObject relies on that order.
    switch (type) {
    case Types::Desktop:
    case Types::Web:
    case Types::Console:
        return {
            {typeName + QStringLiteral(" macOS"), {}},   {QStringLiteral("Universal"), Target::macOSUniversal},
            {QStringLiteral("ARM"), Target::macOSARM64}, {QStringLiteral("Intel"), Target::macOSIntel64},
            {typeName + QStringLiteral(" Windows"), {}}, {QStringLiteral("ARM"), Target::WindowsARM64},
            {QStringLiteral("Intel"), Target::WindowsIntel64}, {typeName + QStringLiteral(" Linux"), {}},
            {QStringLiteral("ARM"), Target::LinuxARM64}, {QStringLiteral("Intel"), Target::LinuxIntel64},
        };
    case Types::Android:
        return {{QStringLiteral("Android"), {}},
                {QStringLiteral("Emulator"), Target::AndroidEmulator},
                {QStringLiteral("Device"), Target::AndroidDevice}};
    case Types::iOS:
        return {{QStringLiteral("iOS"), {}},
                {QStringLiteral("Simulator"), Target::iOSSimulator},
                {QStringLiteral("Device"), Target::iOSDevice}};
    }
    // A type the switch does not cover gives no rows, so the target list stays empty.
    return {};
}

// Universal is not counted; it is the row that greys these two out.
bool isMacArchitecture(qint64 target)
{
    return target == qint64(Target::macOSARM64) || target == qint64(Target::macOSIntel64);
}

// The Build column's text, kept in step with the bool tag in the same cell.
QString markText(bool mark)
{
    return mark ? QStringLiteral("True") : QStringLiteral("False");
}

// A one-point line with a blurred shadow of opaque black around it.
void drawEdgeLine(QPainter& g, QPointF from, QPointF to)
{
    // Antialiasing is off so a one-point line falls on whole pixels. The shadow is drawn
    // perpendicular to the line: downward for a horizontal line, rightward for a vertical one.
    g.save();
    g.setRenderHint(QPainter::Antialiasing, false);
    const QPointF step = from.y() == to.y() ? QPointF(0, 1) : QPointF(1, 0);
    const std::array<int, 3> shadow{90, 45, 15}; // opacity of the blur at 0, 1 and 2 points
    // The faintest and farthest shadow line is drawn first, so nearer ones cover it; the edge line
    // at offset 0 is drawn last, over the darkest shadow line.
    for (int i = 2; i >= 0; --i) {
        g.setPen(QPen(QColor(0, 0, 0, shadow[i]), 1));
        g.drawLine(from + step * i, to + step * i);
    }
    g.setPen(QPen(toQColor(kEdgeColour), 1));
    g.drawLine(from, to);
    g.restore();
}

// Moves or stretches a designed rectangle by the container's growth over its design size. For
// example, the Browse button designed at left 512 is first shifted by the nav width to 328. With
// Top|Right on a page 516 wide, 100 more than the 416 design, it moves to 428. The name field,
// with Left|Top|Right, grows from 368 to 468 wide instead.
void place(QWidget* widget, const QRect& designed, int locks, QSize container, QSize design)
{
    const int dx = container.width() - design.width();
    const int dy = container.height() - design.height();
    QRect r = designed;
    if ((locks & Left) && (locks & Right))
        r.setWidth(std::max(0, r.width() + dx));
    else if (locks & Right)
        r.moveLeft(r.left() + dx);
    if ((locks & Top) && (locks & Bottom))
        r.setHeight(std::max(0, r.height() + dy));
    else if (locks & Bottom)
        r.moveTop(r.top() + dy);
    widget->setGeometry(r);
}

// Bold caption that ignores mouse and keyboard, so its text cannot be selected.
QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}
} // namespace

// Steps must run in this order: controls exist before layout, the navigation rows exist before
// General is selected, and loading comes last so it finds every control.
containerBuildStep::containerBuildStep(const BuildStepPtr& step, QWidget* parent) : QWidget(parent), mValue(step)
{
    // The step is in place before any control exists, so filling and loading always find it.
    setObjectName(QStringLiteral("containerBuildStep"));
    setFocusPolicy(Qt::NoFocus);
    resize(kWidth, kHeight);
    createControls();
    layoutControls();
    listNav_Opening();
    listTargets_Opening();
    Event_Opening();
}

containerBuildStep::~containerBuildStep() = default;

void containerBuildStep::createControls()
{
    mViewPanel = new QStackedWidget(this);
    mViewPanel->setObjectName(QStringLiteral("viewPanel"));
    mViewPanel->setFocusPolicy(Qt::NoFocus);
    // Four pages in navigation order: General, Targets, Prebuild, Postbuild.
    std::array<QWidget*, 4> pages{};
    for (QWidget*& page : pages) {
        page = new QWidget(mViewPanel);
        mViewPanel->addWidget(page);
    }

    mTextName = new QLineEdit(pages[0]);
    mTextName->setObjectName(QStringLiteral("textName"));
    // setText during loading also raises textChanged; skipUpdate keeps that from writing back.
    connect(mTextName, &QLineEdit::textChanged, this, guard([this] { textName_TextChanged(); }));
    labelProject1 = boldLabel(QStringLiteral("Step Name"), pages[0]);
    labelProject1->setObjectName(QStringLiteral("labelProject1"));

    // Columns: platform text, architecture label and the True/False Build mark.
    mListTargets = new PanelListBox(3, pages[1]);
    mListTargets->setObjectName(QStringLiteral("listTargets"));
    mListTargets->setHorizontalHeaderLabels(
        {QStringLiteral("Platform"), QStringLiteral("Architecture"), QStringLiteral("Build")});
    mListTargets->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mListTargets->onCellPressed = [this](int row, int column, QPoint) { return listTargets_CellPressed(row, column); };
    mListTargets->onMouseDown = [this](QPoint position) { return listTargets_MouseDown(position); };
    mListTargets->onKeyDown = [this](const QString& key) { return listTargets_KeyDown(key); };
    mListTargets->onPaintCellText = [this](int row, int) { return listTargets_PaintCellText(row); };
    mListTargets->onPaintCellBackground = [this](QPainter& g, int row, int, QSize size) {
        return listTargets_PaintCellBackground(g, row, size);
    };
    // Taken before fitTargetRows first changes the default size; it is the tallest a target row is
    // allowed to become.
    mNaturalTargetRowHeight = mListTargets->verticalHeader()->defaultSectionSize();
    // The filter lets the rows be refitted each time the list's viewport changes height.
    mListTargets->viewport()->installEventFilter(this);

    mButtonBrowse = new QPushButton(QStringLiteral("..."), pages[1]);
    mButtonBrowse->setObjectName(QStringLiteral("buttonBrowse"));
    connect(mButtonBrowse, &QPushButton::clicked, this, guard([this] { buttonBrowse_Pressed(); }));
    labelProject = boldLabel(QStringLiteral("Project File"), pages[1]);
    labelProject->setObjectName(QStringLiteral("labelProject"));
    mTextProject = new QLineEdit(pages[1]);
    mTextProject->setObjectName(QStringLiteral("textProject"));
    // Read-only: the project file changes only through the Browse button.
    mTextProject->setReadOnly(true);

    mListPrebuild = new containerBuildActions(pages[2]);
    mListPrebuild->setObjectName(QStringLiteral("listPrebuild"));
    connect(mListPrebuild, &containerBuildActions::Changed, this, guard([this] { listPrebuild_Changed(); }));
    mListPostbuild = new containerBuildActions(pages[3]);
    mListPostbuild->setObjectName(QStringLiteral("listPostbuild"));
    connect(mListPostbuild, &containerBuildActions::Changed, this, guard([this] { listPostbuild_Changed(); }));

    labelSupportedTargets = boldLabel(QStringLiteral("Supported Targets"), pages[1]);
    labelSupportedTargets->setObjectName(QStringLiteral("labelSupportedTargets"));

    // Navigation list with three columns: icon, label and a narrow right-hand column; no icons are
    // placed in that column.
    mListNav = new PanelListBox(3, this);
    mListNav->setObjectName(QStringLiteral("listNav"));
    mListNav->horizontalHeader()->hide();
    mListNav->setFrameShape(QFrame::NoFrame);
    mListNav->setFocusPolicy(Qt::StrongFocus);
    mListNav->setAttribute(Qt::WA_MacShowFocusRect, false);
    mListNav->selectionRequired = true;
    mListNav->verticalHeader()->setDefaultSectionSize(kNavRowHeight);
    mListNav->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mListNav->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    mListNav->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    mListNav->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    mListNav->setColumnWidth(0, kNavIconColumn);
    mListNav->setColumnWidth(2, kNavActionColumn);
    mListNav->onPaintCellBackground = [this](QPainter& g, int row, int column, QSize size) {
        return listNav_PaintCellBackground(g, row, column, size);
    };
    mListNav->onPaintCellText = [this](int row, int) { return listNav_PaintCellText(row); };
    mListNav->onCellPressed = [this](int row, int, QPoint) { return listNav_CellPressed(row); };
    connect(mListNav, &PanelListBox::SelectionChanged, this, guard([this] { listNav_SelectionChanged(); }));

    // Tab order follows the page controls' reading order.
    setTabOrder(mTextName, mButtonBrowse);
    setTabOrder(mButtonBrowse, mListTargets);
}

void containerBuildStep::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

bool containerBuildStep::eventFilter(QObject* watched, QEvent* event)
{
    // Refits only on viewport resizes of the target list; every event still goes on to the base
    // filter.
    if (watched == mListTargets->viewport() && event->type() == QEvent::Resize)
        fitTargetRows();
    return QWidget::eventFilter(watched, event);
}

// Example: a 200-high viewport with 10 rows gives 20 per row. That value is kept if the text
// height plus 2 is at most 20 and the natural height is at least 20. A 288-high viewport gives 28,
// which is cut back to the natural height if that is smaller.
void containerBuildStep::fitTargetRows()
{
    const int rows = mListTargets->rowCount();
    const int smallest = mListTargets->fontMetrics().height() + kTargetRowMinPadding;
    int height = mNaturalTargetRowHeight;
    if (rows > 0)
        height = std::clamp(mListTargets->viewport()->height() / rows, smallest, mNaturalTargetRowHeight);
    // Heights are set only where they differ from the fitted one.
    if (mListTargets->verticalHeader()->defaultSectionSize() != height)
        mListTargets->verticalHeader()->setDefaultSectionSize(height);
    for (int row = 0; row < rows; ++row) {
        if (mListTargets->rowHeight(row) != height)
            mListTargets->setRowHeight(row, height);
    }
}

void containerBuildStep::layoutControls()
{
    // Panel design size: the nav list is locked left, top and bottom, so it only grows in height;
    // the view panel stretches both ways.
    const QSize design(kWidth, kHeight);
    place(mListNav, QRect(0, 0, kNavWidth, kHeight), Left | Top | Bottom, size(), design);
    place(mViewPanel, QRect(kNavWidth, 0, kWidth - kNavWidth, kHeight), Left | Top | Right | Bottom, size(), design);
    // Page controls: designed in the panel's coordinates, placed in the page's.
    const QSize page = mViewPanel->size();
    const auto onPage = [&](QWidget* widget, QRect designed, int locks) {
        place(widget, designed.translated(-kNavWidth, 0), locks, page, kPageDesign);
    };
    onPage(mTextName, QRect(212, 52, 368, 22), Left | Top | Right);
    onPage(labelProject1, QRect(204, 20, 376, 20), Left | Top | Right);
    onPage(mListTargets, QRect(212, 118, 368, 288), Left | Top | Right | Bottom);
    onPage(mButtonBrowse, QRect(512, 52, 68, 22), Top | Right);
    onPage(labelProject, QRect(204, 20, 376, 20), Left | Top | Right);
    onPage(mTextProject, QRect(212, 52, 288, 22), Left | Top | Right);
    // Both action lists share one rectangle; they sit on different pages.
    onPage(mListPrebuild, QRect(204, 20, 376, 386), Left | Top | Right | Bottom);
    onPage(mListPostbuild, QRect(204, 20, 376, 386), Left | Top | Right | Bottom);
    onPage(labelSupportedTargets, QRect(204, 86, 376, 20), Left | Top | Right);
}

// --- Navigation list ---

void containerBuildStep::listNav_Opening()
{
    // Clearing first lets the rows be rebuilt without duplicates.
    mListNav->removeAllRows();
    for (const NavRow& nav : navRows()) {
        const int row = mListNav->addRow({QString(), nav.label});
        QVariantList icons; // index 0: the row is not selected, 1: it is
        // The unselected icon is tinted DarkGrey and the selected one Light, matching the text
        // colours from listNav_PaintCellText.
        for (Color tint : {DarkGrey, Light})
            icons.append(VelvaneMaterialIcons::Render(nav.category, VelvaneMaterialIcons::IconTypes::Round, nav.icon,
                                                      tint, kIconSize, kIconSize));
        mListNav->setCellTag(row, 0, icons);
    }
    // Starts on General: row 0 and page 0 together.
    mListNav->setSelectedRow(0);
    mViewPanel->setCurrentIndex(0);
}

// Every cell, including the area below the last row, gets the blue or grey background. Edge lines
// run along the top of row 0 and the left of column 0. Icons are drawn only in real rows:
// right-aligned in column 0, centred in column 2, both centred vertically.
bool containerBuildStep::listNav_PaintCellBackground(QPainter& g, int row, int column, QSize size) const
{
    const bool selected = row == mListNav->selectedRow();
    g.fillRect(QRect(QPoint(0, 0), size), toQColor(selected ? Blue : Grey));
    if (row == 0)
        drawEdgeLine(g, QPointF(0, 0), QPointF(size.width(), 0));
    if (column == 0)
        drawEdgeLine(g, QPointF(0, 0), QPointF(0, size.height()));
    // Outside the real rows there is nothing to draw beyond the background and edges.
    if (row < 0 || row > mListNav->LastRowIndex())
        return true;
    if (column == 0 || column == 2) {
        const QVariantList icons = mListNav->cellTag(row, column).toList();
        if (icons.size() == 2) {
            const QImage picture = icons[selected ? 1 : 0].value<QImage>();
            const int x = column == 0 ? size.width() - picture.width() : (size.width() - picture.width()) / 2;
            g.drawImage(QPoint(x, (size.height() - picture.height()) / 2), picture);
        }
    }
    return true;
}

std::optional<QColor> containerBuildStep::listNav_PaintCellText(int row) const
{
    return toQColor(row == mListNav->selectedRow() ? Light : DarkGrey);
}

bool containerBuildStep::listNav_CellPressed(int row)
{
    // A press switches the page at once; listNav_SelectionChanged does the same for selection
    // changes.
    mViewPanel->setCurrentIndex(row);
    return false;
}

void containerBuildStep::listNav_SelectionChanged()
{
    const int row = mListNav->selectedRow();
    // No page is shown for a row of -1 or a row past the last page.
    if (row >= 0 && row < mViewPanel->count())
        mViewPanel->setCurrentIndex(row);
}

// --- Loading and write-back ---

void containerBuildStep::Event_Opening()
{
    // A write-back here would wipe data. setText below raises textChanged, and updateObject would
    // then replace PrebuildSteps and PostbuildSteps with the still-empty action lists.
    skipUpdate = true;
    if (!mValue)
        throw NilObjectException(QStringLiteral("The step editor has no step to load."), 0);
    mTextName->setText(mValue->Name);
    if (const BookmarkedFolderItemPtr project = mValue->ProjectPath())
        mTextProject->setText(project->NativePath());
    for (const BuildActionPtr& action : mValue->PrebuildSteps)
        mListPrebuild->Add(action);
    for (const BuildActionPtr& action : mValue->PostbuildSteps)
        mListPostbuild->Add(action);
    loadSupportedTargets();
    // Platform rows have no tag and are skipped. A stored Universal greys out the macOS ARM and
    // Intel rows, as a press on it would.
    for (int row = 0; row <= mListTargets->LastRowIndex(); ++row) {
        const QVariant tag = mListTargets->rowTag(row);
        if (!tag.isValid() || !mValue->TargetPlatforms.contains(Target(tag.toLongLong())))
            continue;
        mListTargets->setCellTag(row, 2, true);
        mListTargets->setCellText(row, 2, markText(true));
        if (tag.toLongLong() == qint64(Target::macOSUniversal))
            enablemacOSTargets(false);
    }
    skipUpdate = false;
}

void containerBuildStep::updateObject()
{
    // Set only while Event_Opening loads the step.
    if (skipUpdate)
        return;
    if (!mValue)
        throw NilObjectException(QStringLiteral("The step editor has no step to write."), 0);
    // Rebuilds the whole step from the controls, whichever control changed.
    mValue->Name = mTextName->text();
    mValue->PrebuildSteps.clear();
    mValue->PrebuildSteps.append(mListPrebuild->Actions());
    mValue->PostbuildSteps.clear();
    mValue->PostbuildSteps.append(mListPostbuild->Actions());

    // A checked Universal stands for the macOS ARM and Intel targets, whatever their marks.
    mValue->TargetPlatforms.clear();
    // Example: Universal and ARM both marked. Universal is appended and sets the flag; the ARM row
    // after it is then skipped, so TargetPlatforms holds only Universal.
    bool universal = false;
    for (int row = 0; row <= mListTargets->LastRowIndex(); ++row) {
        const QVariant tag = mListTargets->rowTag(row);
        if (!tag.isValid())
            continue;
        const qint64 target = tag.toLongLong();
        if (universal && isMacArchitecture(target))
            continue;
        if (!targetChecked(row))
            continue;
        mValue->TargetPlatforms.append(Target(target));
        if (target == qint64(Target::macOSUniversal))
            universal = true;
    }
    emit Changed();
}

void containerBuildStep::textName_TextChanged()
{
    updateObject();
}

void containerBuildStep::listPrebuild_Changed()
{
    updateObject();
}

void containerBuildStep::listPostbuild_Changed()
{
    updateObject();
}

// --- Project file ---

void containerBuildStep::buttonBrowse_Pressed()
{
    // The file types are set up before the Zazo project filter is built from them.
    InitFileTypes();
    FileDialogRequest dialog;
    dialog.title = kBrowseTitle;
    dialog.filter = FileTypeRegistry::qtNameFilter(filesReadable::ZazoProject()->toString());
    dialog.suggestedName = kBrowseSuggestedName;
    dialog.parent = this;
    const std::optional<QString> chosen = Services::prompter().openFile(dialog);
    if (!chosen)
        return;
    const FolderItem file(*chosen, FolderItem::PathMode::Native);
    // Nothing changes for an unreadable or missing path or a folder.
    if (!file.IsReadable() || !file.Exists() || file.IsFolder())
        return;

    const BookmarkedFolderItemPtr project = BookmarkedFolderItem::FromFolderItem(&file);
    // The step reads the new file's type before anything shows it.
    if (mValue)
        mValue->setProjectPath(project);
    else
        mValue = std::make_shared<BuildStep>(project);
    mTextProject->setText(file.NativePath());
    // Rebuilds the target rows for the new project's type, dropping every Build mark. The
    // write-back below therefore leaves TargetPlatforms empty.
    loadProject(*mValue->ProjectPath());
    updateObject();
}

void containerBuildStep::loadProject(const FolderItem& file)
{
    mTextProject->setText(file.NativePath());
    loadSupportedTargets();
}

// --- Target list ---

void containerBuildStep::listTargets_Opening()
{
    mListTargets->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void containerBuildStep::loadSupportedTargets()
{
    // Without a step or a project path the existing rows are kept.
    if (!mValue || !mValue->ProjectPath())
        return;
    const QString typeName = mValue->ProjectTypeName();
    mListTargets->removeAllRows();
    for (const TargetRow& entry : targetRowsFor(mValue->ProjectType(), typeName)) {
        if (!entry.target) {
            mListTargets->addRow({entry.label});
            continue;
        }
        // Column 0 stays empty on target rows; the platform name is on the header row above.
        const int row = mListTargets->addRow({QString(), entry.label, markText(false)});
        for (int column = 1; column < 3; ++column)
            mListTargets->item(row, column)->setTextAlignment(Qt::AlignCenter);
        mListTargets->setRowTag(row, qint64(*entry.target));
        mListTargets->setCellTag(row, 2, false);
        // Only macOS ARM and Intel rows get an enabled mark; every other row has none and counts
        // as enabled.
        if (isMacArchitecture(qint64(*entry.target)))
            mListTargets->setCellTag(row, 0, true);
    }
    // The row count changed, so the heights are refitted.
    fitTargetRows();
}

bool containerBuildStep::targetChecked(int row) const
{
    const QVariant mark = mListTargets->cellTag(row, 2);
    // Platform rows have no bool mark and read as unchecked.
    return mark.typeId() == QMetaType::Bool && mark.toBool();
}

bool containerBuildStep::targetEnabled(int row) const
{
    const QVariant mark = mListTargets->cellTag(row, 0);
    // Only a stored false disables a row.
    return mark.typeId() != QMetaType::Bool || mark.toBool();
}

// Platform rows have no bool Build mark and are ignored. A disabled macOS row can still be
// toggled, but updateObject skips it while Universal is checked.
void containerBuildStep::changeTargetCellValue(int row)
{
    const QVariant mark = mListTargets->cellTag(row, 2);
    if (mark.typeId() != QMetaType::Bool)
        return;
    const bool previous = mark.toBool();
    mListTargets->setCellTag(row, 2, !previous);
    mListTargets->setCellText(row, 2, markText(!previous));
    updateObject();
    // Universal greys out the architectures when it becomes checked (previous false) and brings
    // them back when it is unchecked (previous true).
    if (mListTargets->rowTag(row).toLongLong() == qint64(Target::macOSUniversal))
        enablemacOSTargets(previous);
}

void containerBuildStep::enablemacOSTargets(bool enabled)
{
    for (int row = 0; row <= mListTargets->LastRowIndex(); ++row) {
        const QVariant tag = mListTargets->rowTag(row);
        if (tag.isValid() && isMacArchitecture(tag.toLongLong()))
            mListTargets->setCellTag(row, 0, enabled);
    }
    // Repaints the list so the grey text from listTargets_PaintCellText follows the new marks.
    mListTargets->viewport()->update();
}

bool containerBuildStep::listTargets_CellPressed(int row, int column)
{
    // Only the Build column toggles; presses on other columns do nothing here.
    if (column == 2)
        changeTargetCellValue(row);
    return false;
}

bool containerBuildStep::listTargets_MouseDown(QPoint position)
{
    // A press on no row is swallowed, so the selection stays.
    return mListTargets->rowAt(position.y()) < 0;
}

bool containerBuildStep::listTargets_KeyDown(const QString& key)
{
    const int row = mListTargets->selectedRow();
    // Only Return (13) or Space (32) on a selected row toggles its Build mark and reports the key
    // as handled.
    if (row < 0 || key.size() != 1 || (key[0].unicode() != 13 && key[0].unicode() != 32))
        return false;
    changeTargetCellValue(row);
    return true;
}

std::optional<QColor> containerBuildStep::listTargets_PaintCellText(int row) const
{
    // Enabled rows keep the list's own text colour.
    if (targetEnabled(row))
        return std::nullopt;
    const QPalette& palette = mListTargets->palette();
    const QColor text = palette.color(QPalette::Text);
    // Example: in a light appearance black text (0,0,0) becomes (50,50,50). In a dark one, with
    // base lightness under 128, text at (230,230,230) becomes (80,80,80). Each component is
    // clamped to 0–255.
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    const int shift = dark ? kGreyShiftDark : kGreyShiftLight;
    const auto moved = [shift](int component) { return std::clamp(component + shift, 0, 255); };
    return QColor(moved(text.red()), moved(text.green()), moved(text.blue()));
}

bool containerBuildStep::listTargets_PaintCellBackground(QPainter& g, int row, QSize size) const
{
    // Only platform rows, which have no row tag, get the Midlight band; real target rows and the
    // area below the last row keep their default background.
    if (row < 0 || row > mListTargets->LastRowIndex() || mListTargets->rowTag(row).isValid())
        return false;
    g.fillRect(QRect(QPoint(0, 0), size), mListTargets->palette().color(QPalette::Midlight));
    return false;
}
