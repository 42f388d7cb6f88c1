#pragma once
// Modal dialogs and popup menus go through this seam, so the logic behind them runs headless in
// tests: QtPrompter shows real dialogs, ScriptedPrompter answers from a script and records.

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

class QWidget;

struct MessageRequest {
    enum class Icon { Note, Caution, Stop };
    QString title;
    QString message;
    QString explanation;
    // The same news for someone who cannot answer (a build that nobody watches): what is wrong,
    // naming the file or folder concerned, with no question and no word about a window. Empty when
    // the message and explanation serve as they are.
    QString statement;
    QStringList buttons{QStringLiteral("OK")}; // in reading order
    int defaultButton = 0;
    int cancelButton = -1; // the answer when the dialog is dismissed (Escape, close)
    Icon icon = Icon::Note;
    QWidget* parent = nullptr;
};

struct FileDialogRequest {
    QString title;
    QString filter; // Qt name filter, e.g. "Zazo Project (*.zazo_project)"
    QString initialFolder;
    QString suggestedName;
    // Picking an application: the dialog lists folders and executable files only and accepts an
    // executable file only (on Linux an application is an executable file).
    bool executablesOnly = false;
    QWidget* parent = nullptr;
};

class Prompter {
public:
    virtual ~Prompter();
    // Shows a modal message; returns the index of the pressed button in request.buttons, or
    // request.cancelButton when the dialog was dismissed.
    virtual int showMessage(const MessageRequest& request) = 0;
    // Open, save and folder dialogs return the chosen absolute path, or nothing when cancelled.
    virtual std::optional<QString> openFile(const FileDialogRequest& request) = 0;
    // A save dialog (chooseSaveFile) whose answer is completed: a name that does not end in an
    // extension of the request's filter gets the filter's first one, so that the file is found
    // again by an open dialog with the same filter. When a file of the completed name exists, the
    // user is asked whether to replace it; "No" shows the dialog again with that name.
    std::optional<QString> saveFile(const FileDialogRequest& request);
    virtual std::optional<QString> selectFolder(const FileDialogRequest& request) = 0;
    // An open dialog in which several files can be chosen: the chosen absolute paths in the order
    // the dialog reports them, or nothing when cancelled. By default: the one file of openFile.
    virtual std::optional<QStringList> openFiles(const FileDialogRequest& request);
    // Shows a popup menu at a global position; returns the chosen item's index or -1. Items that
    // are "-" are separators; an item starting with "!" is shown disabled (without the "!").
    virtual int popupMenu(const QStringList& items, QPoint globalPosition, QWidget* parent) = 0;

    // True while a dialog waits for its answer: one of this prompter's, or any other modal window.
    // A message that comes from an event meanwhile waits until it has been answered. None by
    // default: a prompter that answers at once never has one open.
    virtual bool isDialogOpen() const;

    // Convenience: a message with just an OK button.
    void alert(const QString& title, const QString& message, QWidget* parent = nullptr);

    // The extensions (without dots) of the first name filter of a Qt filter text: "quillstack"
    // for "ZazoQuillstackProject (*.quillstack)"; none for a filter that takes any name ("*").
    static QStringList filterExtensions(const QString& filter);
    // path with the first of the filter's extensions added, unless its name already ends in one of
    // them (any letter case) or the filter names none.
    static QString completedSavePath(const QString& path, const QString& filter);

protected:
    // The save dialog itself: the chosen absolute path as the user gave it, or nothing.
    virtual std::optional<QString> chooseSaveFile(const FileDialogRequest& request) = 0;
};

class QtPrompter : public Prompter {
public:
    int showMessage(const MessageRequest& request) override;
    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> selectFolder(const FileDialogRequest& request) override;
    int popupMenu(const QStringList& items, QPoint globalPosition, QWidget* parent) override;
    std::optional<QStringList> openFiles(const FileDialogRequest& request) override;
    bool isDialogOpen() const override;

protected:
    std::optional<QString> chooseSaveFile(const FileDialogRequest& request) override;
};

// A prompter for tests: answers are taken in order from a script; every prompt is recorded.
// A prompt with no scripted answer is recorded as unscripted and answered as dismissed.
class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, OpenFile, SaveFile, SelectFolder, PopupMenu, OpenFiles };
    struct Prompt {
        Kind kind;
        QString title;
        QString message;
        QStringList buttons; // message buttons or menu items
        QString filter;
        bool answered = true;
        QString suggestedName; // of a file dialog
        QString initialFolder; // of a file dialog
        bool executablesOnly = false; // of a file dialog
        QString explanation; // of a message
        QString statement; // of a message
        // How many held messages were still open when it was shown: 0 unless it came while another
        // waited for its answer.
        int depth = 0;
    };
    struct ButtonCaption {
        QString caption;
    };
    using Answer = std::variant<int, ButtonCaption, std::optional<QString>, std::optional<QStringList>>;

    // Queues the answer to a message (button index) or a popup menu (item index, -1 for none).
    void answerButton(int index) { mAnswers.emplace_back(index); }
    // Queues the answer to a message by the caption of its button.
    void answerButton(const QString& caption) { mAnswers.emplace_back(ButtonCaption{caption}); }
    // Queues the answer to a file or folder dialog (nothing = cancelled).
    void answerPath(std::optional<QString> path) { mAnswers.emplace_back(std::move(path)); }
    // Queues the answer to a several-files dialog (nothing = cancelled). A single path queued with
    // answerPath answers it too, as a list of one.
    void answerPaths(std::optional<QStringList> paths) { mAnswers.emplace_back(std::move(paths)); }

    // From now on every message stays open as a modal box does, the event loop running beneath it,
    // until until() holds or boundMs have passed; then it takes its scripted answer. An empty until
    // answers at once again.
    void holdMessagesOpen(std::function<bool()> until, int boundMs);

    const QList<Prompt>& prompts() const { return mPrompts; }
    int unscriptedCount() const;
    bool allAnswersUsed() const { return mAnswers.empty(); }
    void clear();

    int showMessage(const MessageRequest& request) override;
    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> selectFolder(const FileDialogRequest& request) override;
    int popupMenu(const QStringList& items, QPoint globalPosition, QWidget* parent) override;
    std::optional<QStringList> openFiles(const FileDialogRequest& request) override;
    // True while a held message is open.
    bool isDialogOpen() const override { return mOpenMessages > 0; }

protected:
    // Records a SaveFile prompt and answers the next scripted path (the name as the user typed it).
    std::optional<QString> chooseSaveFile(const FileDialogRequest& request) override;

private:
    std::optional<QString> nextPath(Kind kind, const FileDialogRequest& request);
    std::optional<Answer> takeAnswer();

    std::deque<Answer> mAnswers;
    QList<Prompt> mPrompts;
    std::function<bool()> mHoldUntil;
    int mHoldBoundMs = 0;
    int mOpenMessages = 0;
};
