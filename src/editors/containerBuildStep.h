#pragma once
// The embeddable panel that edits one build step in place: a navigation list on the left
// ("General", "Targets", "Prebuild", "Postbuild") and the page it selects on the right: the step's
// name; its Zazo project file with the targets that the project's type offers; its pre-build and
// post-build action lists. Every edit is written into the step at once (the very BuildStep the
// project holds) and announced by Changed; the panel keeps no pending edits and never reloads.

#include "core/BuildStep.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

class PanelListBox;
class QLabel;
class containerBuildActions;

class containerBuildStep : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 426;
    static constexpr int kNavWidth = 184;
    static constexpr int kNavRowHeight = 28;
    static constexpr int kIconSize = 18;
    static inline const QString kBrowseTitle = QStringLiteral("Select Zazo Text Format Project");
    static inline const QString kBrowseSuggestedName = QStringLiteral("Untitled.zazo_project");

    // A panel over step (the panel edits that very object). It loads the step into its controls
    // without writing anything back and shows the General page.
    explicit containerBuildStep(const BuildStepPtr& step, QWidget* parent = nullptr);
    ~containerBuildStep() override;

    // The step being edited; none only for a panel made without one until a project file is chosen.
    const BuildStepPtr& Value() const { return mValue; }

    // The controls, by their names.
    PanelListBox* listNav() const { return mListNav; }
    QStackedWidget* viewPanel() const { return mViewPanel; }
    QLineEdit* textName() const { return mTextName; }
    QLineEdit* textProject() const { return mTextProject; }
    QPushButton* buttonBrowse() const { return mButtonBrowse; }
    PanelListBox* listTargets() const { return mListTargets; }
    containerBuildActions* listPrebuild() const { return mListPrebuild; }
    containerBuildActions* listPostbuild() const { return mListPostbuild; }

    // A target row's Build mark (false for a platform row).
    bool targetChecked(int row) const;
    // A target row's enabled mark; rows without one are enabled.
    bool targetEnabled(int row) const;

signals:
    // The step was written back after an edit; read it from Value.
    void Changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void layoutControls();
    // Gives the target rows the list's height: their natural height while every row fits, else
    // the height that fits them all, down to the text's height plus a small padding.
    void fitTargetRows();

    void textName_TextChanged();
    bool listTargets_CellPressed(int row, int column);
    bool listTargets_MouseDown(QPoint position);
    bool listTargets_KeyDown(const QString& key);
    std::optional<QColor> listTargets_PaintCellText(int row) const;
    bool listTargets_PaintCellBackground(QPainter& g, int row, QSize size) const;
    void listTargets_Opening();
    void buttonBrowse_Pressed();
    void listPrebuild_Changed();
    void listPostbuild_Changed();
    bool listNav_PaintCellBackground(QPainter& g, int row, int column, QSize size) const;
    std::optional<QColor> listNav_PaintCellText(int row) const;
    bool listNav_CellPressed(int row);
    void listNav_Opening();
    void listNav_SelectionChanged();
    void Event_Opening();
    void changeTargetCellValue(int row);
    void enablemacOSTargets(bool enabled);
    void loadProject(const FolderItem& file);
    void loadSupportedTargets();
    void updateObject();

    BuildStepPtr mValue;
    bool skipUpdate = false;
    int mNaturalTargetRowHeight = 0;

    PanelListBox* mListNav = nullptr;
    QStackedWidget* mViewPanel = nullptr;
    QLineEdit* mTextName = nullptr;
    QLabel* labelProject1 = nullptr;
    PanelListBox* mListTargets = nullptr;
    QPushButton* mButtonBrowse = nullptr;
    QLabel* labelProject = nullptr;
    QLineEdit* mTextProject = nullptr;
    containerBuildActions* mListPrebuild = nullptr;
    containerBuildActions* mListPostbuild = nullptr;
    QLabel* labelSupportedTargets = nullptr;
};
