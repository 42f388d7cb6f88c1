#pragma once
// The renderer's own small XML tree. Attributes keep their written order, which the style cascade
// depends on; names keep their prefixes as written ("xlink:href", "svg:rect").

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace VelvaneSVGPellor {

struct XmlNode {
    enum class Kind { Document, Element, Text, Comment, ProcessingInstruction };

    Kind kind = Kind::Element;
    // Qualified element name; "#document", "#text", "#comment" or the target of an instruction.
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    // Character data of text nodes (CDATA included), comments and instructions.
    QString text;
    // A text node that was written as a CDATA section.
    bool cdata = false;
    std::vector<std::unique_ptr<XmlNode>> children;

    bool isElement() const { return kind == Kind::Element; }
    // The text of the attribute named exactly so, or empty text when there is none.
    QString attribute(const QString& attributeName) const;
};

// Elements nested deeper than this make a document unreadable (keeps recursion bounded).
inline constexpr int kMaxXmlDepth = 256;

// Parses XML text into a document node. Throws XMLException when the text is not well-formed
// or nests deeper than kMaxXmlDepth.
std::unique_ptr<XmlNode> parseXml(const QString& text);

} // namespace VelvaneSVGPellor
