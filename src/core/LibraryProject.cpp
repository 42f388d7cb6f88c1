/*
 * Reads a project file into the public fields and writes it back as indented JSON. Parsing goes
 * through a SAX builder that counts values, nesting and object members and throws
 * OutOfBoundsException the moment one passes its bound, so an oversized document is never fully
 * built. applyRoot then checks list shapes and counts before making metadata rows and steps.
 * MetadataRows keeps rows in a vector in insertion order beside a hash from case-folded names to
 * vector positions, and every change keeps the two in step. Save turns the project into text,
 * parses that text again through the same bounds, and only then writes it atomically.
 */
#include "core/LibraryProject.h"

#include "core/BuildAction.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

namespace {
// One row that every project starts with; resetMetadata stores it unset with type "String".
struct DefaultRow {
    const char* name;
    const char* value;
};
const DefaultRow kDefaultRows[] = {
    {"Version", "1.0"},
    {"Copyright", "Copyright 2026 MyCorp"},
    {"Description", "My Awesome Library"},
};
constexpr int kIndent = 2;

// [[noreturn]] lets the builder callbacks call this in place of returning a value.
[[noreturn]] void refuseDocument(const QString& what)
{
    throw OutOfBoundsException(QStringLiteral("The project file holds more than %1.").arg(what), 0);
}

// Builds the parsed document as the JSON library's own builder does, and refuses a document beyond
// the bounds of LibraryProject as soon as the parser meets the value that exceeds one, so that no
// more of it is built. (The library's filtering parser would do the counting, but it looks through
// every list again after each object in it.)
class BoundedDocumentBuilder {
public:
    // The true asks the library's builder to throw on parse errors instead of returning false;
    // parseProjectText catches those exceptions.
    explicit BoundedDocumentBuilder(Json& root) : mBuilder(root, true) {}

    // Each scalar is counted as one value before it reaches the builder. value() throws instead of
    // returning false, so the && only ever continues.
    bool null() { return value() && mBuilder.null(); }
    bool boolean(bool v) { return value() && mBuilder.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return value() && mBuilder.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value() && mBuilder.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& text) { return value() && mBuilder.number_float(v, text); }
    bool string(Json::string_t& v) { return value() && mBuilder.string(v); }
    bool binary(Json::binary_t& v) { return value() && mBuilder.binary(v); }
    // An object counts as one value and one nesting level, and gets its own member counter.
    bool start_object(std::size_t size)
    {
        open();
        mMembers.push_back(0);
        return mBuilder.start_object(size);
    }
    // Keys are not counted as values. With kMaxObjectMembers at 256, the 257th key of the
    // innermost object throws.
    bool key(Json::string_t& name)
    {
        if (++mMembers.back() > LibraryProject::kMaxObjectMembers)
            refuseDocument(QStringLiteral("%1 members in one object").arg(LibraryProject::kMaxObjectMembers));
        return mBuilder.key(name);
    }
    // The parser only calls this after a matching start_object, so mMembers is never empty here.
    bool end_object()
    {
        mMembers.pop_back();
        --mDepth;
        return mBuilder.end_object();
    }
    // Arrays count as a value and a level, but have no member counter.
    bool start_array(std::size_t size)
    {
        open();
        return mBuilder.start_array(size);
    }
    bool end_array()
    {
        --mDepth;
        return mBuilder.end_array();
    }
    // With exceptions allowed, the builder throws here, and parseProjectText turns that into
    // InvalidJSONException.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error)
    {
        return mBuilder.parse_error(position, token, error);
    }

private:
    // With kMaxJsonValues at 500,000, the 500,001st value throws.
    bool value()
    {
        if (++mValues > LibraryProject::kMaxJsonValues)
            refuseDocument(QStringLiteral("%1 values").arg(LibraryProject::kMaxJsonValues));
        return true;
    }
    // The depth rises before the check, so a top-level object is level 1 and the 65th nested list
    // throws.
    void open()
    {
        value();
        if (++mDepth > LibraryProject::kMaxNesting)
            refuseDocument(QStringLiteral("%1 levels of nested lists").arg(LibraryProject::kMaxNesting));
    }

    nlohmann::detail::json_sax_dom_parser<Json> mBuilder;
    qint64 mValues = 0;
    int mDepth = 0;
    std::vector<qint64> mMembers; // of each object being read, innermost last
};

// Parses the text of a project file: OutOfBoundsException for a document beyond the bounds,
// InvalidJSONException for text that is not JSON.
Json parseProjectText(const QByteArray& text)
{
    Json root;
    BoundedDocumentBuilder builder(root);
    try {
        // Only the JSON library's own exceptions are translated, keeping their id. A false return
        // without an exception becomes InvalidJSONException too.
        if (!Json::sax_parse(text.constBegin(), text.constEnd(), &builder))
            throw InvalidJSONException(QStringLiteral("The project file is not JSON."), 0);
    } catch (const Json::exception& error) {
        throw InvalidJSONException(QString::fromUtf8(error.what()), error.id);
    }
    return root;
}

// The number of elements of the list under key of object; 0 when it holds no array.
qint64 listSize(const Json& object, const char* key)
{
    // A missing key and a key holding a non-array both count as 0.
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? qint64(found->size()) : 0;
}

// The list of metadata rows, refused when it is longer than a reader takes.
void requireRowCountWithinBounds(const Json& rows)
{
    if (qint64(rows.size()) > LibraryProject::kMaxMetadataRows)
        throw OutOfBoundsException(QStringLiteral("The project file lists more than %1 metadata rows.")
                                       .arg(LibraryProject::kMaxMetadataRows),
                                   0);
}

// The list of steps, refused when it holds more steps, or more actions in all, than a reader takes.
void requireStepCountsWithinBounds(const Json& steps)
{
    // Counted before the first step is made: a step may ask the user about its project file.
    if (qint64(steps.size()) > LibraryProject::kMaxSteps)
        throw OutOfBoundsException(
            QStringLiteral("The project file lists more than %1 build steps.").arg(LibraryProject::kMaxSteps), 0);
    // Actions are summed over all steps: three steps with two pre-build and one post-build action
    // each make 9. Elements that are not objects add nothing here; applyRoot refuses them later.
    qint64 actions = 0;
    for (const Json& element : steps) {
        if (element.is_object())
            actions += listSize(element, "prebuild") + listSize(element, "postbuild");
    }
    if (actions > LibraryProject::kMaxActions)
        throw OutOfBoundsException(
            QStringLiteral("The project file lists more than %1 build actions.").arg(LibraryProject::kMaxActions), 0);
}

// Throws unless text, as Save is about to write it, reads back whole: a project grown past what
// a reader takes is not saved at all rather than saved as a file that no longer opens.
void requireReadableText(const QByteArray& text)
{
    // The size is checked first, so text that is too large is never parsed.
    if (text.size() > LibraryProject::kMaxFileBytes)
        throw OutOfBoundsException(
            QStringLiteral("The project would take more than %1 bytes.").arg(LibraryProject::kMaxFileBytes), 0);
    // Parsing again through the same builder checks the value, nesting and member bounds exactly
    // as a reader would.
    const Json root = parseProjectText(text);
    if (const auto rows = root.find("metadata"); rows != root.end() && rows->is_array())
        requireRowCountWithinBounds(*rows);
    if (const auto steps = root.find("steps"); steps != root.end() && steps->is_array()) {
        requireStepCountsWithinBounds(*steps);
        // Saved targets are distinct already, so the list's length is what a reader counts.
        for (const Json& step : *steps) {
            // listSize also gives 0 for a step that is not an object, so such a step passes this
            // check.
            if (listSize(step, "targets") > BuildStep::kMaxTargets)
                throw OutOfBoundsException(
                    QStringLiteral("A build step lists more than %1 targets.").arg(BuildStep::kMaxTargets), 0);
        }
    }
}

} // namespace

bool MetadataRow::IsSet() const
{
    return JsonMember::booleanOf(set);
}

QString MetadataRow::TypeText() const
{
    return JsonMember::textOf(type);
}

QString MetadataRow::ValueText() const
{
    return JsonMember::textOf(value);
}

// Case folding makes "VERSION" and "version" the same key.
QString MetadataRows::keyOf(const QString& name)
{
    return name.toCaseFolded();
}

MetadataRow* MetadataRows::find(const QString& name)
{
    const auto found = mPositions.constFind(keyOf(name));
    // The pointer points into mRows, so any insert that grows the vector or any remove can leave
    // it dangling.
    return found == mPositions.constEnd() ? nullptr : &mRows[*found].second;
}

const MetadataRow* MetadataRows::find(const QString& name) const
{
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<MetadataRows*>(this)->find(name);
}

void MetadataRows::insert(const QString& name, MetadataRow row)
{
    // Only the row's contents are replaced; its place and the stored spelling of its name stay.
    if (MetadataRow* existing = find(name)) {
        *existing = std::move(row);
        return;
    }
    // mRows.size() is taken before emplace_back, so it is exactly the new row's index.
    mPositions.insert(keyOf(name), mRows.size());
    mRows.emplace_back(name, std::move(row));
}

bool MetadataRows::remove(const QString& name)
{
    const auto found = mPositions.constFind(keyOf(name));
    if (found == mPositions.constEnd())
        return false;
    const size_t position = *found;
    mPositions.erase(found);
    mRows.erase(mRows.begin() + qsizetype(position));
    // Every row after the removed one moves down by one. Removing row 1 of four rows moves rows 2
    // and 3 to 1 and 2, and their hash entries are rewritten to match.
    for (size_t i = position; i < mRows.size(); ++i)
        mPositions[keyOf(mRows[i].first)] = i;
    return true;
}

bool MetadataRows::respell(const QString& name)
{
    const auto found = mPositions.constFind(keyOf(name));
    if (found == mPositions.constEnd())
        return false;
    // The hash entry does not change, because the new spelling case-folds to the same key.
    mRows[*found].first = name;
    return true;
}

QStringList MetadataRows::Keys() const
{
    QStringList keys;
    for (const auto& entry : mRows)
        keys.append(entry.first);
    return keys;
}

const QStringList& LibraryProject::defaultRowNames()
{
    // The list is built once, on the first call.
    static const QStringList names = [] {
        QStringList result;
        for (const DefaultRow& row : kDefaultRows)
            result.append(QString::fromLatin1(row.name));
        return result;
    }();
    return names;
}

LibraryProject::LibraryProject()
{
    resetMetadata();
}

LibraryProject::LibraryProject(const BookmarkedFolderItemPtr& file) : Path(file)
{
    // The defaults are in place before reading starts, so any failure below still leaves them.
    resetMetadata();
    if (!file)
        return;
    try {
        const QByteArray text = readRegularFile(file->NativePath(), kMaxFileBytes);
        // An empty or whitespace-only file reads as an empty object, which gives a project of only
        // the defaults.
        const Json root = QByteArrayView(text).trimmed().isEmpty() ? Json::object() : parseProjectText(text);
        if (!root.is_object())
            throw InvalidJSONException(QStringLiteral("The project file does not hold a JSON object."), 0);
        applyRoot(root);
    } catch (const RuntimeException& error) {
        mLoadFailed = true;
        mLoadFailureReason = error.Message();
    } catch (const std::exception& error) {
        mLoadFailed = true;
        mLoadFailureReason = QString::fromUtf8(error.what());
    }
}

void LibraryProject::resetMetadata()
{
    // A fresh MetadataRows clears both the vector and the hash at once.
    Metadata = MetadataRows();
    for (const DefaultRow& row : kDefaultRows)
        Metadata.insert(QString::fromLatin1(row.name), MetadataRow{false, "String", row.value});
}

void LibraryProject::applyRoot(const Json& root)
{
    if (const QString destination = JsonMember::text(root, "destination"); !destination.isEmpty())
        DestinationPath = BookmarkedFolderItem::FromSaveInfo(destination);
    if (const QString zazo = JsonMember::text(root, "zazopath"); !zazo.isEmpty())
        ZazoPath = BookmarkedFolderItem::FromSaveInfo(zazo);

    resetMetadata();
    // A missing or null "metadata" keeps the three defaults.
    if (const auto rows = root.find("metadata"); rows != root.end() && !rows->is_null()) {
        if (!rows->is_array() && !JsonMember::isEmptyList(*rows))
            throw InvalidJSONException(QStringLiteral("\"metadata\" must be a list of rows."), 0);
        requireRowCountWithinBounds(*rows);
        for (const Json& element : *rows) {
            if (!element.is_object())
                throw InvalidJSONException(QStringLiteral("A metadata row must be a JSON object."), 0);
            MetadataRow row;
            // Missing members take MetadataRow's defaults. Present members are kept as whatever
            // JSON type the file gives.
            row.set = element.value("set", Json(false));
            row.type = element.value("type", Json("String"));
            row.value = element.value("value", Json(""));
            Metadata.insert(JsonMember::text(element, "name"), std::move(row));
        }
    }

    // A missing "showResult" reads as true, although a freshly constructed project holds false.
    ShowResult = JsonMember::boolean(root, "showResult", true);

    if (const auto steps = root.find("steps"); steps != root.end()) {
        // toJSON writes an empty steps list as an empty object, which is why a non-array is let
        // through when JsonMember::isEmptyList accepts it.
        if (!steps->is_array() && !JsonMember::isEmptyList(*steps))
            throw InvalidJSONException(QStringLiteral("\"steps\" must be a list of steps."), 0);
        // All counts are checked before any BuildStep is made, because making one may prompt the
        // user.
        requireStepCountsWithinBounds(*steps);
        for (const Json& element : *steps) {
            if (!element.is_object())
                throw InvalidJSONException(QStringLiteral("A build step must be a JSON object."), 0);
            Steps.append(std::make_shared<BuildStep>(element));
        }
    }
}

Json LibraryProject::toJSON() const
{
    Json root = Json::object();
    root["destination"] = toStd(BookmarkedFolderItem::CreateSaveInfo(DestinationPath.get()));
    root["zazopath"] = toStd(BookmarkedFolderItem::CreateSaveInfo(ZazoPath.get()));
    root["showResult"] = ShowResult;

    Json rows = Json::array();
    // Rows are written in insertion order, defaults first unless one was removed.
    for (const auto& [name, row] : Metadata) {
        Json object = Json::object();
        object["set"] = row.set;
        object["name"] = toStd(name);
        object["type"] = row.type;
        object["value"] = row.value;
        rows.push_back(std::move(object));
    }
    root["metadata"] = std::move(rows);

    // Without steps the list stays the empty object, as the file has always had it.
    Json steps = Json::object();
    for (const BuildStepPtr& step : Steps) {
        // The object switches to an array on the first step, so a single step gives an array of
        // one.
        if (steps.is_object())
            steps = Json::array();
        steps.push_back(step->toJSON());
    }
    root["steps"] = std::move(steps);
    return root;
}

QByteArray LibraryProject::toText() const
{
    // The indentation width comes from kIndent, and the text ends with a line end.
    return QByteArray::fromStdString(toIndentedJson(toJSON(), kIndent)) + '\n';
}

bool LibraryProject::Save()
{
    if (!Path)
        return false;
    try {
        const QByteArray text = toText();
        // Any failure here, whether a bound or a parse error, reaches the catch below and returns
        // false before anything is written.
        requireReadableText(text);
        return tryWriteFileAtomically(Path->NativePath(), text);
    } catch (const std::exception&) {
        return false;
    }
}

void LibraryProject::UpdateMetadata(const QString& name, bool apply, const QString& type, const QString& value)
{
    // An existing row keeps its place and its spelling; a new name is appended at the end.
    MetadataRow* row = Metadata.find(name);
    if (!row) {
        Metadata.insert(name, MetadataRow{apply, toStd(type), toStd(value)});
        return;
    }
    row->set = apply;
    row->type = toStd(type);
    row->value = toStd(value);
}

bool LibraryProject::RemoveMetadata(const QString& name)
{
    // The check ignores letter case, so "VERSION" is refused as well.
    if (defaultRowNames().contains(name, Qt::CaseInsensitive))
        return false;
    return Metadata.remove(name);
}
