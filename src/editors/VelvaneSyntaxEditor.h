#pragma once
// The code editor control: a web-hosted control whose page runs the ACE editor (1.2.8) in the
// element "editor". Every setting lives in a field of the control and reaches the page as a
// script: queued settings wait in the base's buffer until the page is ready, ready-gated ones are
// only stored before that. Values that live in the page (text, selection, undo state, cursor) are
// read from the page synchronously once it is ready, each read waiting the base's
// evaluationTimeoutMs for the answer. The page reports edits, selection, folds, breakpoint clicks
// and dropped files as packets (onExecuteEvent), which update the cached state and raise the
// editor's signals.
//
// The base's ControlReady, Opening, FocusReceived and FocusLost reach connections made after
// construction once the editor's own handlers have run: on ControlReady the stored text and
// settings are already in the page.

#include "editors/SyntaxEditorIds.h"
#include "web/VelvaneWebUIControl.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

class VelvaneSyntaxEditor : public VelvaneWebUIControl {
    Q_OBJECT
public:
    using Modes = SyntaxEditorIds::Modes;
    using Themes = SyntaxEditorIds::Themes;
    enum class AnnotationTypes : int { Info = 0, Warning = 1, Error = 2 };

    // Prompt of Edit > Go to Line.
    static inline const QString kGotoLinePrompt = QStringLiteral("Enter line number: ");
    // How often the drag timer looks whether the pointer has left the editor.
    static constexpr int kDragTimerMs = 100;
    // The largest file a drop loads: its text crosses to the host as one packet and becomes one
    // edit, and a script is far smaller.
    static constexpr qint64 kMaxDroppedFileBytes = 1024 * 1024;
    // Why the page did not load a dropped file.
    enum class DropRefusal { NotText, TooLarge, Unreadable };
    Q_ENUM(DropRefusal)

    explicit VelvaneSyntaxEditor(QWidget* parent = nullptr);
    // On a page host of the caller's choosing (a test double, say).
    explicit VelvaneSyntaxEditor(std::unique_ptr<WebPageHost> host, QWidget* parent = nullptr);
    ~VelvaneSyntaxEditor() override;

    // Reads the editor's page library and makes its page head ahead of the first editor, which
    // otherwise does it while the user waits (the start-up warm-up calls it). Repeating it costs
    // nothing.
    static void PreparePage();

    // ---- Text and lines ----
    // Before the page is ready: the stored text. Once ready: the page's text, which also becomes
    // the stored text (an emptied editor reads as empty); the stored text when the page does not
    // answer.
    QString Text();
    // The text the page holds, read now and waiting up to timeoutMs for the page's answer, with the
    // user's input meanwhile treated as input says; nothing when the ready page did not answer, the
    // wait was abandoned or the editor was deleted during it (the stored text is then no safe
    // stand-in: the user may have typed since). Before the page is ready: the stored text, which
    // nobody can have edited.
    std::optional<QString> TextConfirmed(int timeoutMs, WaitInput input = WaitInput::Held);
    // Stores the text; when the page is ready, replaces the page's text without the page
    // reporting it back as an edit. Line ends reach the page as given.
    void setText(const QString& text);
    // The stored text split at line feeds (kept up to date with the stored text).
    const QStringList& Lines() const { return mLines; }
    // The line at row (from 0) of Lines; empty for a row out of range.
    QString GetLine(int row) const;

    // ---- Mode and theme ----
    Modes Mode() const { return mMode; }
    // Stores the mode and always sends it (queued before readiness).
    void setMode(Modes mode);
    const QString& ModeName() const { return mModeName; }
    void setModeName(const QString& name);
    Themes Theme() const { return mTheme; }
    void setTheme(Themes theme);
    const QString& ThemeName() const { return mThemeName; }
    void setThemeName(const QString& name);
    // The page id of the current mode; empty for the custom mode.
    QString ModeToString() const { return SyntaxEditorIds::modeId(mMode); }
    static QString ThemeToString(Themes theme) { return SyntaxEditorIds::themeId(theme); }
    static QString AnnotationTypeToString(AnnotationTypes type);
    // Registers a custom mode (theme) defined by script under name; ignored when either is empty
    // or the name is taken. Sent at once when the page is ready, else with the page's set-up.
    void AddMode(const QString& name, const QString& script);
    void AddTheme(const QString& name, const QString& script);

    // ---- Options (stored on the host, never read back from the page) ----
    bool Autocomplete() const { return mAutoComplete; }
    void setAutocomplete(bool value);
    bool AutoMatching() const { return mEnableBehaviours; }
    void setAutoMatching(bool value);
    bool DisplayIndentGuides() const { return mDisplayIndentGuides; }
    void setDisplayIndentGuides(bool value);
    // False makes the page's editor read-only (ready-gated); the view itself stays enabled.
    bool Enabled() const { return mEnabled; }
    void setEnabled(bool value);
    bool FadeFoldWidgets() const { return mFadeFoldWidgets; }
    void setFadeFoldWidgets(bool value);
    bool FileDropAllowed() const { return mAllowFileDrop; }
    void setFileDropAllowed(bool value);
    const QString& FileDropCaption() const { return mFileDropCaption; }
    void setFileDropCaption(const QString& caption);
    const QString& FileDropCaptionWorking() const { return mFileDropCaptionWorking; }
    void setFileDropCaptionWorking(const QString& caption);
    const QString& FontFamily() const { return mFontFamily; }
    void setFontFamily(const QString& family);
    qint64 FontSize() const { return mFontSize; }
    void setFontSize(qint64 points);
    qint64 PrintMarginColumn() const { return mPrintMarginColumn; }
    void setPrintMarginColumn(qint64 column);
    bool ShowFoldWidgets() const { return mShowFoldWidgets; }
    void setShowFoldWidgets(bool value);
    bool ShowGutter() const { return mShowGutter; }
    void setShowGutter(bool value);
    bool ShowInvisibles() const { return mShowInvisibles; }
    void setShowInvisibles(bool value);
    bool ShowPrintMargin() const { return mShowPrintMargin; }
    void setShowPrintMargin(bool value);
    qint64 TabSize() const { return mTabSize; }
    void setTabSize(qint64 size);
    bool UseSoftTabs() const { return mUseSoftTabs; }
    void setUseSoftTabs(bool value);
    bool WordWrap() const { return mWordWrap; }
    // Ready-gated.
    void setWordWrap(bool value);

    // ---- Selection, cursor and undo state (from the page once ready) ----
    // Character offsets as the page counts them (UTF-16 code units; a line break counts as the
    // length of the document's line-break sequence).
    qint64 SelStart();
    void setSelStart(qint64 start);
    qint64 SelLength();
    void setSelLength(qint64 length);
    QString SelText();
    void setSelText(const QString& text);
    bool CanUndo();
    bool CanRedo();
    bool IsDirty() { return CanUndo(); }
    // Accepted and ignored: IsDirty follows CanUndo.
    void setIsDirty(bool) {}
    int CurrentLine();
    int CurrentColumn();

    // ---- Commands used by the page's life ----
    // Inserts text at the page editor's cursor (replacing a selection); ready-gated.
    void InsertText(const QString& text);
    void Indent();
    // Focuses the control, then the page editor 10 ms later when the page is ready.
    void SetFocus();
    void Copy();
    void Cut();
    void Paste();
    void Delete();
    void SelectAll();
    void Undo();
    void Redo();
    void ClearHistory();
    void ShowFind();
    void ShowReplace();
    void ShowGotoLine(const QString& prompt);

    // Inserts lines as whole lines before the row where the selection starts; ready-gated.
    void InsertLines(const QStringList& lines);

    // ---- Editing and navigation commands (queued or ready-gated as each says) ----
    void CenterSelection();
    void CommentBlockToggle();
    void CommentToggle();
    void DeselectAll();
    void GotoPageDown();
    void GotoPageUp();
    void MatchingExpandTo();
    void MatchingJumpTo();
    // Up and down: 0 moves one row, a negative count moves the other way.
    void NavigateDown(qint64 count);
    void NavigateUp(qint64 count);
    // Left and right: 0 moves one character; a negative count is refused (nothing is sent).
    void NavigateLeft(qint64 count);
    void NavigateRight(qint64 count);
    void NavigateEnd();
    void NavigateLineEnd();
    void NavigateLineStart();
    void NavigateStart();
    void NavigateTo(qint64 row, qint64 column);
    void NavigateWordLeft();
    void NavigateWordRight();
    void Outdent();
    void SelectDown();
    void SelectionCopyLinesDown();
    void SelectionCopyLinesUp();
    void SelectionDuplicate();
    void SelectionLowercase();
    void SelectionModifyNumber(qint64 amount);
    void SelectionMoveLines();
    void SelectionMoveLinesUp();
    void SelectionSplitLine();
    void SelectionTranspose();
    void SelectionTransposeLetters();
    void SelectionUppercase();
    void SelectLine();
    void SelectPageDown();
    void SelectPageUp();
    void SelectToEnd();
    void SelectToStart();
    void SelectUp();
    void SelectWord();
    void SelectWordLeft();
    void SelectWordRight();
    void ShowSettingsMenu();
    void ShowShortcutsMenu();

    // ---- Find, replace, go to line (ready-gated) ----
    // Literal search from the cursor with the given options; the page remembers it for
    // FindNext, FindPrev, Replace and ReplaceAll.
    void Find(const QString& text, bool backwards, bool wrap, bool caseSensitive, bool wholeWord);
    void FindAll(const QString& text);
    void FindNext();
    void FindPrev();
    void Replace(const QString& replacement);
    void ReplaceAll(const QString& replacement);
    // line counts from 1.
    void GotoLine(qint64 line);

    // ---- Printing and highlighted HTML ----
    // Writes a self-printing page of the text (read-only editor in theme, with the current mode)
    // into the run's private print folder (PrintPageFolder) under a name no other print has, opens
    // it with the desktop's default application and returns its path. Throws IOException when it
    // cannot be written. The folder and its files go when the application object ends.
    QString PrintDocument(const QString& title, Themes theme, bool wordWrap, bool landscape);
    // The page's static highlighted rendering of the text, its style element first when
    // includeStyle; empty before readiness or when the page gives nothing usable.
    QString toHTML(bool includeStyle);

    // ---- Breakpoints and annotations ----
    bool IsBreakpoint(int row) const;
    const QList<int>& Breakpoints() const { return mBreakpoints; }
    // Ready-gated: before readiness nothing changes, on the host or in the page.
    void AddBreakpoint(int row);
    void RemoveBreakpoint(int row);
    void ClearBreakpoints();
    struct Annotation {
        int row = 0;
        QString text;
        QString type;
    };
    const QList<Annotation>& Annotations() const { return mAnnotations; }
    // Listed at once; the page gets the whole list when it is ready.
    void AddAnnotation(int row, const QString& text, AnnotationTypes type);
    // Removes the first annotation of row.
    void RemoveAnnotation(int row);
    void ClearAnnotations();

    // ---- Folds ----
    struct FoldRecord {
        int start = 0; // first row
        int end = 0;   // the row after the last folded one
        bool operator==(const FoldRecord&) const = default;
    };
    void Fold();
    void Unfold();
    void FoldAll();
    void UnfoldAll();
    // The page's folds; empty before readiness or when the answer cannot be read.
    QList<FoldRecord> GetFolds();
    // Whether the page's editor has the row folded (false before readiness).
    bool IsRowFolded(int row);

    // ---- Edit menu (each returns true: handled) ----
    bool _EditCopy_Action();
    bool _EditCut_Action();
    bool _EditPaste_Action();
    bool _EditSelectAll_Action();
    bool _EditDelete_Action();
    bool _EditFind_Action();
    bool _EditGotoLine_Action();
    bool _EditRedo_Action();
    bool _EditReplace_Action();
    bool _EditUndo_Action();

    // ---- Cached page reports (for owners and tests) ----
    bool hasEditorFocus() const { return mHasFocus; }
    bool isFocusOnSearch() const { return mFocusOnSearch; }
    bool isLoadingFile() const { return mLoadingFile; }
    bool isDirtyReported() const { return mIsDirty; }
    bool canUndoReported() const { return mCanUndo; }
    bool canRedoReported() const { return mCanRedo; }
    int reportedLine() const { return mCurrentLine; }
    int reportedColumn() const { return mCurrentColumn; }
    // The drag timer; null until the first drag entered the page.
    QTimer* dragTimer() const { return mDragTimer; }

    // The editor's page script (run once when the page first reports ready).
    Q_INVOKABLE QString SetupJavascriptFramework() override;
    Q_INVOKABLE QString SetupHeader() override;
    Q_INVOKABLE QString SetupHTML() override;

signals:
    void BreakpointAdded(int row);
    void BreakpointRemoved(int row);
    // The page reported a text that differs from the last one it reported or was given.
    void Change();
    // A file dropped on the page's drop zone was read as text. The page's caret is at the drop
    // point, or its selection is kept when the file was dropped on it.
    void FileDropped(const QString& name, const QString& contents);
    // A file dropped on the page's drop zone was not loaded: it is not UTF-8 text, is larger than
    // kMaxDroppedFileBytes, or could not be read. The drop zone is gone.
    void FileDropRefused(const QString& name, VelvaneSyntaxEditor::DropRefusal reason);
    void FoldAdded(int startRow, int endRow);
    void FoldRemoved(int startRow, int endRow);
    void SelChange();
    // Escape was pressed in the page's editor and nothing in the page used it (no find box or
    // completion popup was open to close).
    void EscapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The page's packets (the base's ExecuteEvent).
    void onExecuteEvent(const QString& name, const Json& content);
    // Tab in the php and html modes; returns true when the key was consumed.
    bool Event_KeyDown(const QString& key);
    void Event_ControlReady();
    void Event_FocusReceived();
    void Event_FocusLost();
    void dragTimer_Action();
    // A dropped file was loaded or refused: the drag is over and the drop zone goes.
    void endFileLoad();

    void InternalAddBreakpoint(int row);
    void InternalRemoveBreakpoint(int row);

private:
    void initialise();
    void registerEditMenu();
    void installKeyFilter();
    void send(const QString& script);
    void sendWhenReady(const QString& script);
    void storeContent(const QString& text);
    QString selectionScript() const;
    void updateCustomMode();
    void updateCustomTheme();
    void putOnClipboard(const QString& text);
    void UpdateAnnotations();
    QString AnnotationsToString() const;

    QString mContent;
    // The text the page last reported as changed or was given by the host: the base of Change.
    QString mReportedContent;
    QStringList mLines;
    Modes mMode = Modes::Abap;
    QString mModeName;
    Themes mTheme = Themes::Ambiance;
    QString mThemeName;
    bool mAutoComplete = true;
    bool mEnableBehaviours = true;
    bool mDisplayIndentGuides = true;
    bool mEnabled = true;
    bool mFadeFoldWidgets = false;
    bool mAllowFileDrop = true;
    QString mFileDropCaption;
    QString mFileDropCaptionWorking;
    QString mFontFamily = QStringLiteral("Monospace");
    qint64 mFontSize = 12;
    qint64 mPrintMarginColumn = 80;
    bool mShowFoldWidgets = true;
    bool mShowGutter = true;
    bool mShowInvisibles = false;
    bool mShowPrintMargin = false;
    qint64 mTabSize = 4;
    bool mUseSoftTabs = true;
    bool mWordWrap = false;

    qint64 mSelStart = 0;
    qint64 mSelLength = 0;
    QString mSelText;
    bool mCanUndo = false;
    bool mCanRedo = false;
    bool mIsDirty = false;
    int mCurrentLine = 0;
    int mCurrentColumn = 0;
    bool mHasFocus = false;
    bool mFocusOnSearch = false;
    bool mIsCheckingFold = false;
    bool mLoadingFile = false;
    QTimer* mDragTimer = nullptr;
    QList<int> mBreakpoints;
    QList<Annotation> mAnnotations;
    // Custom mode (theme) name to its defining script, in registration order.
    std::vector<std::pair<QString, QString>> mModeCustomScripts;
    std::vector<std::pair<QString, QString>> mThemeCustomScripts;
    QPointer<QWidget> mKeyFilterTarget;
};
