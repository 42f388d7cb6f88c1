/*
 * A non-validating XML reader that turns UTF-16 text into a tree of XmlNode. Parser moves a
 * pointer through the text and keeps a stack of open elements (mOpen). Each level gathers child
 * pointers, which are moved into block storage when the element's end tag arrives. Nodes,
 * attributes and child arrays all live in the XmlBlocks of one XmlStorage, which the document node
 * holds through a shared pointer, so the tree's raw pointers stay valid as long as that node does.
 * Element and attribute names are interned, so equal names share one string buffer, and the
 * duplicate-attribute check depends on that. Character data collects in mPendingText and becomes a
 * node only when markup or the end follows. Internal entities declared in a DOCTYPE are expanded
 * where they are used, with limits on depth, nesting and total length.
 */
#include "svg/SvgXml.h"

#include "platform/Errors.h"
#include "platform/LargePages.h"
#include "svg/SvgBudget.h"
#include "svg/SvgDocument.h"

#include <QHash>
#include <memory>
#include <unordered_set>
#include <vector>

namespace VelvaneSVGPellor {

// Large blocks start on a large page and are advised for large pages: the page faults of filling
// fresh memory, more than the copying, are what reading a long path or a large tree costs.
constexpr std::size_t kLargePage = LargePages::kSize;

// Memory for a block of bytes; large blocks start on a large page.
static void* allocateBlock(std::size_t bytes)
{
    // The size test here must be the same as in freeBlock. A block is released with the operator
    // delete that matches how it was allocated, and only its byte count tells the two cases apart.
    if (bytes < kLargePage)
        return ::operator new(bytes);
    // Aligned new must be paired with aligned delete of the same alignment, which freeBlock
    // supplies for every size at or above a large page.
    void* memory = ::operator new(bytes, std::align_val_t(kLargePage));
    LargePages::advise(memory, bytes);
    return memory;
}

// bytes must be the count given to allocateBlock for this block, because it chooses between the
// plain and the aligned operator delete.
static void freeBlock(void* memory, std::size_t bytes)
{
    if (bytes < kLargePage)
        ::operator delete(memory);
    else
        ::operator delete(memory, std::align_val_t(kLargePage));
}

// Items of one kind in large blocks; a run of items taken at once is consecutive.
template <typename T>
class XmlBlocks {
public:
    XmlBlocks() = default;
    XmlBlocks(const XmlBlocks&) = delete;
    XmlBlocks& operator=(const XmlBlocks&) = delete;
    // Each block was value-constructed over its whole capacity, so every slot is destroyed,
    // including slots that were never handed out.
    ~XmlBlocks()
    {
        for (const Block& block : mBlocks) {
            std::destroy_n(block.items, block.count);
            freeBlock(block.items, block.count * sizeof(T));
        }
    }

    // Moves the items of run into the blocks and returns where they now are.
    T* keep(std::vector<T>& run)
    {
        const std::size_t count = run.size();
        if (count == 0)
            return nullptr;
        // A run must be contiguous, so when it does not fit in what is left of the current block,
        // a fresh block is started and the tail of the old one stays unused. Example: with 6 of 8
        // used and a run of 5, the next block holds max(5, 16) = 16 items.
        if (mUsed + count > mCapacity)
            newBlock(count);
        T* first = mBlocks.back().items + mUsed;
        // This move-assigns into items that are already constructed. The elements of run are left
        // moved-from, and callers clear or reuse the vector afterwards.
        std::move(run.begin(), run.end(), first);
        mUsed += count;
        return first;
    }

    // A new item at the end of the blocks.
    T& add()
    {
        // Also taken on the first call, when mCapacity is still 0.
        if (mUsed == mCapacity)
            newBlock(1);
        // The reference stays valid for the life of the storage: blocks are never moved or
        // resized, only new ones are appended.
        return mBlocks.back().items[mUsed++];
    }

private:
    struct Block {
        T* items;
        std::size_t count;
    };

    // Blocks grow with the document, so that an icon costs a few small blocks and a large
    // drawing few allocations.
    void newBlock(std::size_t atLeast)
    {
        // Block sizes double from 16 items (8 times 2), then 32, 64 and so on, capped at
        // kLargestBlock. A single run longer than that still gets a block of its own size through
        // atLeast.
        mNextBlock = std::min<std::size_t>(mNextBlock * 2, kLargestBlock);
        mCapacity = std::max(atLeast, mNextBlock);
        T* items = static_cast<T*>(allocateBlock(mCapacity * sizeof(T)));
        // The whole block is constructed up front, so keep can move-assign into slots and the
        // destructor can destroy every slot.
        std::uninitialized_value_construct_n(items, mCapacity);
        mBlocks.push_back({items, mCapacity});
        mUsed = 0;
    }

    // The cap is 4 MiB of items, counted in items of T.
    static constexpr std::size_t kLargestBlock = (std::size_t(4) << 20) / sizeof(T);
    std::size_t mNextBlock = 8;
    std::vector<Block> mBlocks;
    std::size_t mUsed = 0;
    std::size_t mCapacity = 0;
};

// All memory of one parsed tree. The document node keeps it alive through its storage pointer, and
// every XmlNode*, attribute span and child span in the tree points into it.
struct XmlStorage {
    XmlBlocks<XmlNode> nodes;
    XmlBlocks<XmlAttribute> attributes;
    XmlBlocks<XmlNode*> children;
};

// A linear scan, compared exactly (letter case counts), that returns the first match. When no
// attribute has the name, a default-constructed QString is returned.
QString XmlNode::attribute(const QString& attributeName) const
{
    for (const auto& [key, value] : attributes) {
        if (key == attributeName)
            return value;
    }
    return {};
}

namespace {

using Char = char16_t;

// Only the four XML white space characters count. Form feed and no-break space, for example, do
// not.
bool isSpace(Char c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// This works on single UTF-16 units. A high surrogate may start a name and a low surrogate (see
// isNameChar) may continue it, which lets characters beyond the basic plane pass.
bool isNameStart(Char c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0xD800 && c <= 0xDBFF);
}

bool isNameChar(Char c)
{
    if (c < 0x80)
        return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    return isNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040)
        || (c >= 0xDC00 && c <= 0xDFFF);
}

// A character XML text may hold: no control characters but tab and line ends, no noncharacters.
bool isXmlChar(char32_t c)
{
    // Surrogate code points and U+FFFE/U+FFFF fail this test. Callers that scan UTF-16 units one
    // at a time let 0xD800 to 0xDFFF through separately.
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    return (c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A copy of text; a long one (path data of megabytes) in memory advised for large pages.
QString copyOf(QStringView text)
{
    // The threshold is in bytes, two per QChar.
    if (std::size_t(text.size()) * sizeof(QChar) < kLargePage)
        return text.toString();
    // Uninitialized skips zero-filling. The memory is advised before the copy first touches it, so
    // the faults of that copy happen on advised pages.
    QString out(text.size(), Qt::Uninitialized);
    LargePages::advise(out.data(), std::size_t(out.size()) * sizeof(QChar));
    std::copy(text.begin(), text.end(), out.data());
    return out;
}

// The text with each line end ("\r\n" or a lone "\r") made "\n", as XML reads line ends.
QString withLineFeeds(QStringView text)
{
    // The copy is always made; the replacing pass runs only when a carriage return is present.
    QString out = copyOf(text);
    if (text.contains(QLatin1Char('\r'))) {
        // "\r\n" must be replaced before the lone "\r". In the other order "a\r\nb" would become
        // "a\n\nb" instead of "a\nb".
        out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return out;
}

// The character of a predefined entity, or 0.
char16_t predefinedEntity(QStringView name)
{
    static const std::pair<const char*, char16_t> predefined[] = {
        {"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"apos", u'\''}, {"quot", u'"'}};
    for (const auto& [entityName, character] : predefined) {
        if (name == QLatin1String(entityName))
            return character;
    }
    // 0 can mean "not predefined" because none of the five maps to NUL.
    return 0;
}

// Each distinct name once, shared by every node and attribute that carries it.
class NameTable {
public:
    // The slot count stays a power of two, since it only ever doubles, so hash & (size - 1) picks
    // a slot.
    NameTable() : mSlots(64) {}

    // Open addressing with linear probing, where a null QString marks an empty slot. The returned
    // string shares its buffer with the slot, so every copy of one interned name has the same
    // constData.
    const QString& intern(QStringView name)
    {
        std::size_t mask = mSlots.size() - 1;
        std::size_t index = qHash(name) & mask;
        while (!mSlots[index].isNull()) {
            if (QStringView(mSlots[index]) == name)
                return mSlots[index];
            index = (index + 1) & mask;
        }
        // The table is kept at most half full. With 64 slots the 32nd name is stored, since (31 +
        // 1) * 2 = 64 is not above 64, while the 33rd doubles the table to 128. The call then
        // retries because the probe index was worked out with the old mask.
        if ((mCount + 1) * 2 > mSlots.size()) {
            grow();
            return intern(name);
        }
        ++mCount;
        mSlots[index] = name.toString();
        return mSlots[index];
    }

    std::size_t size() const { return mCount; }

private:
    void grow()
    {
        // The swap makes mSlots the doubled table. Old entries are rehashed into it and moved, so
        // their buffers, and with them the shared constData, stay the same.
        std::vector<QString> old(mSlots.size() * 2);
        old.swap(mSlots);
        const std::size_t mask = mSlots.size() - 1;
        for (QString& name : old) {
            if (name.isNull())
                continue;
            std::size_t index = qHash(QStringView(name)) & mask;
            while (!mSlots[index].isNull())
                index = (index + 1) & mask;
            mSlots[index] = std::move(name);
        }
    }

    std::vector<QString> mSlots;
    std::size_t mCount = 0;
};

// One declared general entity. expanding marks a replacement still being worked out, which is how
// entityReplacement sees a cycle, and expanded marks replacement as cached.
struct Entity {
    QString value;      // the literal, character references already replaced
    bool external = false;
    bool expanding = false;
    bool expanded = false;
    QString replacement; // value with its entity references replaced, once worked out
};

class Parser {
public:
    // The parser reads the QString's buffer in place, so text must outlive the parser and stay
    // unchanged. During an entity's markup, mBegin, mPos and mEnd point into that entity's
    // replacement text for a while.
    explicit Parser(const QString& text)
        : mBegin(reinterpret_cast<const Char*>(text.constData())), mPos(mBegin),
          mEnd(mBegin + text.size())
    {
    }

    std::unique_ptr<XmlNode> parse();

private:
    [[noreturn]] void fail(const char* what) const
    {
        // The position is counted in UTF-16 units from mBegin. Inside an entity's markup it is
        // therefore an offset into the replacement text, not into the document.
        throw XMLException(QStringLiteral("%1 (at character %2).").arg(QLatin1String(what)).arg(mPos - mBegin));
    }

    bool atEnd() const { return mPos >= mEnd; }
    bool startsWith(std::u16string_view s) const
    {
        // The length check comes first, so the comparison never reads past mEnd.
        return std::size_t(mEnd - mPos) >= s.size() && std::u16string_view(mPos, s.size()) == s;
    }
    void expect(std::u16string_view s, const char* what)
    {
        if (!startsWith(s))
            fail(what);
        mPos += s.size();
    }
    // It returns whether anything was skipped, for the places where XML requires white space.
    bool skipSpace()
    {
        const Char* start = mPos;
        while (mPos < mEnd && isSpace(*mPos))
            ++mPos;
        return mPos != start;
    }
    // The view points into the buffer being read, which is valid only while that buffer lives and
    // is not moved.
    QStringView readName()
    {
        const Char* start = mPos;
        if (atEnd() || !isNameStart(*mPos))
            fail("A name was expected");
        ++mPos;
        while (mPos < mEnd && isNameChar(*mPos))
            ++mPos;
        return QStringView(start, mPos - start);
    }
    // A name of at most one colon, with a name on either side, as Qt's reader asks even when it
    // does not process namespaces. Like it, an attribute's local name may start with any name
    // character.
    QStringView readQualifiedName(bool attribute = false)
    {
        const Char* start = mPos;
        // For "a:b:c" the second part stops at the second colon and "a:b" is returned; the caller
        // then fails on the ':' it did not expect.
        readNamePart(false);
        if (mPos < mEnd && *mPos == u':') {
            ++mPos;
            readNamePart(attribute);
        }
        return QStringView(start, mPos - start);
    }
    void readNamePart(bool anyNameCharacter)
    {
        // The colon is refused here even though isNameStart accepts it, so neither part of a
        // qualified name may start with one.
        if (atEnd() || !(anyNameCharacter ? isNameChar(*mPos) : isNameStart(*mPos)) || *mPos == u':')
            fail("A name was expected");
        ++mPos;
        while (mPos < mEnd && isNameChar(*mPos) && *mPos != u':')
            ++mPos;
    }

    // The node is counted against the document limit, placed in block storage (so its address is
    // stable) and appended to the child list of the innermost open level.
    XmlNode& newNode(XmlNode::Kind kind, const QString& name)
    {
        countItem();
        XmlNode& node = mStorage->nodes.add();
        node.kind = kind;
        node.name = name;
        mOpen[mDepth].children.push_back(&node);
        return node;
    }
    // Short values repeat ("1", "none", "red"): each distinct one is one shared string, up to a
    // number of them (short ids are each distinct, and would only fill the table).
    QString shared(QStringView text)
    {
        // At most kSharedLength UTF-16 units are shared. Once the table holds kMaxSharedValues
        // distinct values it stops growing, and later short values are copied.
        if (text.size() <= kSharedLength && mValues.size() < kMaxSharedValues)
            return mValues.intern(text);
        return copyOf(text);
    }
    static bool isWhiteSpace(QStringView text)
    {
        for (const QChar c : text) {
            if (!isSpace(c.unicode()))
                return false;
        }
        return true;
    }
    static constexpr qsizetype kSharedLength = 8;
    static constexpr std::size_t kMaxSharedValues = 4096;
    static constexpr qsizetype kSharedSpaceLength = 64;

    // Elements, attributes, text nodes, comments, processing instructions and entity declarations
    // each count as one item.
    void countItem()
    {
        if (++mItems > kMaxDocumentItems)
            throw OutOfBoundsException(QStringLiteral("The document has too many elements and attributes to read."));
    }

    void parseDeclaration();
    void parseContentItem();
    void parseDoctype();
    bool readExternalId();
    void parseEntityDeclaration();
    void skipMarkupDeclaration();
    QString readLiteral(bool entityValue);
    void parseComment();
    void parseInstruction();
    void parseStartTag();
    void parseEndTag();
    void parseCData();
    void parseText();
    void flushText();
    void readReference(QString& out, bool inAttribute);
    void appendCharacter(QString& out, char32_t code);
    const QString& entityReplacement(Entity& entity, int depth);

    // One level of the open-element stack. name is a view into the text being read and is matched
    // exactly against the end tag, and children collects pointers until that end tag moves them
    // into storage.
    struct Open {
        XmlNode* node;
        QStringView name;
        std::vector<XmlNode*> children;
    };

    const Char* mBegin;
    const Char* mPos;
    const Char* mEnd;
    std::shared_ptr<XmlStorage> mStorage = std::make_shared<XmlStorage>();
    NameTable mNames;
    NameTable mValues;
    std::vector<Open> mOpen;
    std::size_t mDepth = 0; // open elements; mOpen keeps finished levels for their buffers
    std::vector<XmlAttribute> mAttributes;
    QHash<QString, Entity> mEntities;
    QString mPendingText;
    std::int64_t mItems = 0;
    // The total length of replacement text that entity references have added across the whole
    // document.
    std::int64_t mExpanded = 0;
    int mEntityNesting = 0;
    static constexpr int kMaxEntityNesting = 16;
};

std::unique_ptr<XmlNode> Parser::parse()
{
    auto document = std::make_unique<XmlNode>();
    document->kind = XmlNode::Kind::Document;
    document->name = QStringLiteral("#document");
    document->storage = mStorage;
    // Level 0 of the stack is the document, so mDepth 0 means no element is open.
    mOpen.push_back({document.get(), {}, {}});

    // A byte order mark left at the start of the text is no character of the document.
    if (!atEnd() && *mPos == 0xFEFF)
        ++mPos;
    // The declaration is "<?xml" followed by white space or '?'. "<?xml-stylesheet ...", for
    // example, falls through to parseInstruction as an ordinary instruction.
    if (startsWith(u"<?xml") && mPos + 5 < mEnd && (isSpace(mPos[5]) || mPos[5] == u'?'))
        parseDeclaration();
    bool haveRoot = false;
    // Each pass reads one top-level item. White space, comments and instructions may stand before
    // and after the root, while a second element or stray text fails.
    for (;;) {
        skipSpace();
        if (atEnd())
            break;
        if (*mPos != u'<')
            fail(haveRoot ? "Extra content at the end of the document" : "Start tag expected");
        if (startsWith(u"<!--")) {
            parseComment();
        } else if (startsWith(u"<?")) {
            parseInstruction();
        } else if (startsWith(u"<!DOCTYPE")) {
            parseDoctype();
        } else if (haveRoot) {
            fail("Extra content at the end of the document");
        } else {
            parseStartTag();
            haveRoot = true;
            // The content of the root, up to its end tag.
            while (mDepth > 0) {
                if (atEnd())
                    fail("Premature end of document");
                parseContentItem();
            }
        }
    }
    if (!haveRoot)
        fail("Premature end of document");
    // The top-level children are moved into block storage, and the document's span refers to them
    // there.
    const std::size_t count = mOpen[0].children.size();
    document->children = {mStorage->children.keep(mOpen[0].children), count};
    return document;
}

// One piece of element content: text, markup or an end tag.
void Parser::parseContentItem()
{
    // "</" is tested before the "<!" forms, and the bare "<!" case comes last so that comments,
    // CDATA and DOCTYPE are recognised first.
    if (*mPos != u'<')
        parseText();
    else if (mPos + 1 < mEnd && mPos[1] == u'/')
        parseEndTag();
    else if (startsWith(u"<!--"))
        parseComment();
    else if (startsWith(u"<![CDATA["))
        parseCData();
    else if (startsWith(u"<?"))
        parseInstruction();
    else if (startsWith(u"<!DOCTYPE"))
        parseDoctype(); // read and ignored, as other readers do
    else if (startsWith(u"<!"))
        fail("Unexpected declaration in content");
    else
        parseStartTag();
}

void Parser::parseDeclaration()
{
    // Skips "<?xml".
    mPos += 5;
    // version="1.0", then encoding and standalone (yes or no), each name="value".
    bool first = true;
    bool haveStandalone = false;
    for (;;) {
        // Every item must follow white space. "?>" is accepted only after the version, so
        // "<?xml?>" fails.
        const bool spaced = skipSpace();
        if (!first && startsWith(u"?>")) {
            mPos += 2;
            break;
        }
        if (!spaced)
            fail("Malformed XML declaration");
        const QStringView name = readName();
        // The first item must be version, and a version anywhere later fails as unexpected.
        if (first != (name == u"version"))
            fail(first ? "The XML declaration must start with the version" : "Unexpected item in the XML declaration");
        if (name != u"version" && name != u"encoding" && name != u"standalone")
            fail("Unexpected item in the XML declaration");
        // The order is version, then encoding, then standalone, and an encoding after standalone
        // fails.
        if (name == u"encoding" && haveStandalone)
            fail("The encoding must come before standalone in the XML declaration");
        skipSpace();
        expect(u"=", "Malformed XML declaration");
        skipSpace();
        if (atEnd() || (*mPos != u'"' && *mPos != u'\''))
            fail("Malformed XML declaration");
        const Char quote = *mPos++;
        const Char* start = mPos;
        while (mPos < mEnd && *mPos != quote)
            ++mPos;
        if (atEnd())
            fail("Premature end of document");
        const QStringView value(start, mPos - start);
        ++mPos;
        if (name == u"version" && value != u"1.0")
            fail("Unsupported XML version");
        if (name == u"encoding") {
            // The name is only checked here; the text is already UTF-16. It must start with an
            // ASCII letter and continue in ASCII letters, digits, '.', '_' or '-', so "UTF-8"
            // passes and "8bit" fails.
            bool valid = !value.isEmpty() && value[0].isLetter() && value[0].unicode() < 0x80;
            for (const QChar c : value) {
                const char16_t u = c.unicode();
                valid = valid && u < 0x80 && (c.isLetterOrNumber() || u == u'.' || u == u'_' || u == u'-');
            }
            if (!valid)
                fail("Invalid encoding name");
        }
        if (name == u"standalone") {
            if (value != u"yes" && value != u"no")
                fail("standalone must be yes or no");
            haveStandalone = true;
        }
        first = false;
    }
}

// SYSTEM "uri" or PUBLIC "id" "uri", with the white space after it; false when there is none.
bool Parser::readExternalId()
{
    // The literals are read and dropped, and nothing is fetched.
    if (!startsWith(u"SYSTEM") && !startsWith(u"PUBLIC"))
        return false;
    // The first letter is enough to tell the two keywords apart, once either one has matched.
    const bool isPublic = *mPos == u'P';
    mPos += 6;
    skipSpace();
    readLiteral(false);
    if (isPublic) {
        skipSpace();
        readLiteral(false);
    }
    skipSpace();
    return true;
}

void Parser::parseDoctype()
{
    // Skips "<!DOCTYPE".
    mPos += 9;
    if (!skipSpace())
        fail("Malformed document type declaration");
    readQualifiedName();
    skipSpace();
    readExternalId();
    if (!atEnd() && *mPos == u'[') {
        ++mPos;
        for (;;) {
            skipSpace();
            if (atEnd())
                fail("Premature end of document");
            if (*mPos == u']') {
                ++mPos;
                break;
            }
            if (startsWith(u"<!ENTITY"))
                parseEntityDeclaration();
            else if (startsWith(u"<!--"))
                parseComment();
            else if (startsWith(u"<?"))
                parseInstruction();
            else if (startsWith(u"<!ELEMENT") || startsWith(u"<!ATTLIST") || startsWith(u"<!NOTATION"))
                skipMarkupDeclaration();
            else if (*mPos == u'%') {
                ++mPos;
                readName();
                expect(u";", "Malformed parameter entity reference");
            } else
                fail("Malformed document type declaration");
        }
        skipSpace();
    }
    expect(u">", "Malformed document type declaration");
}

void Parser::parseEntityDeclaration()
{
    // Skips "<!ENTITY".
    mPos += 8;
    if (!skipSpace())
        fail("Malformed entity declaration");
    bool parameter = false;
    if (!atEnd() && *mPos == u'%') {
        parameter = true;
        ++mPos;
        if (!skipSpace())
            fail("Malformed entity declaration");
    }
    const QString name = readName().toString();
    if (!skipSpace())
        fail("Malformed entity declaration");
    Entity entity;
    if (readExternalId()) {
        // An unparsed entity's notation name is read and dropped. Such an entity counts as
        // external like any other.
        if (startsWith(u"NDATA")) {
            mPos += 5;
            skipSpace();
            readName();
            skipSpace();
        }
        entity.external = true;
    } else {
        entity.value = readLiteral(true);
        skipSpace();
    }
    expect(u">", "Malformed entity declaration");
    // Each declaration costs memory as a node does. The first declaration of a name binds.
    countItem();
    // Parameter entities are counted but not stored, and a later declaration of an already
    // declared name is ignored.
    if (!parameter && !mEntities.contains(name))
        mEntities.insert(name, std::move(entity));
}

void Parser::skipMarkupDeclaration()
{
    // Skips "<!". Quoted parts are stepped over whole, so a '>' inside quotes does not end the
    // declaration, and an unclosed quote runs to the end and then fails at the expect.
    mPos += 2;
    while (mPos < mEnd && *mPos != u'>') {
        if (*mPos == u'"' || *mPos == u'\'') {
            const Char quote = *mPos++;
            while (mPos < mEnd && *mPos != quote)
                ++mPos;
            if (atEnd())
                break;
        }
        ++mPos;
    }
    expect(u">", "Premature end of document");
}

// A quoted literal. In an entity value, character references are replaced now and entity
// references kept for when the entity is used.
QString Parser::readLiteral(bool entityValue)
{
    if (atEnd() || (*mPos != u'"' && *mPos != u'\''))
        fail("A quoted literal was expected");
    const Char quote = *mPos++;
    QString out;
    const Char* start = mPos;
    while (mPos < mEnd && *mPos != quote) {
        // Character references are replaced at declaration, so "&#60;" becomes a '<' in the value.
        // When the entity is used, that '<' counts as markup.
        if (entityValue && *mPos == u'&' && mPos + 1 < mEnd && mPos[1] == u'#') {
            out.append(withLineFeeds(QStringView(start, mPos - start)));
            // The chunk before the reference is added first, then the character; start then
            // resumes after the ';'.
            readReference(out, false);
            start = mPos;
            continue;
        }
        if (entityValue && *mPos == u'&') {
            // An entity reference stays for later; it must be well-formed already.
            ++mPos;
            // The reference stays in the copied text because start does not move; only its form is
            // checked here.
            readName();
            if (atEnd() || *mPos != u';')
                fail("An entity reference must end with \";\"");
            continue;
        }
        if (entityValue && *mPos == u'%')
            fail("Parameter entity references are not read in entity values");
        ++mPos;
    }
    if (atEnd())
        fail("Premature end of document");
    out.append(withLineFeeds(QStringView(start, mPos - start)));
    ++mPos;
    return out;
}

void Parser::parseComment()
{
    flushText();
    mPos += 4;
    const Char* start = mPos;
    for (;;) {
        // At least three units must remain, for "-->".
        if (mEnd - mPos < 3)
            fail("Premature end of document");
        if (mPos[0] == u'-' && mPos[1] == u'-') {
            if (mPos[2] != u'>')
                fail("A comment may not hold \"--\"");
            break;
        }
        // Surrogate units pass one by one, because isXmlChar judges whole code points.
        if (!isXmlChar(*mPos) && !(*mPos >= 0xD800 && *mPos <= 0xDFFF))
            fail("Invalid character in a comment");
        ++mPos;
    }
    const QStringView text(start, mPos - start);
    mPos += 3;
    XmlNode& node = newNode(XmlNode::Kind::Comment, QStringLiteral("#comment"));
    node.text = withLineFeeds(text);
}

void Parser::parseInstruction()
{
    flushText();
    mPos += 2;
    const Char* targetStart = mPos;
    readNamePart(false); // no colon in a target
    const QStringView target(targetStart, mPos - targetStart);
    // A target of "xml" in any letter case is refused, while longer names such as "xml-stylesheet"
    // pass because '-' is a name character.
    if (target.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        fail("An XML declaration may only start the document");
    const Char* start = mPos;
    // "<?target?>" with nothing after the target gives an empty text.
    if (!startsWith(u"?>")) {
        if (!skipSpace())
            fail("Malformed processing instruction");
        start = mPos;
        for (;;) {
            if (mEnd - mPos < 2)
                fail("Premature end of document");
            if (mPos[0] == u'?' && mPos[1] == u'>')
                break;
            if (!isXmlChar(*mPos) && !(*mPos >= 0xD800 && *mPos <= 0xDFFF))
                fail("Invalid character in a processing instruction");
            ++mPos;
        }
    }
    const QStringView data(start, mPos - start);
    mPos += 2;
    XmlNode& node = newNode(XmlNode::Kind::ProcessingInstruction, mNames.intern(target));
    node.text = withLineFeeds(data);
}

void Parser::parseStartTag()
{
    flushText();
    ++mPos;
    const QStringView name = readQualifiedName();
    mAttributes.clear();
    for (;;) {
        const bool spaced = skipSpace();
        if (atEnd())
            fail("Premature end of document");
        if (*mPos == u'>' || *mPos == u'/')
            break;
        if (!spaced)
            fail("Attributes must be separated by white space");
        const QString attributeName = mNames.intern(readQualifiedName(true));
        skipSpace();
        expect(u"=", "An attribute needs a value");
        skipSpace();
        if (atEnd() || (*mPos != u'"' && *mPos != u'\''))
            fail("An attribute value must be quoted");
        const Char quote = *mPos++;
        const Char* start = mPos;
        // A value with no control character, no '&' and nothing at or above 0xD800 needs no
        // normalising and is stored as written. A tab or line end makes it take the slow path.
        bool plain = true;
        const Char* at = mPos;
        const Char* const end = mEnd;
        while (at < end && *at != quote) {
            const Char c = *at;
            if (c == u'<') {
                mPos = at;
                fail("An attribute value may not hold \"<\"");
            }
            plain = plain && c >= 0x20 && c != u'&' && c < 0xD800;
            ++at;
        }
        mPos = at;
        if (atEnd())
            fail("Premature end of document");
        QString value;
        if (plain) {
            value = shared(QStringView(start, mPos - start));
        } else {
            // Second pass over the same value: references are replaced and each white space
            // character becomes one space.
            const Char* end = mPos;
            mPos = start;
            value.reserve(end - start);
            while (mPos < end) {
                const Char c = *mPos;
                if (c == u'&') {
                    readReference(value, true);
                    continue;
                }
                // "\r\n" is read as one character, so "a\r\nb" gives "a b", not "a  b".
                if (c == u'\r' && mPos + 1 < end && mPos[1] == u'\n')
                    ++mPos;
                if (!isXmlChar(c) && !(c >= 0xD800 && c <= 0xDFFF))
                    fail("Invalid character in an attribute value");
                value.append(isSpace(c) ? QChar(u' ') : QChar(c));
                ++mPos;
            }
        }
        ++mPos;
        countItem();
        mAttributes.emplace_back(attributeName, std::move(value));
    }
    // Names are shared, so equal names are the same string.
    if (mAttributes.size() > 1) {
        if (mAttributes.size() <= 16) {
            for (std::size_t i = 1; i < mAttributes.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (mAttributes[i].first.constData() == mAttributes[j].first.constData())
                        fail("An attribute is given twice");
                }
            }
        } else {
            std::unordered_set<const QChar*> seen;
            for (const XmlAttribute& attribute : mAttributes) {
                if (!seen.insert(attribute.first.constData()).second)
                    fail("An attribute is given twice");
            }
        }
    }
    // The limit is checked before the node is made, including for empty-element tags.
    if (mDepth + 1 > std::size_t(kMaxXmlDepth))
        throw XMLException(QStringLiteral("The document nests elements too deeply."));
    XmlNode& node = newNode(XmlNode::Kind::Element, mNames.intern(name));
    const std::size_t count = mAttributes.size();
    // The attributes are moved into storage, and mAttributes is reused by the next tag.
    node.attributes = {mStorage->attributes.keep(mAttributes), count};
    // An empty-element tag opens no level, so the node keeps its default empty child span.
    if (*mPos == u'/') {
        expect(u"/>", "Malformed empty element tag");
        return;
    }
    ++mPos;
    ++mDepth;
    // mOpen grows only to the deepest level seen so far. Deeper levels are reused, and their child
    // vectors keep their capacity.
    if (mOpen.size() <= mDepth)
        mOpen.emplace_back();
    Open& open = mOpen[mDepth];
    open.node = &node;
    open.name = name;
    open.children.clear();
}

void Parser::parseEndTag()
{
    flushText();
    mPos += 2;
    const QStringView name = readQualifiedName();
    // The end tag must match the innermost open element exactly, prefix and letter case included.
    Open& open = mOpen[mDepth];
    if (name != open.name)
        fail("An end tag does not match its start tag");
    skipSpace();
    expect(u">", "Malformed end tag");
    const std::size_t count = open.children.size();
    // The gathered children are moved into storage, and the level is cleared for reuse before the
    // depth drops.
    open.node->children = {mStorage->children.keep(open.children), count};
    open.children.clear();
    --mDepth;
}

void Parser::parseCData()
{
    flushText();
    mPos += 9;
    const Char* start = mPos;
    for (;;) {
        if (mEnd - mPos < 3)
            fail("Premature end of document");
        const Char c = *mPos;
        // mPos[1] and mPos[2] are in range because the check above left at least three units.
        if (c == u']' && mPos[1] == u']' && mPos[2] == u'>')
            break;
        // Units from 0x20 to 0xD7FF skip the character test.
        if ((c < 0x20 || c >= 0xD800) && !isXmlChar(c) && !(c >= 0xD800 && c <= 0xDFFF))
            fail("Invalid character in a CDATA section");
        ++mPos;
    }
    QString text = withLineFeeds(QStringView(start, mPos - start));
    mPos += 3;
    // The section becomes its own text node marked cdata. flushText ran first, so it never merges
    // with the text next to it.
    XmlNode& node = newNode(XmlNode::Kind::Text, QStringLiteral("#text"));
    node.text = std::move(text);
    node.cdata = true;
}

// Character data up to the next markup; references are replaced. Adjacent pieces are one node.
void Parser::parseText()
{
    while (mPos < mEnd && *mPos != u'<') {
        const Char* start = mPos;
        const Char* at = mPos;
        const Char* const end = mEnd;
        while (at < end) {
            const Char c = *at;
            // Most characters need no second look.
            if (c > u']' && c < 0xFFFE) {
                ++at;
                continue;
            }
            if (c == u'<' || c == u'&' || c == u'\r')
                break;
            // mPos is set before a possible fail, so the error reports where the bad character is.
            mPos = at;
            if (c == u']' && end - at >= 3 && at[1] == u']' && at[2] == u'>')
                fail("\"]]>\" may not stand in text");
            if ((c < 0x20 && c != u'\t' && c != u'\n') || c >= 0xFFFE)
                fail("Invalid character in text");
            ++at;
        }
        mPos = at;
        // The first piece is copied through copyOf, so a long text can land in memory advised for
        // large pages; later pieces are appended.
        if (mPendingText.isEmpty())
            mPendingText = copyOf(QStringView(start, mPos - start));
        else
            mPendingText.append(QStringView(start, mPos - start));
        if (mPos >= mEnd)
            break;
        if (*mPos == u'&') {
            // A reference whose replacement holds markup flushes the pending text and adds nodes
            // itself before returning here.
            readReference(mPendingText, false);
        } else if (*mPos == u'\r') {
            mPendingText.append(QChar(u'\n'));
            ++mPos;
            if (mPos < mEnd && *mPos == u'\n')
                ++mPos;
        }
    }
}

void Parser::flushText()
{
    // Called before every markup node, so text nodes keep their place among their siblings.
    if (mPendingText.isEmpty())
        return;
    XmlNode& node = newNode(XmlNode::Kind::Text, QStringLiteral("#text"));
    // Text of white space alone (the line breaks and indents between elements) is shared.
    if (mPendingText.size() <= kSharedSpaceLength && isWhiteSpace(mPendingText))
        node.text = mValues.intern(mPendingText);
    else
        node.text = std::move(mPendingText);
    // The pending text is reset on both branches, so the next text starts a fresh string.
    mPendingText = QString();
}

void Parser::appendCharacter(QString& out, char32_t code)
{
    if (!isXmlChar(code))
        fail("A character reference names no XML character");
    // Characters above the basic plane become a surrogate pair. Example: 0x1F600 gives 0xD83D then
    // 0xDE00.
    if (code >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    } else {
        out.append(QChar(char16_t(code)));
    }
}

// A reference at "&": appends what it stands for and moves past its ";".
void Parser::readReference(QString& out, bool inAttribute)
{
    ++mPos;
    if (!atEnd() && *mPos == u'#') {
        ++mPos;
        // Only a lowercase 'x' marks hexadecimal, so "&#X41;" fails on the 'X'.
        const bool hex = !atEnd() && *mPos == u'x';
        if (hex)
            ++mPos;
        char32_t code = 0;
        const Char* digits = mPos;
        while (mPos < mEnd && *mPos != u';') {
            const Char c = *mPos;
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0)
                fail("Malformed character reference");
            code = code * (hex ? 16 : 10) + char32_t(digit);
            // Checking after each digit keeps code within range of char32_t. Example: "&#x41;"
            // gives 0x41 and "&#65;" gives 65, both 'A'.
            if (code > 0x10FFFF)
                fail("A character reference names no XML character");
            ++mPos;
        }
        // "&#;" and "&#x;" have no digits and fail, as does a reference cut off by the end.
        if (atEnd() || mPos == digits)
            fail("Malformed character reference");
        ++mPos;
        appendCharacter(out, code);
        return;
    }
    const QStringView name = readName();
    expect(u";", "An entity reference must end with \";\"");
    // A predefined entity is plain text, so "&lt;" adds a '<' character and never opens markup.
    if (const char16_t character = predefinedEntity(name)) {
        out.append(QChar(character));
        return;
    }
    const auto found = mEntities.find(name.toString());
    if (found == mEntities.end())
        fail("An entity is referenced that was not declared");
    // In content an external entity adds nothing; in an attribute it is an error.
    if (found.value().external) {
        if (inAttribute)
            fail("An attribute value may not refer to an external entity");
        return;
    }
    const QString& replacement = entityReplacement(found.value(), 0);
    // The total is counted over the whole document, so many uses of one small entity are limited
    // too.
    mExpanded += replacement.size();
    if (mExpanded > kMaxDocumentLength)
        throw OutOfBoundsException(QStringLiteral("The document's entities expand to too much text."));
    // In an attribute the replacement is normalised the way literal characters are, each white
    // space character becoming a space, and it may hold no '<'.
    if (inAttribute) {
        if (replacement.contains(QLatin1Char('<')))
            fail("An attribute value may not hold \"<\"");
        for (const QChar c : replacement)
            out.append(isSpace(c.unicode()) ? QChar(u' ') : c);
    } else if (replacement.contains(QLatin1Char('<'))) {
        // Markup in an entity is read where the entity is used; it must be whole in itself. In
        // content, out is the pending text, which goes before the entity's first node.
        flushText();
        const Char* const savedBegin = mBegin;
        const Char* const savedPos = mPos;
        const Char* const savedEnd = mEnd;
        // The replacement is read as content by pointing the cursor at it. Afterwards the depth
        // must be as it was and the saved cursor, already past the ';', is restored.
        const std::size_t depth = mDepth;
        // Its text may refer to entities again (through "&amp;"), which must end.
        if (++mEntityNesting > kMaxEntityNesting)
            fail("Entities nest too deeply");
        mBegin = mPos = reinterpret_cast<const Char*>(replacement.constData());
        mEnd = mBegin + replacement.size();
        while (!atEnd()) {
            parseContentItem();
            // This is checked after every item, so an end tag that closes an element outside the
            // entity fails at once.
            if (mDepth < depth)
                fail("An entity closes an element it did not open");
        }
        if (mDepth != depth)
            fail("An entity leaves an element open");
        mBegin = savedBegin;
        mPos = savedPos;
        mEnd = savedEnd;
        --mEntityNesting;
    } else {
        out.append(replacement);
    }
}

// The entity's value with the entities it refers to replaced, bounded in length and depth.
const QString& Parser::entityReplacement(Entity& entity, int depth)
{
    // Each entity's replacement is worked out once and then served from the cache.
    if (entity.expanded)
        return entity.replacement;
    // A replacement that is still in progress means a cycle. For example, when a refers to b and b
    // to a, b's lookup finds a still expanding.
    if (entity.expanding || depth > 64)
        fail("An entity refers to itself");
    entity.expanding = true;
    QString out;
    const QStringView value(entity.value);
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('&'))
            continue;
        // The value's references were checked as well-formed at declaration, so this ';' ends the
        // name.
        const qsizetype end = value.indexOf(QLatin1Char(';'), i);
        if (end < 0)
            fail("An entity reference must end with \";\"");
        out.append(value.mid(start, i - start));
        const QStringView name = value.mid(i + 1, end - i - 1);
        // Here "&amp;" becomes '&'. If the whole replacement is later read as content, that '&'
        // starts a reference again, which is why entity nesting is bounded.
        if (const char16_t character = predefinedEntity(name)) {
            out.append(QChar(character));
        } else {
            const auto found = mEntities.find(name.toString());
            if (found == mEntities.end())
                fail("An entity is referenced that was not declared");
            if (found.value().external)
                fail("An entity refers to an external entity");
            out.append(entityReplacement(found.value(), depth + 1));
        }
        // The length is checked after each reference, before the next one grows the text, and
        // again after the tail is added.
        if (out.size() > kMaxEntityExpansion)
            fail("An entity expands to too much text");
        i = end;
        start = end + 1;
    }
    out.append(value.mid(start));
    if (out.size() > kMaxEntityExpansion)
        fail("An entity expands to too much text");
    entity.replacement = std::move(out);
    entity.expanding = false;
    entity.expanded = true;
    return entity.replacement;
}

} // namespace

// Each call uses a new parser, and the tree it returns owns all its storage through the document
// node.
std::unique_ptr<XmlNode> parseXml(const QString& text)
{
    return Parser(text).parse();
}

} // namespace VelvaneSVGPellor
