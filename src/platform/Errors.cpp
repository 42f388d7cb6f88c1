#include "platform/Errors.h"

RuntimeException::RuntimeException(QString message, int number)
    : mMessage(std::move(message)), mNumber(number), mWhat(mMessage.toStdString())
{
}

RuntimeException::~RuntimeException() = default;
