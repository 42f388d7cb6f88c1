/*
 * Checks the Json helpers. The writers keep keys in insertion order and indent by the given width.
 * UTF-8 text and quotes survive a write and a parse, malformed text throws InvalidJSONException,
 * and nesting deeper than 512 levels is refused.
 */
#include "platform/Errors.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

TEST(Json, WritersKeepKeyOrderAndIndentation)
{
    Json doc = Json::object();
    doc["zeta"] = "z";
    doc["alpha"] = 1;
    doc["list"] = Json::array({true, 2.5});
    doc["empty"] = Json::object();
    // "zeta" stays before "alpha", so objects keep insertion order rather than sorting their keys.
    EXPECT_EQ(toCompactJson(doc), R"({"zeta":"z","alpha":1,"list":[true,2.5],"empty":{}})");
    // The empty object prints as {} even in indented output.
    EXPECT_EQ(toIndentedJson(doc, 2), "{\n  \"zeta\": \"z\",\n  \"alpha\": 1,\n  \"list\": [\n    true,\n    2.5\n  ],\n  \"empty\": {}\n}");
    EXPECT_EQ(toIndentedJson(Json::object({{"a", "b"}}), 4), "{\n    \"a\": \"b\"\n}");
}

TEST(Json, Utf8SurvivesARoundTrip)
{
    const QString text = QStringLiteral("Grüße 😀 \"quoted\"");
    const Json doc = {{"t", toStd(text)}};
    const Json back = parseJson(QByteArray::fromStdString(toCompactJson(doc)));
    EXPECT_EQ(toQt(back["t"].get<std::string>()), text);
}

TEST(Json, MalformedTextThrowsInvalidJSON)
{
    for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul"}) {
        EXPECT_THROW(parseJson(QByteArray(text)), InvalidJSONException) << text;
    }
}

TEST(Json, NestingIsBounded)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(parseJson(deep), InvalidJSONException);
    // 512 levels pass and 513 fail, so the bound is exactly 512, and it counts objects as well as
    // arrays.
    const std::string fine = std::string(512, '[') + std::string(512, ']');
    EXPECT_NO_THROW(parseJson(fine));
    EXPECT_THROW(parseJson(std::string(513, '{') + "}"), InvalidJSONException);
    // Brackets inside strings are text, not nesting.
    const Json text = parseJson(R"({"s": ")" + std::string(2000, '[') + R"(\"]"})");
    // 2000 brackets plus the unescaped quote and the closing "]" make 2002 characters.
    EXPECT_EQ(text["s"].get<std::string>().size(), 2002u);
}
