// The syntax editor's answers to its page's packets: each keeps the cached copy of the page's
// state up to date and raises the editor's signals. A packet whose content is not an array, or is
// an array too short for what its handler reads, is ignored as a whole.

#include "editors/VelvaneSyntaxEditor.h"

#include "editors/PageNumbers.h"

#include "platform/Errors.h"
#include "platform/SlotGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTimer>

namespace {

// A string element gives its own text and null gives the empty text. Any other value (number,
// boolean, array, object) gives its compact JSON, so both "3" and 3 read as "3".
QString jsonText(const Json& value)
{
    if (value.is_string())
        return toQt(value.get<std::string>());
    if (value.is_null())
        return {};
    return toQt(toCompactJson(value));
}

// The UTF-8 text that a base64 element carries.
QString decodedText(const Json& value)
{
    // Base64 uses only ASCII, so its Latin-1 form carries the bytes unchanged. The decoded bytes
    // are then read as UTF-8, the reverse of the page's btoa(unescape(encodeURIComponent(...))).
    return QString::fromUtf8(QByteArray::fromBase64(jsonText(value).toLatin1()));
}

} // namespace

// Names are matched regardless of letter case, so "FileDrop" and "filedrop" reach the same
// handler. A name that matches no branch changes nothing.
void VelvaneSyntaxEditor::onExecuteEvent(const QString& name, const Json& content)
{
    const auto is = [&name](const char* expected) {
        return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
    };
    const bool isArray = content.is_array();
    // Content that is not an array gets size 0. Every handler that checks the size then returns,
    // and rowAt fails for any index.
    const size_t size = isArray ? content.size() : 0;
    // Every number of a packet is read through PageNumbers; one out of range makes it malformed.
    const auto rowAt = [&](size_t index, int& row) {
        const std::optional<int> value = size <= index ? std::nullopt : PageNumbers::row(content[index]);
        if (!value)
            return false;
        row = *value;
        return true;
    };

    // "toHTML" and "blur" are recognised but change no state and raise no signal.
    if (is("toHTML")) {
        return;
    } else if (is("changeFold")) {
        if (size < 2)
            return;
        const QString action = jsonText(content[0]);
        try {
            // Element 1 is the fold range as JSON text: the page sends JSON.stringify of the
            // range, or null. A throw while parsing it is caught below.
            const Json range = parseJson(jsonText(content[1]).toUtf8());
            if (!range.is_object() || !range.contains("start") || !range.contains("end"))
                return;
            const Json& start = range["start"];
            const Json& end = range["end"];
            if (!start.is_object() || !end.is_object() || !start.contains("row") || !end.contains("row"))
                return;
            const std::optional<int> startRow = PageNumbers::row(start["row"]);
            const std::optional<int> endRow = PageNumbers::row(end["row"]);
            if (!startRow || !endRow)
                return;
            // Any action other than exactly "add", a null action among them, is reported as a
            // removal.
            if (action == QLatin1String("add"))
                emit FoldAdded(*startRow, *endRow);
            else
                emit FoldRemoved(*startRow, *endRow);
        } catch (const std::exception&) {
            // A fold report that cannot be read, or an owner's handler that fails, ends here.
        }
    } else if (is("isDirty")) {
        // Only a single true element sets the flag. False, or any other content, leaves mIsDirty
        // as it was; a "change" packet is what clears it.
        if (size == 1 && content[0].is_boolean() && content[0].get<bool>())
            mIsDirty = true;
    } else if (is("loadingfile")) {
        // While this flag is set, dragTimer_Action leaves the drop zone shown. The timer also
        // stops, because only endFileLoad ends the loading state.
        mLoadingFile = true;
        if (mDragTimer)
            mDragTimer->stop();
    } else if (is("dragenter")) {
        // The timer is made once, on the first "dragenter", with this editor as its parent. Later
        // "dragenter" packets only restart it as a repeating timer.
        if (!mDragTimer) {
            mDragTimer = new QTimer(this);
            mDragTimer->setInterval(kDragTimerMs);
            connect(mDragTimer, &QTimer::timeout, this, guard([this] { dragTimer_Action(); }));
        }
        mDragTimer->setSingleShot(false);
        mDragTimer->start();
    } else if (is("fileDrop")) {
        if (size < 2)
            return;
        // The drop zone goes first: the owner's handler may close (and delete) this editor.
        endFileLoad();
        // Element 0 is the dropped file's name and element 1 its decoded text.
        emit FileDropped(jsonText(content[0]), jsonText(content[1]));
    } else if (is("fileDropRefused")) {
        if (size < 2)
            return;
        endFileLoad();
        const QString reason = jsonText(content[1]);
        // Any reason other than the two known texts, "unreadable" among them, maps to
        // DropRefusal::Unreadable.
        emit FileDropRefused(jsonText(content[0]), reason == QLatin1String("notText")    ? DropRefusal::NotText
                                                   : reason == QLatin1String("tooLarge") ? DropRefusal::TooLarge
                                                                                         : DropRefusal::Unreadable);
    } else if (is("forCopy")) {
        if (size < 1)
            return;
        // The pattern is compiled once. "\r\n" comes first in the alternation, so a CR LF pair
        // becomes a single LF, not two.
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r"));
        QString text = jsonText(content[0]);
        // For example, "a\r\nb\rc" becomes "a\nb\nc". The text is the find-box field's selection,
        // sent by the page's copyFocusedElement.
        text.replace(lineEnd, QStringLiteral("\n"));
        putOnClipboard(text);
    } else if (is("change")) {
        if (size < 1)
            return;
        // The page sends the editor's whole text in base64, about a second after the last edit.
        const QString text = decodedText(content[0]);
        // Exact comparison: a change of letter case alone is a change.
        if (text == mReportedContent)
            return;
        // mReportedContent is the last text the page reported or setText sent. A repeat of it
        // therefore neither replaces the cache nor raises Change.
        mReportedContent = text;
        storeContent(text);
        // A reported change clears any dirty flag that earlier "isDirty" packets set.
        mIsDirty = false;
        emit Change();
    } else if (is("blur")) {
        return;
    } else if (is("focus")) {
        // Qt focus moves to the host's view widget, where the key filter watches for Tab.
        mHasFocus = true;
        if (QWidget* view = host().widget())
            view->setFocus(Qt::OtherFocusReason);
    } else if (is("focusShift")) {
        if (size < 1 || !content[0].is_boolean())
            return;
        // True while a find-box field holds the page's focus. Copy, Cut, Undo and Redo then act on
        // that field instead of the editor.
        mFocusOnSearch = content[0].get<bool>();
    } else if (is("historystate")) {
        if (size < 2 || !content[0].is_boolean() || !content[1].is_boolean())
            return;
        mCanUndo = content[0].get<bool>();
        mCanRedo = content[1].get<bool>();
    } else if (is("selectionstate")) {
        // IsRowFolded sets mIsCheckingFold while it waits for the page. Selection packets that
        // arrive during that wait are dropped.
        if (mIsCheckingFold || size < 2)
            return;
        const std::optional<qint64> startIndex = PageNumbers::index(content[0]);
        const std::optional<qint64> endIndex = PageNumbers::index(content[1]);
        if (!startIndex || !endIndex)
            return;
        // Both indices are at most 2^53, so their difference cannot overflow.
        const qint64 start = *startIndex;
        // For example, indices [4, 10] give start 4 and length 6.
        const qint64 length = *endIndex - start;
        // SelChange is raised only when the start or the length differs from the cached one.
        if (start != mSelStart || length != mSelLength) {
            mSelStart = start;
            mSelLength = length;
            emit SelChange();
        }
    } else if (is("seltextchange")) {
        if (mIsCheckingFold || size < 1)
            return;
        const QString text = decodedText(content[0]);
        // The same SelChange signal reports a new selected text; an unchanged text raises nothing.
        if (text != mSelText) {
            mSelText = text;
            emit SelChange();
        }
    } else if (is("addBreakpoint")) {
        int row = 0;
        if (!rowAt(0, row))
            return;
        // The cached list is updated before the signal, so a handler that calls IsBreakpoint sees
        // the new state. A row that is already listed stays listed once.
        InternalAddBreakpoint(row);
        emit BreakpointAdded(row);
    } else if (is("clearBreakpoint")) {
        int row = 0;
        if (!rowAt(0, row))
            return;
        InternalRemoveBreakpoint(row);
        emit BreakpointRemoved(row);
    } else if (is("changeBreakpoint")) {
        int row = 0;
        if (!rowAt(0, row))
            return;
        // The page's toggle is resolved against the cached list: a listed row is removed, an
        // unlisted one added.
        if (IsBreakpoint(row)) {
            InternalRemoveBreakpoint(row);
            emit BreakpointRemoved(row);
        } else {
            InternalAddBreakpoint(row);
            emit BreakpointAdded(row);
        }
    } else if (is("cursorPos")) {
        int row = 0;
        int column = 0;
        if (!rowAt(0, row) || !rowAt(1, column))
            return;
        // The page sends the row first and the column second. The column passes through the same
        // row check.
        mCurrentLine = row;
        mCurrentColumn = column;
    } else if (is("tabPress")) {
        // Only the PHP and HTML modes indent on this packet; every other mode ignores it.
        if (mMode == Modes::Php || mMode == Modes::Html)
            Indent();
    }
}
