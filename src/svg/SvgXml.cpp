#include "svg/SvgXml.h"

#include "platform/Errors.h"

#include <QXmlStreamReader>

namespace VelvaneSVGPellor {

QString XmlNode::attribute(const QString& attributeName) const
{
    for (const auto& [key, value] : attributes) {
        if (key == attributeName)
            return value;
    }
    return {};
}

std::unique_ptr<XmlNode> parseXml(const QString& text)
{
    auto document = std::make_unique<XmlNode>();
    document->kind = XmlNode::Kind::Document;
    document->name = QStringLiteral("#document");

    QXmlStreamReader reader(text);
    // Prefixes stay part of the names, and namespace declarations stay ordinary attributes.
    reader.setNamespaceProcessing(false);
    std::vector<XmlNode*> open{document.get()};
    auto append = [&](XmlNode::Kind kind, const QString& name, const QString& data) {
        auto node = std::make_unique<XmlNode>();
        node->kind = kind;
        node->name = name;
        node->text = data;
        open.back()->children.push_back(std::move(node));
    };
    bool lastWasPlainText = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token != QXmlStreamReader::Characters)
            lastWasPlainText = false;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            if (static_cast<int>(open.size()) > kMaxXmlDepth)
                throw XMLException(QStringLiteral("The document nests elements too deeply."));
            auto node = std::make_unique<XmlNode>();
            node->kind = XmlNode::Kind::Element;
            node->name = reader.qualifiedName().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            node->attributes.reserve(static_cast<std::size_t>(attributes.size()));
            for (const QXmlStreamAttribute& attribute : attributes)
                node->attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
            XmlNode* raw = node.get();
            open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.size() > 1)
                open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            // White space outside the root element is no node of the document.
            if (open.size() == 1)
                break;
            // Adjacent pieces of plain text form one text node; a CDATA section is a node of its own.
            auto& siblings = open.back()->children;
            const bool cdata = reader.isCDATA();
            if (!cdata && lastWasPlainText && !siblings.empty() && siblings.back()->kind == XmlNode::Kind::Text)
                siblings.back()->text += reader.text();
            else {
                append(XmlNode::Kind::Text, QStringLiteral("#text"), reader.text().toString());
                siblings.back()->cdata = cdata;
            }
            lastWasPlainText = !cdata;
            continue;
        }
        case QXmlStreamReader::Comment:
            append(XmlNode::Kind::Comment, QStringLiteral("#comment"), reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            append(XmlNode::Kind::ProcessingInstruction, reader.processingInstructionTarget().toString(),
                   reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw XMLException(reader.errorString());
    return document;
}

} // namespace VelvaneSVGPellor
