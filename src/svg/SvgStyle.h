#pragma once
// Style items (lowercase name to value text, one flat set per element), the CSS rule table and
// the readers of single values.

#include "platform/Json.h"
#include "svg/SvgXml.h"

#include <QString>
#include <string>

namespace VelvaneSVGPellor {

// The element's own style: its tag rule, then its attributes in written order ("class" adds the
// class rule, "style" its declarations, other unprefixed attributes their text). Later wins.
Json buildStyleItem(const XmlNode& element);

// Copies every entry of source into target, in source order, replacing entries of the same key.
void ApplyValues(Json& target, const Json& source);
// The same, taking the values of source over instead of copying them.
void ApplyValues(Json& target, Json&& source);

// Adds the rules of CSS text to the rule table. Throws NilObjectException when a declaration
// ends (";") before any rule has opened.
void loadCSS(const QString& css);

// The value under key read as a number (see readNumber), or fallback when the key is absent.
double LookupDouble(const Json& item, const std::string& key, double fallback);
// The value under key as stored, or fallback when the key is absent.
QString LookupString(const Json& item, const std::string& key, const QString& fallback);
// The value under key as stored (UTF-8), or null when the key is absent; read in place.
const std::string* LookupText(const Json& item, const std::string& key);

} // namespace VelvaneSVGPellor
