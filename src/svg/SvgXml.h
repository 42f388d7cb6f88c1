#pragma once
// The renderer's own small XML tree. Attributes keep their written order, which the style cascade
// depends on; names keep their prefixes as written ("xlink:href", "svg:rect").
//
// The whole tree lives in storage owned by its document node: nodes, attribute lists and child
// lists are carved out of a few large blocks, and each distinct name is one shared string, so that
// a document of millions of small elements costs a few dozen bytes per node, not a dozen heap
// blocks.

#include <QString>
#include <cstddef>
#include <memory>
#include <utility>

namespace VelvaneSVGPellor {

// A view of consecutive items kept in a document's storage.
template <typename T>
class XmlSpan {
public:
    XmlSpan() = default;
    XmlSpan(T* items, std::size_t count) : mItems(items), mCount(count) {}
    T* begin() const { return mItems; }
    T* end() const { return mItems + mCount; }
    std::size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }
    T& front() const { return mItems[0]; }
    T& back() const { return mItems[mCount - 1]; }
    T& operator[](std::size_t index) const { return mItems[index]; }

private:
    T* mItems = nullptr;
    std::size_t mCount = 0;
};

struct XmlNode;
struct XmlStorage;
using XmlAttribute = std::pair<QString, QString>;

struct XmlNode {
    enum class Kind { Document, Element, Text, Comment, ProcessingInstruction };

    Kind kind = Kind::Element;
    // A text node that was written as a CDATA section.
    bool cdata = false;
    // Qualified element name; "#document", "#text", "#comment" or the target of an instruction.
    QString name;
    // In written order, names as written.
    XmlSpan<const XmlAttribute> attributes;
    // Character data of text nodes (CDATA included), comments and instructions.
    QString text;
    XmlSpan<XmlNode* const> children;
    // The document node owns the storage of every node below it.
    std::shared_ptr<XmlStorage> storage;

    bool isElement() const { return kind == Kind::Element; }
    // The text of the attribute named exactly so, or empty text when there is none.
    QString attribute(const QString& attributeName) const;
};

// Elements nested deeper than this make a document unreadable (keeps recursion bounded).
inline constexpr int kMaxXmlDepth = 256;
// The most characters one entity reference may expand to, as other XML readers allow.
inline constexpr qsizetype kMaxEntityExpansion = 4096;

// Parses XML text into a document node. Throws XMLException when the text is not well-formed
// or nests deeper than kMaxXmlDepth, and OutOfBoundsException when it holds more nodes and
// attributes than kMaxDocumentItems or its entities expand to more text than the document may hold.
std::unique_ptr<XmlNode> parseXml(const QString& text);

} // namespace VelvaneSVGPellor
