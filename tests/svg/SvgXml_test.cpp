/*
 * Checks the renderer's own XML reader, parseXml, on hand-picked documents, and compares its tree
 * with the tree Qt's QXmlStreamReader builds for fixed and randomly mangled documents. Both trees
 * go through the same dumpTree template, so any difference shows up in one indented line per node,
 * and a refusal on either side becomes the dump "error". The remaining tests hold the reader to
 * its limits: nesting depth kMaxXmlDepth, entity expansion kMaxEntityExpansion and
 * kMaxDocumentLength, and item count kMaxDocumentItems. Past these limits the reader must throw
 * XMLException or OutOfBoundsException.
 */
#include "platform/Errors.h"
#include "svg/SvgBudget.h"
#include "svg/SvgDocument.h"
#include "svg/SvgXml.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <random>

using namespace VelvaneSVGPellor;

namespace {

// One line per node, indented by depth: kind, name, attributes, text.
template <typename Node>
QString dumpTree(const Node& root)
{
    QString out;
    // A std::function is needed so the lambda can call itself for each child; a plain auto lambda
    // cannot name itself inside its own body.
    std::function<void(const Node&, int)> write = [&](const Node& node, int depth) {
        // The kind is printed as an integer, so the reader's XmlNode and the local Node of
        // referenceDump dump alike as long as both use XmlNode::Kind.
        out += QString(depth, QLatin1Char(' ')) + QString::number(int(node.kind)) + QLatin1Char(' ') + node.name;
        // Attributes are written in stored order, so two trees whose attributes differ only in
        // order still give different dumps.
        for (const auto& [name, value] : node.attributes)
            out += QLatin1Char(' ') + name + QStringLiteral("=[") + value + QLatin1Char(']');
        // The brackets make empty text and leading or trailing white space visible. The cdata flag
        // is added only for CDATA nodes, so plain and CDATA text of equal content still differ.
        out += QStringLiteral(" text=[") + node.text + QStringLiteral("]") + (node.cdata ? QStringLiteral(" cdata") : QString())
            + QLatin1Char('\n');
        for (const auto& child : node.children)
            write(*child, depth + 1);
    };
    write(root, 0);
    return out;
}

// The tree as Qt's stream reader gives it, read the way the renderer read documents before it had
// its own reader: the reference the reader is compared with. Returns the dump of the tree, or
// "error" when the reader refuses the text.
QString referenceDump(const QString& text)
{
    // Holds the same fields dumpTree reads from XmlNode. Each node owns its children through
    // unique_ptr.
    struct Node {
        XmlNode::Kind kind;
        QString name;
        std::vector<std::pair<QString, QString>> attributes;
        QString text;
        bool cdata = false;
        std::vector<std::unique_ptr<Node>> children;
    };
    // The root gets the Document kind and the name "#document", so its dump line can match the
    // root of the reader's tree.
    Node document{XmlNode::Kind::Document, QStringLiteral("#document"), {}, {}, false, {}};
    QXmlStreamReader reader(text);
    // With namespace processing off, qualifiedName keeps the prefix as written, e.g. "svg:rect".
    // The reader keeps prefixes the same way.
    reader.setNamespaceProcessing(false);
    // This is the stack of elements still open, and new nodes go under its back. The raw pointers
    // stay valid when the vectors grow, because only the unique_ptrs move, not the Nodes.
    std::vector<Node*> open{&document};
    auto append = [&](XmlNode::Kind kind, const QString& name, const QString& data) {
        open.back()->children.push_back(std::make_unique<Node>(Node{kind, name, {}, data, false, {}}));
    };
    // Consecutive non-CDATA Characters tokens are merged into one text node, so that "text &amp;
    // more" compares as the single node the reader makes.
    bool lastWasPlainText = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Any other token, a comment included, ends the run. So "a<!--c-->b" stays two text nodes.
        if (token != QXmlStreamReader::Characters)
            lastWasPlainText = false;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            // open holds the document plus every open element. Opening the k-th nested element
            // sees open.size() == k, so the element at depth kMaxXmlDepth + 1 is refused and
            // kMaxXmlDepth levels are allowed.
            if (static_cast<int>(open.size()) > kMaxXmlDepth)
                return QStringLiteral("error");
            auto node = std::make_unique<Node>(Node{XmlNode::Kind::Element, reader.qualifiedName().toString(), {}, {}, false, {}});
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                node->attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
            Node* raw = node.get();
            open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The guard keeps the document root on the stack. Qt flags a mismatched or extra end
            // tag as an error, which is caught after the loop.
            if (open.size() > 1)
                open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            // Characters outside the root element, such as white space between prolog items, add
            // no node.
            if (open.size() == 1)
                break;
            auto& siblings = open.back()->children;
            const bool cdata = reader.isCDATA();
            // A CDATA section always starts its own node. Plain text after a CDATA section also
            // starts a new node, since lastWasPlainText was set false for the CDATA.
            if (!cdata && lastWasPlainText && !siblings.empty() && siblings.back()->kind == XmlNode::Kind::Text)
                siblings.back()->text += reader.text();
            else {
                append(XmlNode::Kind::Text, QStringLiteral("#text"), reader.text().toString());
                // append has just pushed into siblings, so back() is the new node.
                siblings.back()->cdata = cdata;
            }
            lastWasPlainText = !cdata;
            continue;
        }
        case QXmlStreamReader::Comment:
            append(XmlNode::Kind::Comment, QStringLiteral("#comment"), reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            // A processing instruction is named by its target and carries its data as text. The
            // XML declaration arrives as StartDocument and falls to the default case, so it makes
            // no node.
            append(XmlNode::Kind::ProcessingInstruction, reader.processingInstructionTarget().toString(),
                   reader.processingInstructionData().toString());
            break;
        // StartDocument, DTD and the other token kinds add nothing to the tree.
        default:
            break;
        }
    }
    // This is checked after the loop because an error ends reading. Input that stops early, like
    // "<svg>", is reported here as well.
    if (reader.hasError())
        return QStringLiteral("error");
    return dumpTree(document);
}

// The same dump of our own reader's tree.
QString dump(const QString& text)
{
    std::unique_ptr<XmlNode> document;
    try {
        // Only XMLException is mapped to "error". Any other exception, such as
        // OutOfBoundsException, escapes and fails the calling test.
        document = parseXml(text);
    } catch (const XMLException&) {
        return QStringLiteral("error");
    }
    return dumpTree(*document);
}

} // namespace

TEST(SvgXmlTest, TreeKeepsAttributeOrderPrefixesAndNodeKinds)
{
    // The root's attributes are written b before a on purpose, so the test can show the tree keeps
    // document order rather than sorting.
    const auto document = parseXml(QStringLiteral(
        "<?xml version='1.0'?><!-- top --><svg xmlns:xlink='x' b='2' a='1' xlink:href='#r'>"
        "<svg:rect/>text &amp; more<![CDATA[raw]]><!--c--></svg>"));
    ASSERT_EQ(document->children.size(), 2u) << "the declaration is no node; the comment is";
    EXPECT_EQ(document->children[0]->kind, XmlNode::Kind::Comment);
    const XmlNode& svg = *document->children[1];
    ASSERT_EQ(svg.attributes.size(), 4u);
    EXPECT_EQ(svg.attributes[0].first, QStringLiteral("xmlns:xlink"));
    EXPECT_EQ(svg.attributes[1].first, QStringLiteral("b"));
    EXPECT_EQ(svg.attributes[2].first, QStringLiteral("a"));
    // Lookup goes by the qualified name as written. The bare local name "href" does not find
    // "xlink:href" and gives an empty QString.
    EXPECT_EQ(svg.attribute(QStringLiteral("xlink:href")), QStringLiteral("#r"));
    EXPECT_EQ(svg.attribute(QStringLiteral("href")), QString());
    ASSERT_EQ(svg.children.size(), 4u);
    EXPECT_EQ(svg.children[0]->name, QStringLiteral("svg:rect"));
    EXPECT_EQ(svg.children[1]->text, QStringLiteral("text & more")) << "adjacent text is one node";
    EXPECT_EQ(svg.children[2]->text, QStringLiteral("raw"));
    EXPECT_EQ(svg.children[3]->kind, XmlNode::Kind::Comment);
}

TEST(SvgXmlTest, MalformedOrTooDeepTextFails)
{
    // The cases are empty input, white space only, an unclosed element, a mismatched end tag, a
    // duplicate attribute, an undefined entity and two root elements.
    for (const char* text : {"", "   ", "<svg>", "<a></b>", "<svg a='1' a='2'/>", "<svg>&undefined;</svg>", "<a/><b/>"})
        EXPECT_THROW(parseXml(QString::fromLatin1(text)), XMLException) << text;
    QString deep;
    // kMaxXmlDepth + 1 nested <g> elements, one level more than allowed.
    for (int i = 0; i <= kMaxXmlDepth; ++i)
        deep += QStringLiteral("<g>");
    for (int i = 0; i <= kMaxXmlDepth; ++i)
        deep += QStringLiteral("</g>");
    EXPECT_THROW(parseXml(deep), XMLException);
    // mid(3, size - 7) drops the first "<g>" (3 characters) and the last "</g>" (4 characters),
    // leaving exactly kMaxXmlDepth levels, which must be accepted.
    EXPECT_NO_THROW(parseXml(deep.mid(3, deep.size() - 7)));
}

// Every document reads to the same tree as Qt's stream reader gives, or fails where it fails.
TEST(SvgXmlTest, TreeIsTheOneQtsStreamReaderGives)
{
    // Each string is UTF-8 bytes. The well-formed half covers prologs, DOCTYPEs with internal
    // entities, CDATA, comments, processing instructions, line ends, character references and name
    // characters. The rest probes each way a document can be refused.
    const char* const documents[] = {
        // Well-formed.
        "<svg/>",
        "<svg></svg>",
        "<svg ></svg >",
        "  \n<svg/>\n  ",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg/>",
        "<?xml version='1.0'?><svg/>",
        "<!-- before --><?pi data?><svg/><!-- after --><?after more  ?>",
        "<svg><?target?><?target  spaced data ?></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'><use xlink:href='#a'/></svg>",
        "<svg:svg xmlns:svg='s'><svg:rect svg:x='1'/></svg:svg>",
        "<svg a = '1'\tb\n=\"2\"  c='3'/>",
        "<svg x:1='1' x:-b='2' x:.c='3'/>",
        "<svg a='one\ttwo\nthree\r\nfour\rfive'/>",
        "<svg a='&#9;&#10;&#13;&#x20;'/>",
        "<svg a='&lt;&gt;&amp;&apos;&quot;' b=\"'\" c='\"'/>",
        "<svg>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x1F600;&#20013;</svg>",
        "<svg>line one\r\nline two\rline three</svg>",
        "<svg> <g> </g> </svg>",
        "<svg>a<!--c-->b<![CDATA[c]]>d<![CDATA[e]]><![CDATA[]]>f&amp;g</svg>",
        "<svg><![CDATA[<not> &markup; ]] ]>]]></svg>",
        "<svg><text>Hello <tspan>wide</tspan> world</text></svg>",
        "<svg><style type='text/css'><![CDATA[ .a { fill: red } ]]></style></svg>",
        "<svg><!----><!-- - --></svg>",
        "<svg>\xc3\xa9\xe2\x82\xac</svg>",
        "<svg \xc3\xa9l\xc3\xa9ment='1'><\xc3\xa9l\xc3\xa9ment/></svg>",
        "<svg><a.b-c_d:e/><_x/><y\xc2\xb7/></svg>",
        "<svg>]]</svg>",
        "<svg>]></svg>",
        "<!DOCTYPE svg><svg/>",
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg/>",
        "<!DOCTYPE svg SYSTEM 'x.dtd'><svg/>",
        "<?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
        "  <!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n  <!ENTITY ns_xlink 'http://www.w3.org/1999/xlink'>\n"
        "]>\n<svg xmlns='&ns_svg;' xmlns:xlink='&ns_xlink;'>&ns_svg;</svg>",
        "<!DOCTYPE svg [<!ENTITY a 'x&b;y'><!ENTITY b 'B'>]><svg t='&a;'>&a;</svg>",
        "<!DOCTYPE svg [<!ENTITY a 'first'><!ENTITY a 'second'>]><svg>&a;</svg>",
        "<!DOCTYPE svg [<!ENTITY a '&#65;&#x42;'>]><svg t='&a;'>&a;</svg>",
        "<!DOCTYPE svg [<!ENTITY a 'tab\there'>]><svg t='&a;'>&a;</svg>",
        "<!DOCTYPE svg [<!-- comment --><?pi x?><!ELEMENT svg ANY><!ENTITY a 'A'>]><svg>&a;</svg>",
        "<!DOCTYPE svg [<!ENTITY % p 'x'><!ENTITY a 'A'>]><svg>&a;</svg>",
        "<!DOCTYPE svg [<!ENTITY e ''>]><svg>a&e;b</svg>",
        "<!DOCTYPE svg [<!ENTITY e ''>]><svg>&e;</svg>",
        "<!DOCTYPE svg [<!ENTITY e '<g a=\"1\">in</g>'>]><svg>a&e;b&e;</svg>",
        "<!DOCTYPE svg [<!ENTITY e 'x<g/>y'>]><svg><![CDATA[c]]>&e;<!--k-->&e;</svg>",
        "<svg/><!DOCTYPE svg>",
        "<svg><!DOCTYPE svg></svg>",
        "\xef\xbb\xbf<svg/>",
        "<svg>\xef\xbb\xbf</svg>",
        "<?xml version='1.0' standalone='no' ?><svg/>",
        "<?xml version = '1.0' encoding='x' encoding='y'?><svg/>",
        // Not well-formed.
        "",
        "   ",
        "text",
        "<svg>",
        "<svg",
        "<svg a='1'",
        "<svg a='1>",
        "<svg a=1/>",
        "<svg a/>",
        "<svg a='1'b='2'/>",
        "<svg a='<'/>",
        "<svg a='&'/>",
        "<svg a='&amp'/>",
        "<svg a='1' a='2'/>",
        "<svg a='1' b='2' a='3'/>",
        "<svg x:a='1' x:a='2'/>",
        "<a></b>",
        "<a><b></a></b>",
        "<svg></svg></svg>",
        "<a/><b/>",
        "<svg/>text",
        "<svg/><![CDATA[x]]>",
        "text<svg/>",
        "<svg>&undefined;</svg>",
        "<svg>&amp</svg>",
        "<svg>& amp;</svg>",
        "<svg>&#;</svg>",
        "<svg>&#x;</svg>",
        "<svg>&#xZZ;</svg>",
        "<svg>&#0;</svg>",
        "<svg>&#1;</svg>",
        "<svg>&#xD800;</svg>",
        "<svg>&#x110000;</svg>",
        "<svg>&#99999999999999999999;</svg>",
        "<svg>]]></svg>",
        "<svg>\x01</svg>",
        "<svg a='\x02'/>",
        "<svg><!-- a -- b --></svg>",
        "<svg><!-- a ---></svg>",
        "<svg><!-- open</svg>",
        "<svg><![CDATA[open</svg>",
        "<svg><?xml version='1.0'?></svg>",
        "<svg><?XmL x?></svg>",
        "<svg><?pi</svg>",
        "<svg><?" "?></svg>",
        " <?xml version='1.0'?><svg/>",
        "<?xml?><svg/>",
        "<?xml encoding='UTF-8'?><svg/>",
        "<?xml version='1.0' version='1.0'?><svg/>",
        "<?xml version='1.1'?><svg/>",
        "<?xml version='1.0' standalone='maybe'?><svg/>",
        "<?xml version='1.0' standalone='yes' encoding='x'?><svg/>",
        "<?xml version='1.0' encoding=''?><svg/>",
        "<?xml version='1.0' foo='x'?><svg/>",
        "<?xml version='1.0'encoding='x'?><svg/>",
        "<?xml ?><svg/>",
        " \xef\xbb\xbf<svg/>",
        "<!DOCTYPE svg [<!ENTITY e '<g>'>]><svg>&e;</g></svg>",
        "<!DOCTYPE svg [<!ENTITY e 'a<b'>]><svg>&e;</svg>",
        "<!DOCTYPE svg [<!ENTITY e SYSTEM 'x'>]><svg a='&e;'/>",
        "<:svg/>",
        "<a:/>",
        "<a::b/>",
        "<a:b:c/>",
        "<svg :a='1'/>",
        "<svg a:='1'/>",
        "<a:1/>",
        "<svg x:b:c='1'/>",
        "<svg -b='1'/>",
        "<svg></svg:b>",
        "<!DOCTYPE svg [<!ENTITY a '&a;'>]><svg>&a;</svg>",
        "<!DOCTYPE svg [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><svg>&a;</svg>",
        "<!DOCTYPE svg [<!ENTITY e SYSTEM 'x'>]><svg>&e;</svg>",
        "<!DOCTYPE svg [<!ENTITY a 'A'>]><svg>&b;</svg>",
        "<!DOCTYPE svg [<!ENTITY a 'A'><svg/>",
        "<1svg/>",
        "<-svg/>",
        "<svg 1a='x'/>",
        "< svg/>",
        "<svg></ svg>",
        "<svg><!x></svg>",
        "<svg></svg extra>",
    };
    for (const char* text : documents) {
        // Decoding as UTF-8 turns the byte escapes into the characters both readers receive.
        const QString document = QString::fromUtf8(text);
        // Comparing std::string gives gtest a readable diff of the two dumps.
        EXPECT_EQ(dump(document).toStdString(), referenceDump(document).toStdString()) << text;
    }
    // Where Qt's reader departs from XML, ours keeps to it: an entity whose text holds "<" may not
    // be used in an attribute value, even when that text happens to be a whole element.
    const QString markupInAttribute = QStringLiteral("<!DOCTYPE svg [<!ENTITY a '<g/>'>]><svg t='&a;'/>");
    // This first confirms that Qt accepts the document, so the differing result below is a real
    // departure and not a shared refusal.
    EXPECT_NE(referenceDump(markupInAttribute), QStringLiteral("error"));
    EXPECT_EQ(dump(markupInAttribute), QStringLiteral("error"));
}

// Documents changed at random, character by character, read the same as with Qt's reader.
TEST(SvgXmlTest, MangledDocumentsReadAsQtsStreamReaderReadsThem)
{
    // Three seeds cover a prolog with comment and processing instruction, prefixed names with
    // character references, and a DOCTYPE whose entities refer to each other.
    const QString seeds[] = {
        QStringLiteral("<?xml version='1.0'?><!-- c --><svg a='1' b=\"x&amp;y\"><g><rect x='1'/>t&lt;u<![CDATA[d]]></g>"
                       "<?p q?><text>a <tspan>b</tspan></text></svg>"),
        QStringLiteral("<svg xmlns:x='u'><x:a x:b='&#65;'>&#x42;</x:a><!----><b/></svg>\n"),
        QStringLiteral("<!DOCTYPE svg [<!ENTITY a 'A&#66;'><!ENTITY b \"&a;'\">]><svg t='&b;'>&a;<?p?></svg>"),
    };
    // The alphabet mixes markup characters with a letter and, in its last four places, the
    // white-space characters " \n\r\t".
    const QString alphabet = QStringLiteral("<>/='\"&;#!?-[]x:A \n\r\t");
    // Qt's reader keeps white space that starts the text of an entity used inside another one in
    // an attribute value, where XML makes it a space; no white space is added to entity values.
    const qsizetype plainLetters = alphabet.size() - 4;
    // A fixed seed makes every run make the same edits, so a failure reproduces.
    std::mt19937 random(1234);
    // Each refusal builds an exception with its stack trace, which sanitizer builds make slow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    constexpr int kRounds = 2000;
#else
    constexpr int kRounds = 30000;
#endif
    int compared = 0;
    for (int round = 0; round < kRounds; ++round) {
        QString text = seeds[round % 3];
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // at ranges over 0..size inclusive; the extra position lets an insertion land at the
            // very end.
            const qsizetype at = qsizetype(random() % std::uint32_t(text.size() + 1));
            // The edit counts as inside the entity declarations when it falls before the first
            // "]>". If there is no "]>", indexOf returns -1 and the edit never counts as inside.
            const bool inEntities = at < text.indexOf(QStringLiteral("]>"));
            // Inside the declarations only the first plainLetters characters are drawn, which
            // leaves out the four white-space characters.
            const QChar letter = alphabet[qsizetype(random() % std::uint32_t(inEntities ? plainLetters : alphabet.size()))];
            // The three choices are delete, insert and replace. At the end position only an
            // insertion changes the text.
            switch (random() % 3) {
            case 0:
                if (at < text.size())
                    text.remove(at, 1);
                break;
            case 1:
                text.insert(at, letter);
                break;
            default:
                if (at < text.size())
                    text[at] = letter;
                break;
            }
        }
        const QString expected = referenceDump(text);
        const QString actual = dump(text);
        // ASSERT stops at the first mismatch and prints the mangled text that caused it.
        ASSERT_EQ(actual.toStdString(), expected.toStdString()) << text.toStdString();
        ++compared;
    }
    // Confirms that every round ran; a failed ASSERT would have left the loop early.
    EXPECT_EQ(compared, kRounds);
}

// Entities that expand to each other many times over are refused, never expanded without bound.
TEST(SvgXmlTest, EntityExpansionIsBounded)
{
    // l0 is 16 characters and each of l1..l9 refers to the one before it ten times. So l9 would
    // expand to 16 × 10^9 characters.
    QString laughs = QStringLiteral("<!DOCTYPE svg [<!ENTITY l0 'hahahahahahahaha'>");
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 '&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;'>").arg(i).arg(i - 1);
    // Refused both in an attribute value and in content.
    EXPECT_THROW(parseXml(laughs + QStringLiteral("]><svg a='&l9;'/>")), XMLException);
    EXPECT_THROW(parseXml(laughs + QStringLiteral("]><svg>&l9;</svg>")), XMLException);
    // An entity whose markup refers to itself again through "&amp;" ends.
    EXPECT_THROW(parseXml(QStringLiteral("<!DOCTYPE svg [<!ENTITY x '&amp;x;<g/>'>]><svg>&x;</svg>")), XMLException);
    // Each use of an entity of the largest allowed expansion counts, up to the document's length.
    const QString big = QString(kMaxEntityExpansion, QLatin1Char('x'));
    const QString head = QStringLiteral("<!DOCTYPE svg [<!ENTITY b '%1'>]><svg>").arg(big);
    // children[0] is the svg element and its children[0] the text node, which must hold the whole
    // expansion.
    EXPECT_EQ(parseXml(head + QStringLiteral("&b;</svg>"))->children[0]->children[0]->text, big);
    QString many = head;
    // The loop adds kMaxDocumentLength / kMaxEntityExpansion + 1 references. With a quotient of 4,
    // five references expand to 5 × kMaxEntityExpansion characters, more than kMaxDocumentLength.
    for (qsizetype i = 0; i <= kMaxDocumentLength / kMaxEntityExpansion; ++i)
        many += QStringLiteral("&b;");
    // Going over the total length gives OutOfBoundsException rather than XMLException.
    EXPECT_THROW(parseXml(many + QStringLiteral("</svg>")), OutOfBoundsException);
}

// A document of more nodes and attributes than a tree may hold is refused as it is read.
TEST(SvgXmlTest, DocumentOfTooManyItemsIsRefused)
{
    QString text = QStringLiteral("<svg>");
    // Builds kMaxDocumentItems / 2 elements, each with one attribute, so each element adds a node
    // and an attribute to the count.
    for (std::int64_t i = 0; i < kMaxDocumentItems / 2; ++i)
        text += QStringLiteral("<g a='1'/>");
    EXPECT_THROW(parseXml(text + QStringLiteral("<g/></svg>")), OutOfBoundsException);
    // chop(10) removes one "<g a='1'/>", exactly ten characters. Without that element and without
    // the extra <g/>, the document must be accepted.
    text.chop(10);
    EXPECT_NO_THROW(parseXml(text + QStringLiteral("</svg>")));
    // Entity declarations count too.
    QString declarations = QStringLiteral("<!DOCTYPE svg [");
    // The same entity name is declared kMaxDocumentItems + 1 times. Repeated declarations are
    // allowed, but each one still counts.
    for (std::int64_t i = 0; i <= kMaxDocumentItems; ++i)
        declarations += QStringLiteral("<!ENTITY e ''>");
    EXPECT_THROW(parseXml(declarations + QStringLiteral("]><svg/>")), OutOfBoundsException);
}
