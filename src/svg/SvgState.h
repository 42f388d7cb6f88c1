#pragma once
// The renderer's module state: the id index and the CSS rule table of the document drawn last.
// Used on the event loop only; renderings never overlap.

#include "platform/Json.h"
#include "svg/SvgXml.h"

#include <QHash>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>

namespace VelvaneSVGPellor {

struct ModuleState {
    // Keeps the elements that mNodes points at alive until the next rendering.
    std::shared_ptr<const XmlNode> document;
    // "#" + id -> first element in document order carrying that id.
    QHash<QString, const XmlNode*> mNodes;
    // Selector key -> rule object, in the order first stored. Null until the first rendering.
    Json mClasses;
    // Selector key -> position of its rule in mClasses, so that a lookup does not scan every rule.
    std::unordered_map<std::string, std::size_t> mClassIndex;
};

// The one module state.
ModuleState& moduleState();
// Empties both tables, as each document rendering does before it reads its document.
void resetModuleState();

} // namespace VelvaneSVGPellor
