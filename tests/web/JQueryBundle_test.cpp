// The page template carries jQuery 2.1.1 exactly as npm ships it.

#include "TestSupport.h"
#include "platform/Json.h"
#include "web/WebPageText.h"

#include <gtest/gtest.h>

namespace {

TEST(JQueryBundleTest, IsTheNpmFileOfVersion211)
{
    // The manifest and the minified file are both read from the npm package folder under the
    // source tree, so the test fails if another version is installed there.
    const QString package = sourceDir() + QStringLiteral("/node_modules/jquery/");
    const Json manifest = parseJson(readTextFile(package + QStringLiteral("package.json")));
    EXPECT_EQ(manifest.at("version").get<std::string>(), "2.1.1");

    const QByteArray bundled = WebPageText::bundledJQuery();
    const QByteArray npm = readTextFile(package + QStringLiteral("dist/jquery.min.js"));
    // This guards the byte comparison below, because a file that could not be read comes back
    // empty and would equal a bundle that is also empty.
    ASSERT_FALSE(npm.isEmpty());
    EXPECT_EQ(bundled, npm);
    EXPECT_TRUE(bundled.startsWith("/*! jQuery v2.1.1 |"));
}

TEST(JQueryBundleTest, TemplateHoldsItInOneScriptBeforeTheHeadPlaceholder)
{
    const QString page = WebPageText::pageTemplate();
    const QString jquery = QString::fromUtf8(WebPageText::bundledJQuery());
    const qsizetype at = page.indexOf("<script>" + jquery + "</script>");
    ASSERT_GE(at, 0);
    // indexOf gives -1 for a missing placeholder, and at is already non-negative, so this line
    // fails if "#HEAD#" is absent and the next line fails if "#CONTENT#" is absent.
    EXPECT_LT(at, page.indexOf("#HEAD#"));
    EXPECT_LT(page.indexOf("#HEAD#"), page.indexOf("#CONTENT#"));
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_FALSE(page.contains('\r')) << "the template's lines end with LF";
}

} // namespace
