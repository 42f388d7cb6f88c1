#pragma once
// The renderer's module state: the id index and the CSS rule table of the document drawn last.
// Used on the event loop only; renderings never overlap.

#include "platform/Json.h"
#include "svg/SvgXml.h"

#include <QHash>
#include <QString>
#include <memory>

namespace VelvaneSVGPellor {

struct ModuleState {
    // Keeps the elements that mNodes points at alive until the next rendering.
    std::shared_ptr<const XmlNode> document;
    // "#" + id -> first element in document order carrying that id.
    QHash<QString, const XmlNode*> mNodes;
    // Selector key -> rule object. Null until the first rendering.
    Json mClasses;
};

// The one module state.
ModuleState& moduleState();
// Empties both tables, as each document rendering does before it reads its document.
void resetModuleState();

} // namespace VelvaneSVGPellor
