#include "editors/containerBuildActions.h"

#include "controls/ColoredSegmentButton.h"
#include "editors/PanelListBox.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QCursor>
#include <QHeaderView>
#include <QResizeEvent>

namespace {
constexpr int kListBottomGap = 36;        // the list stops 12 points above the segment button
constexpr int kButtonsWidth = 69;
constexpr int kButtonsHeight = 24;
// The delay before Changed follows a drag reorder, so that the rows are in their new order.
constexpr int kReorderChangedDelayMs = 1;
} // namespace

containerBuildActions::containerBuildActions(QWidget* parent) : QWidget(parent), reorderChanged(this)
{
    setObjectName(QStringLiteral("containerBuildActions"));
    resize(kWidth, kHeight);

    listPrebuild = new PanelListBox(2, this);
    listPrebuild->setObjectName(QStringLiteral("listPrebuild"));
    listPrebuild->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    listPrebuild->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    listPrebuild->rowReordering = true;
    listPrebuild->setContextMenuPolicy(Qt::CustomContextMenu);
    listPrebuild->onDragReorderRows = [this](int from, int to) { return listPrebuild_DragReorderRows(from, to); };
    connect(listPrebuild, &PanelListBox::SelectionChanged, this, guard([this] { listPrebuild_SelectionChanged(); }));
    connect(listPrebuild, &QTableWidget::cellDoubleClicked, this, guard([this] { listPrebuild_DoublePressed(); }));
    connect(listPrebuild, &QWidget::customContextMenuRequested, this, guard([this](const QPoint& position) {
                listPrebuild_ConstructContextualMenu(listPrebuild->viewport()->mapToGlobal(position));
            }));

    buttonsSteps = new ColoredSegmentButton(this);
    buttonsSteps->setObjectName(QStringLiteral("buttonsSteps"));
    buttonsSteps->setFocusPolicy(Qt::NoFocus);
    // The segments' light caption needs a dark fill to stand out on a light page.
    buttonsSteps->setBackgroundColor(ColorGroup(VelvaneColors::DarkGrey,
                                                VelvaneColors::SetAlphaChannel(VelvaneColors::Light,
                                                                               VelvaneColors::PlainFillAlpha)));
    connect(buttonsSteps, &ColoredSegmentButton::Pressed, this,
            guard([this](int index, const ColoredSegmentButtonItemPtr&) { buttonsSteps_Pressed(index); }));
    buttonsSteps_Opening();
    onResize();
}

containerBuildActions::~containerBuildActions() = default;

QList<BuildActionPtr> containerBuildActions::Actions() const
{
    QList<BuildActionPtr> actions;
    for (int row = 0; row <= listPrebuild->LastRowIndex(); ++row)
        actions.append(listPrebuild->rowTag(row).value<BuildActionPtr>());
    return actions;
}

void containerBuildActions::Add(const BuildActionPtr& action)
{
    if (!action)
        throw NilObjectException(QStringLiteral("An action list cannot hold a missing action."), 0);
    const int row = listPrebuild->addRow({action->Name, action->GetType()});
    listPrebuild->setRowTag(row, QVariant::fromValue(action));
}

int containerBuildActions::LastRowIndex() const
{
    return listPrebuild->LastRowIndex();
}

void containerBuildActions::raiseChanged()
{
    emit Changed();
}

void containerBuildActions::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    onResize();
}

void containerBuildActions::onResize()
{
    listPrebuild->setGeometry(0, 0, width(), std::max(0, height() - kListBottomGap));
    // Centred by truncation: a 464-point panel puts the buttons at 197.
    const int left = int((width() - kButtonsWidth) / 2.0);
    buttonsSteps->setGeometry(left, height() - kButtonsHeight, kButtonsWidth, kButtonsHeight);
}

void containerBuildActions::buttonsSteps_Opening()
{
    buttonsSteps->Add(std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("+")));
    auto remove = std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("-"));
    remove->setEnabled(false);
    buttonsSteps->Add(remove);
}

void containerBuildActions::buttonsSteps_Pressed(int index)
{
    if (index == 0) {
        const QStringList items = buildAddMenu();
        const int chosen = Services::prompter().popupMenu(items, QCursor::pos(), this);
        if (chosen >= 0 && chosen < items.size())
            handleMenuResult(items[chosen]);
    } else if (index == 1) {
        removeSelectedRow();
    }
}

QStringList containerBuildActions::buildAddMenu() const
{
    return kAddMenuItems;
}

void containerBuildActions::listPrebuild_ConstructContextualMenu(QPoint globalPosition)
{
    QStringList items = buildAddMenu();
    items.append(QStringLiteral("-"));
    // A leading "!" shows the item disabled.
    items.append(listPrebuild->selectedRow() >= 0 ? kRemoveItem : QLatin1Char('!') + kRemoveItem);
    const int chosen = Services::prompter().popupMenu(items, globalPosition, this);
    if (chosen < 0 || chosen >= items.size() || items[chosen].startsWith(QLatin1Char('!')))
        return;
    handleMenuResult(items[chosen]);
}

void containerBuildActions::handleMenuResult(const QString& text)
{
    if (text == kRemoveItem)
        removeSelectedRow();
}

void containerBuildActions::removeSelectedRow()
{
    const int row = listPrebuild->selectedRow();
    if (row < 0 || row > listPrebuild->LastRowIndex())
        return;
    // No neighbour takes over the selection, so one press of "-" removes one action.
    listPrebuild->selectionModel()->clear();
    listPrebuild->removeRow(row);
    listPrebuild_SelectionChanged();
    raiseChanged();
}

void containerBuildActions::listPrebuild_SelectionChanged()
{
    const int row = listPrebuild->selectedRow();
    buttonsSteps->SegmentAt(1)->setEnabled(row >= 0 && row <= listPrebuild->LastRowIndex());
}

bool containerBuildActions::listPrebuild_DragReorderRows(int, int)
{
    reorderChanged.start(kReorderChangedDelayMs, [this] { guarded([this] { raiseChanged(); }); });
    return false;
}

void containerBuildActions::listPrebuild_DoublePressed()
{
}
