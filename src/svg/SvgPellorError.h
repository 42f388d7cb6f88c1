#pragma once
// The renderer's own failure type: number 1 "Malformed XML.", 2 "Expected path command: " + token,
// 3 "Node not found: " + reference.

#include "platform/Errors.h"

namespace VelvaneSVGPellor {

class SVGException : public RuntimeException {
public:
    SVGException(int number, const QString& message) : RuntimeException(message, number) {}
    const char* TypeName() const noexcept override { return "VelvaneSVGPellor.SVGException"; }
};

} // namespace VelvaneSVGPellor
