#include "platform/Errors.h"
#include "svg/SvgXml.h"

#include <gtest/gtest.h>

using namespace VelvaneSVGPellor;

TEST(SvgXmlTest, TreeKeepsAttributeOrderPrefixesAndNodeKinds)
{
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
    for (const char* text : {"", "   ", "<svg>", "<a></b>", "<svg a='1' a='2'/>", "<svg>&undefined;</svg>", "<a/><b/>"})
        EXPECT_THROW(parseXml(QString::fromLatin1(text)), XMLException) << text;
    QString deep;
    for (int i = 0; i <= kMaxXmlDepth; ++i)
        deep += QStringLiteral("<g>");
    for (int i = 0; i <= kMaxXmlDepth; ++i)
        deep += QStringLiteral("</g>");
    EXPECT_THROW(parseXml(deep), XMLException);
    EXPECT_NO_THROW(parseXml(deep.mid(3, deep.size() - 7)));
}
